// Excel 97-2003 workbooks as the spreadsheet import reads them (ImportSourceExcel over
// XlsBook: freexl's cells), and the zero-padding formats XlsNumberFormats reads itself
// from the BIFF8 records of the OLE2 workbook stream.
#include "../support/FuzzSupport.h"
#include "import/ImportSourceExcel.h"
#include "import/XlsNumberFormats.h"

#include <cstdint>

using namespace dedizo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file =
        fuzz::scratchFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "xls");

    XlsNumberFormats formats;
    if (formats.read(file)) {
        for (int sheet = -1; sheet < 3; ++sheet)
            for (int row = -1; row < 4; ++row)
                for (int column = -1; column < 4; ++column) {
                    const int digits = formats.zeroPadding(sheet, row, column);
                    DEDIZO_FUZZ_CHECK(digits >= 0 && digits <= 255);
                }
    }

    ImportSourceExcel source;
    if (!source.Open(file)) {
        DEDIZO_FUZZ_CHECK(!source.errorText().isEmpty());
        return 0;
    }
    for (const QString& sheet : source.TableNames()) {
        ImportTable table;
        if (source.ReadTable(sheet, &table))
            fuzz::checkTable(table);
        else
            DEDIZO_FUZZ_CHECK(!source.errorText().isEmpty());
    }
    return 0;
}
