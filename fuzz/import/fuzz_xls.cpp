// Excel 97-2003 workbooks as the spreadsheet import reads them: freexl's cells written as
// the child process of XlsBook writes them (XlsCellStream, here in this process so the
// fuzzer sees freexl), read back by XlsBook into tables, and the zero-padding formats
// XlsNumberFormats reads itself from the BIFF8 records of the OLE2 workbook stream.
#include "../support/FuzzSupport.h"
#include "import/ImportSource.h"
#include "import/XlsBook.h"
#include "import/XlsCellStream.h"
#include "import/XlsNumberFormats.h"

#include <cstdint>
#include <sys/mman.h>

using namespace dedizo;

namespace {

QByteArray cellStream(const QString& file)
{
    static const int fd = memfd_create("dedizo-fuzz-xls", MFD_CLOEXEC);
    DEDIZO_FUZZ_CHECK(fd >= 0);
    DEDIZO_FUZZ_CHECK(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0);
    DEDIZO_FUZZ_CHECK(XlsCellStream::writeWorkbook(QFile::encodeName(file).constData(), fd));
    const off_t size = lseek(fd, 0, SEEK_CUR);
    QByteArray stream(qsizetype(size), Qt::Uninitialized);
    DEDIZO_FUZZ_CHECK(pread(fd, stream.data(), size_t(size), 0) == ssize_t(size));
    return stream;
}

} // namespace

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

    // What the child writes is always a whole stream.
    const QByteArray stream = cellStream(file);
    XlsCellStream::Workbook parsed;
    DEDIZO_FUZZ_CHECK(XlsCellStream::parse(stream, &parsed));

    XlsBook book;
    QString error;
    if (!book.openStream(stream, file, &error)) {
        DEDIZO_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    for (const QString& sheet : book.sheetNames()) {
        ImportTable table;
        if (book.readSheet(sheet, &table, &error)) {
            qsizetype width = 0;
            for (const QStringList& row : std::as_const(table.rows))
                width = std::max(width, row.size());
            table.columns = SpreadsheetColumnNames(int(width));
            fuzz::checkTable(table);
        } else {
            DEDIZO_FUZZ_CHECK(!error.isEmpty());
        }
    }
    // A stream cut short is refused, never read past.
    if (stream.size() > 1) {
        XlsBook cut;
        DEDIZO_FUZZ_CHECK(!cut.openStream(stream.left(qsizetype(size) % stream.size()), file, &error));
    }
    return 0;
}
