// Overdue notices for a school: 3,000 overdue loans of 3,000 pupils in 300
// classes (beside 3,000 returned and 3,000 not yet due loans, and a notice
// already sent for a third of the overdue ones), on the file database and on
// PostgreSQL. Timed from the database to the PDF on disk, for one page per
// class (300 pages) and one letter per reader (3,000 pages): reading the
// loans, the wording filled in, the pages laid out, the PDF written and its
// text maps mended. The anchor from the same run: the same HTML, built
// beforehand, laid out by QTextDocument straight into a QPdfWriter (no
// database, no wording, no mending). Recording the 3,000 notices as sent is
// timed too. Median and least of several runs; processor time beside wall
// time. Goal: each notice run ≤ 3 s.
//
// Usage: bench_notices [loans]   (default DEDIZO_BENCH_LOANS or 3000; classes = loans / 10)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
//   DEDIZO_BENCH_RUNS=N                           runs per figure (default 3)
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "circulation/notices/NoticeDocument.h"
#include "circulation/notices/NoticeLoans.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>
#include <sys/resource.h>

using namespace dedizo;

namespace {

const QDate kToday(2024, 5, 20);

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Timed
{
    bench::Figures wall, cpu;
    template <typename F> void add(F&& f)
    {
        const double c = cpuMs();
        QElapsedTimer t;
        t.start();
        f();
        wall.ms << double(t.nsecsElapsed()) / 1e6;
        cpu.ms << cpuMs() - c;
    }
};

void report(const char* what, const Timed& ours, const Timed& anchor, const char* goal)
{
    std::printf("  %-30s %8.1f / %8.1f ms (cpu %8.1f)   anchor %8.1f / %8.1f ms (cpu %8.1f)   %s\n", what,
                ours.wall.min(), ours.wall.median(), ours.cpu.median(), anchor.wall.min(),
                anchor.wall.median(), anchor.cpu.median(), goal);
    std::fflush(stdout);
}

void fill(Connection& c, int loans)
{
    const SqlDialect& d = c.dialect();
    auto series = [](int n) {
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM "
                              "n WHERE i < %1) ")
            .arg(n);
    };
    const int classes = std::max(1, loans / 10);
    inTransaction(c, [&] {
        c.execute(series(loans) +
                  QStringLiteral("INSERT INTO Readers_tab (ReaderName, CardID, DeptName, Sex) "
                                 "SELECT '学生' || CAST(i AS TEXT), 'S' || CAST(i AS TEXT), "
                                 "CAST(1 + i % %1 AS TEXT) || '班', 1 FROM n")
                      .arg(classes));
        c.execute(series(loans * 3) +
                  QStringLiteral("INSERT INTO Books_tab (BookName, BookType, TotalCount, LoanCount) "
                                 "SELECT '少年儿童图书第' || CAST(i AS TEXT) || '册', '图书', 1, 1 FROM n"));
        c.execute(series(loans * 3) +
                  QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, "
                                 "BookRoom) SELECT i, 'N' || CAST(i AS TEXT), '借出', "
                                 "'第一书室' FROM n"));
        // Per pupil: one overdue (1 to 30 days), one returned, one not yet due.
        const QString loan = QStringLiteral(
            "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, ShouldReturnDate, IsReturn) "
            "SELECT i + %1, i + %1, i, %2, %3, %4 FROM n");
        for (int part = 0; part < 3; ++part) {
            const QString due =
                part == 2 ? d.dateLiteral(kToday.addDays(10)) : d.dateLiteral(kToday.addDays(-15));
            c.execute(
                series(loans) +
                loan.arg(part * loans).arg(d.dateLiteral(kToday.addDays(-40)), due).arg(part == 1 ? 1 : 0));
        }
        c.execute(
            QStringLiteral("INSERT INTO NoticeSent_tab (LoanListID, NoticeKind, DueDate, SentDate, SentNo) "
                           "SELECT LoanListID, '逾期', ShouldReturnDate, %1, 1 FROM LoanList_tab "
                           "WHERE LoanListID <= %2 AND LoanListID % 3 = 0")
                .arg(d.dateLiteral(kToday.addDays(-7)))
                .arg(loans));
    });
    c.execute(c.isFileDatabase() ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE"));
}

void run(DbKind kind, const QString& server, int loans, int runs)
{
    bench::BenchDatabase db(kind, server);
    Connection& c = db.connection();
    fill(c, loans);
    std::printf("%s: %d overdue loans of %d pupils in %d classes\n",
                kind == DbKind::File ? "file database" : "PostgreSQL", loans, loans, std::max(1, loans / 10));
    QTemporaryDir dir;
    NoticeChoice choice;
    choice.today = kToday;
    {
        Timed read, none;
        int books = 0;
        for (int i = 0; i < runs; ++i)
            read.add([&] {
                books = 0;
                for (const NoticeReader& r : readNoticeLoans(c, choice))
                    books += int(r.books.size());
            });
        none.add([] {});
        if (books != loans)
            std::fprintf(stderr, "read %d loans, expected %d\n", books, loans);
        report("reading the loans", read, none, "(part of the runs below)");
    }
    for (NoticeLayout layout : {NoticeLayout::ByClass, NoticeLayout::ByReader}) {
        const QString path = dir.filePath(QStringLiteral("notices.pdf"));
        Timed ours, anchor;
        QString html;
        int pages = 0;
        for (int i = 0; i < runs; ++i)
            ours.add([&] {
                const QList<NoticeReader> readers = readNoticeLoans(c, choice);
                const NoticeTemplate text =
                    NoticeTemplate::parse(noticeText(c, choice.kind, layout), layout, nullptr);
                const NoticeDocument doc(choice.kind, layout, text,
                                         groupNotices(readers, layout, noticeLibraryName(c), kToday));
                QString error;
                if (!doc.writePdf(path, &error))
                    std::fprintf(stderr, "%s\n", qPrintable(error));
                pages = doc.pageCount();
                html = doc.html();
            });
        for (int i = 0; i < runs; ++i)
            anchor.add([&] {
                QPdfWriter writer(dir.filePath(QStringLiteral("anchor.pdf")));
                writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                 QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
                writer.setResolution(150);
                QTextDocument doc;
                doc.setHtml(html);
                doc.setPageSize(writer.pageLayout().paintRectPixels(writer.resolution()).size());
                doc.print(&writer);
            });
        const QString what = (layout == NoticeLayout::ByClass ? QStringLiteral("per class, %1 pages to PDF")
                                                              : QStringLiteral("per reader, %1 pages to PDF"))
                                 .arg(pages);
        report(qPrintable(what), ours, anchor, "goal <= 3000 ms");
    }
    {
        Timed record, none;
        const QList<NoticeReader> readers = readNoticeLoans(c, choice);
        record.add([&] {
            recordNoticesSent(c, choice.kind, readers, QDateTime(kToday, QTime(10, 0)),
                              QStringLiteral("bench"));
        });
        none.add([] {});
        report("recording them as sent", record, none, "");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int loans =
        argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : bench::envInt("DEDIZO_BENCH_LOANS", 3000);
    const int runs = bench::envInt("DEDIZO_BENCH_RUNS", 3);
    run(DbKind::File, {}, loans, runs);
    if (const QString pg = qEnvironmentVariable("DEDIZO_BENCH_PG"); !pg.isEmpty())
        run(DbKind::PostgreSql, pg, loans, runs);
    return 0;
}
