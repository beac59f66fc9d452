#include "import/XlsBook.h"

#include "import/ImportSource.h"
#include "import/XlsNumberFormats.h"

#include <freexl.h> // its result codes only: freexl runs in the child

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dedizo {

namespace {

constexpr int kChildMilliseconds = 60000;
constexpr qsizetype kMaxStreamBytes = qsizetype(1) << 30;

QString damagedText()
{
    return QStringLiteral("文件已损坏：无法读出这个 Excel 97-2003（.xls）文件的内容。");
}

// freexl believes the sizes a damaged workbook gives: it asks for 3.5 GB on a file of
// 7 kB. The child may use 1 GiB of data beyond what the program already had; past that
// freexl's allocations fail and it reports an error. Reads /proc without allocating.
void limitChildMemory()
{
    char status[8192];
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t n = read(fd, status, sizeof status - 1);
    close(fd);
    if (n <= 0)
        return;
    status[n] = '\0';
    const char* line = std::strstr(status, "VmData:");
    if (!line)
        return;
    const unsigned long long dataKb = std::strtoull(line + 7, nullptr, 10);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(dataKb * 1024 + (1ull << 30));
    setrlimit(RLIMIT_DATA, &limit);
}

// Runs freexl on the file in a child process and collects the cells it writes; false
// when the child did not come through (crashed, over a minute, an absurd stream).
bool readInChild(const QString& fileName, QByteArray* stream)
{
    const QByteArray path = QFile::encodeName(fileName);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        // Nothing of Qt here: only freexl and the pipe, then straight out.
        close(fds[0]);
        limitChildMemory();
        _exit(XlsCellStream::writeWorkbook(path.constData(), fds[1]) ? 0 : 1);
    }
    close(fds[1]);
    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const qint64 left = kChildMilliseconds - clock.elapsed();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0) {
            ok = false;
            break;
        }
        const int ready = poll(&p, 1, int(qMin<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            ok = false;
            break;
        }
        if (ready <= 0)
            continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (stream->size() + n > kMaxStreamBytes) {
            ok = false;
            break;
        }
        stream->append(buffer, n);
    }
    close(fds[0]);
    if (!ok)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString cellText(const XlsCellStream::Cell& cell, int padding)
{
    switch (cell.type) {
    case XlsCellStream::Int:
        return SpreadsheetZeroPadded(QString::number(cell.intValue), padding);
    case XlsCellStream::Double:
        return SpreadsheetZeroPadded(SpreadsheetNumberText(cell.doubleValue), padding);
    case XlsCellStream::Text:
        return cell.text;
    case XlsCellStream::Date:
        return QString(cell.text).replace(u'-', u'/');
    case XlsCellStream::DateTime: {
        // "yyyy-mm-dd hh:mm:ss"; a date at midnight reads as the date alone
        QString t = cell.text;
        if (t.endsWith(QLatin1String(" 00:00:00")))
            t.chop(9);
        return t.left(10).replace(u'-', u'/') + t.mid(10);
    }
    }
    return {};
}

} // namespace

XlsBook::XlsBook() = default;
XlsBook::~XlsBook() = default;

bool XlsBook::open(const QString& fileName, QString* error)
{
    QByteArray stream;
    if (!readInChild(fileName, &stream)) {
        *error = damagedText();
        return false;
    }
    return openStream(stream, fileName, error);
}

bool XlsBook::openStream(const QByteArray& stream, const QString& fileName, QString* error)
{
    m_fileName = fileName;
    m_stream = stream;
    m_sheets.clear();
    if (!XlsCellStream::parse(m_stream, &m_book)) {
        m_stream.clear();
        *error = damagedText();
        return false;
    }
    if (m_book.openResult != FREEXL_OK) {
        *error =
            m_book.openResult == FREEXL_BIFF_OBFUSCATED
                ? QStringLiteral("Excel文件已加密（设有密码），请先在Excel中取消密码再导入。")
                : QStringLiteral("无法打开Excel文件（不是有效的xls文件，错误 %1）。").arg(m_book.openResult);
        return false;
    }
    if (m_book.obfuscated) {
        *error = QStringLiteral("Excel文件已加密（设有密码），请先在Excel中取消密码再导入。");
        return false;
    }
    for (qsizetype i = 0; i < m_book.sheets.size(); ++i) {
        const QString& name = m_book.sheets.at(i).name;
        m_sheets.append(name.isEmpty() ? QStringLiteral("Sheet%1").arg(i + 1) : name);
    }
    return true;
}

bool XlsBook::readSheet(const QString& name, ImportTable* table, QString* error)
{
    const qsizetype index = m_sheets.indexOf(name);
    if (index < 0) {
        *error = QStringLiteral("Excel文件中没有工作表“%1”。").arg(name);
        return false;
    }
    const XlsCellStream::Sheet& sheet = m_book.sheets.at(index);
    if (!sheet.readable) {
        *error = QStringLiteral("无法读取工作表“%1”。").arg(name);
        return false;
    }
    // freexl gives no number formats: the zero-padding ones are read apart.
    if (!m_formatsRead) {
        m_formatsRead = true;
        m_formats = std::make_unique<XlsNumberFormats>();
        m_formats->read(m_fileName);
    }
    table->rows.clear();
    table->rowNumbers.clear();
    QStringList row;
    qint64 rowIndex = -1;
    const auto finishRow = [&] {
        if (!row.isEmpty()) {
            table->rows.append(std::exchange(row, {}));
            table->rowNumbers.append(int(rowIndex) + 1);
        }
    };
    XlsCellStream::forEachCell(m_stream, sheet, [&](const XlsCellStream::Cell& cell) {
        if (qint64(cell.row) < rowIndex || cell.row >= quint32(INT_MAX))
            return; // rows come rising
        if (qint64(cell.row) != rowIndex) {
            finishRow();
            rowIndex = cell.row;
        }
        const QString text = cellText(cell, m_formats->zeroPadding(int(index), int(cell.row), cell.column));
        if (text.isEmpty() || cell.column < row.size())
            return;
        while (row.size() < cell.column)
            row.append(QString());
        row.append(text);
    });
    finishRow();
    return true;
}

} // namespace dedizo
