// .xlsx workbooks as the spreadsheet import reads them (ImportSourceExcel over XlsxBook):
// the zip package, workbook, relations, shared strings, styles and every worksheet.
#include "../support/FuzzSupport.h"
#include "import/ImportSourceExcel.h"

#include <cstdint>

using namespace dedizo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file =
        fuzz::scratchFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "xlsx");
    ImportSourceExcel source;
    if (!source.Open(file)) {
        DEDIZO_FUZZ_CHECK(!source.errorText().isEmpty());
        return 0;
    }
    const QStringList sheets = source.TableNames();
    for (const QString& sheet : sheets) {
        ImportTable table;
        if (source.ReadTable(sheet, &table))
            fuzz::checkTable(table);
        else
            DEDIZO_FUZZ_CHECK(!source.errorText().isEmpty());
    }
    const QString missing = QStringLiteral("\x01no such sheet");
    ImportTable none;
    DEDIZO_FUZZ_CHECK(sheets.contains(missing) || !source.ReadTable(missing, &none));
    return 0;
}
