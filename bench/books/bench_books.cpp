// The books list and the book editor's save over a large library, on the file
// database and on PostgreSQL: the list opened to its first rows, the quick
// search by input code and by barcode, a new title with 10 copies saved.
// Every figure is printed beside its anchor: the same SQL run by sqlite3 /
// psql in the same run (output thrown away).
//
// Usage: bench_books [titles]   (3 copies per title; default DEDIZO_BENCH_TITLES or 100000)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
//   DEDIZO_BENCH_RUNS=n                          runs per figure (default 5)
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "catalogue/books/BookEditSession.h"
#include "catalogue/books/BooksMaintenance.h"
#include "catalogue/books/CopyCreator.h"
#include "catalogue/books/ui/BooksForm.h"
#include "catalogue/refdata/ui/NavigationTreeWidget.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"
#include "core/QueryTexts.h"
#include "core/RecordDatasets.h"
#include "core/UserInfo.h"
#include "core/ui/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTableView>
#include <algorithm>
#include <cstdio>

using namespace dedizo;

namespace {

int g_runs = 5;

using bench::Figures;

template <typename F> Figures measure(F&& f)
{
    Figures r;
    for (int i = 0; i < g_runs; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        r.ms << double(t.nsecsElapsed()) / 1e6;
    }
    return r;
}

Figures raw(bench::BenchDatabase& db, const QStringList& statements)
{
    Connection& c = db.connection();
    return measure([&](int) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        if (c.isFileDatabase()) {
            p.start(QStringLiteral("sqlite3"), QStringList{db.params().database} << statements);
        } else {
            QStringList args{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                             QStringLiteral("-t"), QStringLiteral("-d"), db.psqlConnInfo()};
            for (const QString& s : statements)
                args << QStringLiteral("-c") << s;
            p.start(QStringLiteral("psql"), args);
        }
        p.waitForFinished(-1);
    });
}

void print(const char* what, const Figures& ours, const Figures& anchor, const char* anchorName, double goal)
{
    std::printf("  %-40s %8.1f / %8.1f ms   %s %8.1f / %8.1f ms   goal %5.0f ms %s\n", what, ours.min(),
                ours.median(), anchorName, anchor.min(), anchor.median(), goal,
                ours.median() <= goal ? "met" : "MISSED");
    std::fflush(stdout);
}

void fill(Connection& c, int titles, int copiesPerTitle)
{
    const SqlDialect& d = c.dialect();
    const QString series =
        QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) ");
    inTransaction(c, [&] {
        c.execute(QStringLiteral(
                      "INSERT INTO Books_tab (BookID, ISBNISSN, BookName, BookInputCode, Author, BookType, "
                      "CateCode, Publisher, BookPrice, TotalCount, LoanCount, RegDate, Operator) ") +
                  series.arg(titles) +
                  QStringLiteral("SELECT i, '978-7-' || CAST(100000 + i AS TEXT), '书名' || CAST(i AS TEXT), "
                                 "'SM' || CAST(i AS TEXT), '著者' || CAST(i % 500 AS TEXT), '图书', 'TP311', "
                                 "'出版社' || CAST(i % 40 AS TEXT), 10 + (i % 90), %1, 0, %2, 'Admin' FROM s")
                      .arg(copiesPerTitle)
                      .arg(d.addDays(d.dateLiteral(QDate(2015, 1, 1)), QStringLiteral("i % 3000"))));
        c.execute(
            QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookCode, BookRoom, "
                           "RegDate, Operator) ") +
            series.arg(titles * copiesPerTitle) +
            QStringLiteral("SELECT 1 + (i - 1) / %1, CAST(10000000 + i AS TEXT), '可借', "
                           "'TP311/' || CAST(1 + (i - 1) / %1 AS TEXT), '一室', %2, 'Admin' FROM s")
                .arg(copiesPerTitle)
                .arg(d.addDays(d.dateLiteral(QDate(2015, 1, 1)), QStringLiteral("i % 3000"))));
    });
    if (!c.isFileDatabase()) // the keys were given explicitly; new titles continue after them
        c.execute(QStringLiteral("SELECT setval(pg_get_serial_sequence('books_tab', 'bookid'), "
                                 "(SELECT MAX(BookID) FROM Books_tab))"));
    c.execute(QStringLiteral("ANALYZE"));
}

QString firstPage(const QString& condition)
{
    return QStringLiteral("SELECT COUNT(*) FROM (") +
           BooksSelectInRoom(condition).section(QStringLiteral("\nORDER BY"), 0, 0) +
           QStringLiteral(") AS n_; ") + BooksSelectInRoom(condition) + QStringLiteral(" LIMIT 200");
}

void runOn(DbKind kind, const QString& server, int titles)
{
    bench::BenchDatabase db(kind, server);
    QElapsedTimer t;
    t.start();
    fill(db.connection(), titles, 3);
    const char* client = db.connection().isFileDatabase() ? "sqlite3" : "psql   ";
    std::printf("\n== %s: %d titles, %d copies (filled in %lld ms; figures min / median of %d runs)\n",
                db.connection().isFileDatabase() ? "file database" : "PostgreSQL", titles, titles * 3,
                t.elapsed(), g_runs);

    const auto firstRowsShown = [](BooksForm& form) { return form.grid()->view()->model()->rowCount() > 0; };
    print("books list opened to first rows", measure([&](int) {
              BooksForm form;
              form.show();
              QApplication::processEvents();
              if (!firstRowsShown(form))
                  std::fprintf(stderr, "no rows shown\n");
          }),
          raw(db, {firstPage(QString())}), client, 150);

    if (qEnvironmentVariableIsSet("DEDIZO_BENCH_TRACE")) {
        QElapsedTimer clock;
        clock.start();
        QList<QPair<qint64, QString>> seen;
        db.connection().setStatementObserver([&](const QString& sql) {
            seen.append({clock.nsecsElapsed() / 1000000, sql});
        });
        {
            BooksForm traced;
        }
        seen.append({clock.nsecsElapsed() / 1000000, QStringLiteral("(end)")});
        db.connection().setStatementObserver({});
        for (int i = 0; i + 1 < seen.size(); ++i)
            std::printf("    %5lld ms  %s\n", seen[i + 1].first - seen[i].first,
                        qPrintable(seen[i].second.left(150).replace('\n', ' ')));
    }
    print("  of which the window without its tree", measure([&](int) { BooksForm form; }),
          raw(db, {firstPage(QString())}), client, 150);
    print("  of which the navigation tree", measure([&](int) {
              NavigationTreeWidget tree;
              tree.build();
          }),
          raw(db, {QStringLiteral("SELECT * FROM BookCate_tab")}), client, 150);
    print("  of which the grid's first layout", measure([&](int) {
              Dataset books;
              setUpBooks(books);
              OpenQuery(books, BooksSelectInRoom());
              DataGrid grid(&books);
              grid.resize(860, 600);
              grid.show();
              QApplication::processEvents();
          }),
          raw(db, {firstPage(QString())}), client, 150);
    print("  of which the list query and footer", measure([&](int) {
              Dataset books;
              setUpBooks(books);
              OpenQuery(books, BooksSelectInRoom());
              QueryValue(
                  QStringLiteral("SELECT SUM(TotalCount), SUM(LoanCount), SUM(RemainCount) FROM Books_view"));
          }),
          raw(db, {firstPage(QString())}), client, 150);

    BooksForm form;
    form.show();
    QApplication::processEvents();
    const QString byCode = QuickSearchCondition(QStringLiteral("BookInputCode"), QStringLiteral("SM4711"));
    print("quick search by input code", measure([&](int) {
              form.ApplyWhere(byCode);
              QApplication::processEvents();
          }),
          raw(db, {firstPage(byCode)}), client, 100);
    const QString byBarcode = QuickSearchCondition(QStringLiteral("BookBarCode"), QStringLiteral("10047110"));
    print("quick search by barcode", measure([&](int) {
              form.ApplyWhere(byBarcode);
              QApplication::processEvents();
          }),
          raw(db, {firstPage(byBarcode)}), client, 100);
    form.close();

    // The editor's datasets, as the books list makes them for it.
    struct
    {
        Dataset BooksQuery, CopiesQuery, BookFindQuery;
    } d;
    setUpBooks(d.BooksQuery);
    setUpCopies(d.CopiesQuery, d.BooksQuery);
    setUpBookSearch(d.BookFindQuery);
    QStringList anchorInserts{QStringLiteral("BEGIN")};
    anchorInserts << QStringLiteral(
        "INSERT INTO Books_tab (BookName, Author, BookType, TotalCount, LoanCount) "
        "VALUES ('锚', '锚', '图书', 10, 0)");
    for (int k = 0; k < 10; ++k)
        anchorInserts << QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState) VALUES (1, "
                                        "'ANCHOR-%1-' || CAST(random() AS TEXT), '可借')")
                             .arg(k);
    anchorInserts << QStringLiteral("COMMIT");
    print("new title with 10 copies saved", measure([&](int run) {
              OpenQuery(d.BooksQuery, BooksSelect(QStringLiteral("1<>1")));
              d.BooksQuery.append();
              d.BooksQuery.setValue(QStringLiteral("BookName"), QStringLiteral("新书"));
              d.BooksQuery.setValue(QStringLiteral("Author"), QStringLiteral("著者"));
              d.BooksQuery.setValue(QStringLiteral("BookType"), QStringLiteral("图书"));
              BookEditSession s(d.BooksQuery, d.CopiesQuery, d.BookFindQuery);
              s.OpenCopies();
              QStringList barcodes;
              for (int k = 0; k < 10; ++k)
                  barcodes << QStringLiteral("N%1-%2").arg(run).arg(k);
              CopyCreator::addCopies(d.CopiesQuery, barcodes, {});
              s.Save();
          }),
          raw(db, {anchorInserts.join(QStringLiteral("; "))}), client, 30);
    d.CopiesQuery.close();
    d.BooksQuery.close();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int titles = qEnvironmentVariableIntValue("DEDIZO_BENCH_TITLES");
    if (argc > 1)
        titles = atoi(argv[1]);
    if (titles <= 0)
        titles = 100000;
    if (qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS") > 0)
        g_runs = qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS");
    currentUser().UserCode = QStringLiteral("Admin");
    runOn(DbKind::File, QString(), titles);
    const QString pg = qEnvironmentVariable("DEDIZO_BENCH_PG");
    if (!pg.isEmpty())
        runOn(DbKind::PostgreSql, pg, titles);
    else
        std::printf(
            "\n(PostgreSQL: set DEDIZO_BENCH_PG=host=...;port=...;user=... or run scripts/bench.sh)\n");
    return 0;
}
