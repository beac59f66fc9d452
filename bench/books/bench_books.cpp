// The books list, its quick searches, the book editor's save and a loan
// over a large library, on the file database and on PostgreSQL: the list
// opened to its first rows with its footer sums, every quick search the list
// offers, a new title with 10 copies saved, a lend through the desk's
// service. Every figure is printed as soon as it is measured, beside its
// anchor from the same run: the same statements run through the sqlite3 /
// libpq API on a connection already open (for the list and the searches,
// the very statements the window sent, as observed on its connection).
//
// Usage: bench_books [titles]   (3 copies per title; default DEDIZO_BENCH_TITLES or 100000)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   also runs on that PostgreSQL server
//   DEDIZO_BENCH_RUNS=n                          runs per figure (default 5)
//   DEDIZO_BENCH_REUSE=DIR                       fill the databases once, keep and reuse them
//   DEDIZO_BENCH_ONLY=list|search|save|loan      only the parts whose name contains it
//   DEDIZO_BENCH_KIND=file|pg                    only that kind
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"
#include "bench/support/RawClient.h"
#include "catalogue/books/BookEditSession.h"
#include "catalogue/books/BooksMaintenance.h"
#include "catalogue/books/CopyCreator.h"
#include "catalogue/books/ui/BooksForm.h"
#include "catalogue/refdata/ui/NavigationTreeWidget.h"
#include "circulation/loans/LoanService.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"
#include "core/QueryTexts.h"
#include "core/RecordDatasets.h"
#include "core/UserInfo.h"
#include "core/ui/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>
#include <cstdio>

using namespace dedizo;

namespace {

// Runs per figure, read by measure(). main() replaces it with DEDIZO_BENCH_RUNS when that is
// positive, and loan() takes at least 20 whatever it holds.
int g_runs = 5;

using bench::Figures;

// Times each of g_runs calls separately in nanoseconds and stores the result in milliseconds.
// There is no warm-up, so the first call is among the figures that min and median are taken from.
// The run index passed to f lets a caller make values that differ per run, such as the barcodes in
// newTitleSaved().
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

QString g_only;

bool wanted(const char* part)
{
    // With no filter every part runs. Otherwise the match is a case-sensitive substring match, so
    // DEDIZO_BENCH_ONLY=s picks "list", "search" and "save" but not "loan".
    return g_only.isEmpty() || QString::fromLatin1(part).contains(g_only);
}

// The statements `work` sends on the main connection (the reads a window makes).
template <typename F> QStringList observed(Connection& c, F&& work)
{
    QStringList seen;
    // The observer holds `seen` by reference. It must be cleared again before returning, or later
    // statements would be appended to a list that no longer exists.
    c.setStatementObserver([&](const QString& sql) { seen << sql; });
    work();
    c.setStatementObserver({});
    return seen;
}

// The same statements through the database's own API on an open connection.
Figures raw(bench::RawClient& client, const QStringList& statements)
{
    // Each run sends every statement in the order the window sent them. Their results are not
    // checked, only the time they take.
    return measure([&](int) {
        for (const QString& s : statements)
            client.run(s);
    });
}

void print(const char* what, const Figures& ours, const Figures& anchor, const char* anchorName, double goal)
{
    // The goal is judged against our median alone; the anchor's figures are printed only for
    // comparison.
    std::printf("  %-40s %8.1f / %8.1f ms   %s %8.1f / %8.1f ms   goal %5.0f ms %s\n", what, ours.min(),
                ours.median(), anchorName, anchor.min(), anchor.median(), goal,
                ours.median() <= goal ? "met" : "MISSED");
    // Flushed at once so each figure appears as it is measured, even when stdout is a pipe or a
    // file.
    std::fflush(stdout);
}

// Makes every row inside the database with one INSERT ... SELECT per table over a recursive
// series, so no row passes through the client. For 100000 titles and 3 copies per title this gives
// 300000 copies, 10000 readers and 100000 returned loans.
void fill(Connection& c, int titles, int copiesPerTitle)
{
    const SqlDialect& d = c.dialect();
    // Yields i = 1..%1 as BIGINT. That keeps products like i * 104729 in the loan rows within
    // range.
    const QString series = QStringLiteral(
        "WITH RECURSIVE s(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM s WHERE i < %1) ");
    const int copies = titles * copiesPerTitle;
    // At least 100 readers: 500 titles would give 50, so 100 are made instead.
    const int readers = std::max(100, titles / 10);
    // Spreads RegDate over 3000 days after a fixed start, through the dialect so the same text
    // works on both kinds of database.
    const QString day =
        d.addDays(d.dateLiteral(QDate(2015, 1, 1)), QStringLiteral("CAST(i % 3000 AS INTEGER)"));
    // The readers' category goes in before the readers. Its generated ID is read back with MAX and
    // written into every reader row.
    c.execute(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount, LimitDays, "
                             "ReLoanTimes, ReLoanDays) VALUES ('基准', 30000, 30, 1, 15)"));
    const int cate = c.scalar(QStringLiteral("SELECT MAX(ReaderCateID) FROM ReaderCate_tab")).toInt();
    bench::BenchDatabase::withoutIndexes(
        c,
        {QStringLiteral("Books_tab"), QStringLiteral("Copies_tab"), QStringLiteral("Readers_tab"),
         QStringLiteral("LoanList_tab")},
        [&] {
            // BookID is given explicitly as i, so the copies' BookID formula below points at
            // existing titles. TotalCount is the number of copies per title and LoanCount starts
            // at 0.
            c.execute(
                QStringLiteral("INSERT INTO Books_tab (BookID, ISBNISSN, BookName, BookInputCode, Author, "
                               "BookType, CateCode, Publisher, Keywords, SeriesName, BookPrice, TotalCount, "
                               "LoanCount, RegDate, Operator) ") +
                series.arg(titles) +
                QStringLiteral("SELECT i, '978-7-' || CAST(100000 + i AS TEXT), '书名' || CAST(i AS TEXT), "
                               "'SM' || CAST(i AS TEXT), '著者' || CAST(i % 500 AS TEXT), '图书', 'TP311', "
                               "'出版社' || CAST(i % 40 AS TEXT), '主题' || CAST(i % 1000 AS TEXT), "
                               "'丛编' || CAST(i % 200 AS TEXT), 10 + (i % 90), %1, 0, %2, 'Admin' FROM s")
                    .arg(copiesPerTitle)
                    .arg(day));
            // Copy i belongs to title 1 + (i - 1) / copiesPerTitle: with 3 per title, copies 1 to
            // 3 go to title 1 and copy 4 goes to title 2. Barcodes 10000000 + i are unique, and
            // every tenth copy goes in the second room.
            c.execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookCode, "
                                     "BookRoom, RegDate, Operator) ") +
                      series.arg(copies) +
                      QStringLiteral("SELECT 1 + (i - 1) / %1, CAST(10000000 + i AS TEXT), '可借', "
                                     "'TP311/' || CAST(1 + (i - 1) / %1 AS TEXT), CASE WHEN i % 10 = 0 "
                                     "THEN '二室' ELSE '一室' END, %2, 'Admin' FROM s")
                          .arg(copiesPerTitle)
                          .arg(day));
            c.execute(QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, ReaderCateID, "
                                     "Sex, HomePhone) ") +
                      series.arg(readers) +
                      QStringLiteral("SELECT '读者' || CAST(i AS TEXT), 'R' || CAST(i AS TEXT), 'C' || "
                                     "CAST(i AS TEXT), %1, 1, '一室' FROM s")
                          .arg(cate));
            // A year of returned loans, one per title.
            c.execute(
                QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                               "ShouldReturnDate, IsReturn, FactReturnDate, FactReturnTime, "
                               "LoanOperator, ReturnOperator) ") +
                series.arg(titles) +
                QStringLiteral("SELECT 1 + ((i * 7919) % %1), 1 + ((i * 7919) % %1) / %2, 1 + ((i * "
                               "104729) % %3), %4, '09:00:00', %4, 1, %4, '10:00:00', 'bench', 'bench' "
                               "FROM s")
                    .arg(copies)
                    .arg(copiesPerTitle)
                    .arg(readers)
                    .arg(d.addDays(d.dateLiteral(QDate(2025, 1, 1)),
                                   QStringLiteral("CAST(i % 365 AS INTEGER)"))));
        });
    // On PostgreSQL the explicit BookIDs leave the serial sequence behind. Setting it to MAX makes
    // the titles saved later get new keys rather than collide.
    if (!c.isFileDatabase()) // the keys were given explicitly; new titles continue after them
        c.execute(QStringLiteral("SELECT setval(pg_get_serial_sequence('books_tab', 'bookid'), "
                                 "(SELECT MAX(BookID) FROM Books_tab))"));
}

// Whether the list shows its first rows and its footer sums.
bool opened(BooksForm& form)
{
    // An open dataset with no records shows no grid rows, so it counts as shown. In either case
    // the footer's TotalCount must already hold a value.
    const bool empty = form.GetDataSet()->isOpen() && form.GetDataSet()->recordCount() == 0;
    return (empty || form.grid()->view()->model()->rowCount() > 0) &&
           form.grid()->footerValue(QStringLiteral("TotalCount")).isValid();
}

// Waits (events running) until the list shows its rows and sums.
void untilOpened(BooksForm& form)
{
    QElapsedTimer t;
    t.start();
    // One pass first, so work that is already queued can finish before the first check.
    QApplication::processEvents();
    // Waits for events at most 5 ms at a time. After 60 s it gives up with only a message, and a
    // timed run then includes those 60 s.
    while (!opened(form) && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (!opened(form))
        std::fprintf(stderr, "list not opened\n");
}

// Reads only: the statements a window sent that the anchor repeats, and
// the footer's totals over the same rows (which a long list reads on a
// connection of its own, unobserved).
QStringList reads(const QStringList& statements, const QString& condition)
{
    // Keeps only SELECTs that can be replayed as text. Those with '?' placeholders carry no
    // values, and those with SUM( are the footer's own. The totals statement is added instead,
    // with 1=1 when there is no condition.
    QStringList out;
    for (const QString& s : statements)
        if (s.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) &&
            !s.contains(QLatin1Char('?')) && !s.contains(QLatin1String("SUM(")))
            out << s;
    return out << QStringLiteral(
                      "SELECT SUM(TotalCount), SUM(LoanCount), SUM(RemainCount) FROM Books_view WHERE ") +
                      (condition.isEmpty() ? QStringLiteral("1=1") : condition);
}

void listAndSearches(bench::BenchDatabase& db, bench::RawClient& client, const char* clientName)
{
    Connection& c = db.connection();
    if (wanted("list")) {
        // A first, unmeasured opening records what the window sends. The measured runs then each
        // build and open a new window.
        const QStringList sent = observed(c, [] {
            BooksForm form;
            form.show();
            untilOpened(form);
        });
        print("books list opened, with footer sums", measure([&](int) {
                  BooksForm form;
                  form.show();
                  untilOpened(form);
              }),
              raw(client, reads(sent, QString())), clientName, 150);
        // With DEDIZO_BENCH_TRACE set, the statements are printed cut to 300 characters and put on
        // one line each. One more window then reports when it was built, when rows appeared and
        // when totals appeared. The footer sums are recomputed once more and timed.
        if (qEnvironmentVariableIsSet("DEDIZO_BENCH_TRACE")) {
            for (const QString& s : sent)
                std::printf("    %s\n", qPrintable(s.left(300).replace('\n', ' ')));
            QElapsedTimer t;
            t.start();
            BooksForm form;
            form.show();
            const qint64 built = t.elapsed();
            while (form.grid()->view()->model()->rowCount() == 0)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            const qint64 rows = t.elapsed();
            untilOpened(form);
            std::printf("    window made %lld ms, rows shown %lld ms, totals shown %lld ms\n", built, rows,
                        t.elapsed());
            t.start();
            form.grid()->calculateSummary();
            std::printf("    totals on the list's connection %lld ms\n", t.elapsed());
        }
        // Timed on its own against one plain read of BookCate_tab, and printed indented as a part
        // of the list's opening.
        print("  of which the navigation tree", measure([&](int) {
                  NavigationTreeWidget tree;
                  tree.build();
              }),
              raw(client, {QStringLiteral("SELECT * FROM BookCate_tab")}), clientName, 150);
    }
    if (!wanted("search"))
        return;
    // A text for each quick search of the list: a handful of titles each,
    // and the two that match every title (class and type).
    const QHash<QString, QString> texts{
        {QStringLiteral("BookName"), QStringLiteral("书名47110")},
        {QStringLiteral("BookInputCode"), QStringLiteral("SM47110")},
        {QStringLiteral("Keywords"), QStringLiteral("主题471")},
        {QStringLiteral("BookCode"), QStringLiteral("TP311/47110")},
        {QStringLiteral("SeriesName"), QStringLiteral("丛编47")},
        {QStringLiteral("BookBarCode"), QStringLiteral("10047110")},
        {QStringLiteral("ISBNISSN"), QStringLiteral("7-147110")},
        {QStringLiteral("Author"), QStringLiteral("著者471")},
        {QStringLiteral("CateCode"), QStringLiteral("TP311")},
        {QStringLiteral("BookType"), QStringLiteral("图书")},
        {QStringLiteral("Publisher"), QStringLiteral("出版社17")},
    };
    BooksForm form;
    form.show();
    untilOpened(form);
    // All searches reuse one open window. For each field, one observed apply records the
    // statements and the row count, then g_runs measured applies repeat the same condition.
    for (const QuickSearchField& f : QuickSearchFields()) {
        const QString condition = QuickSearchCondition(f.column, texts.value(f.column, QStringLiteral("1")));
        const QStringList sent = observed(c, [&] {
            form.ApplyWhere(condition);
            untilOpened(form);
        });
        // Kept as a QByteArray so the char pointer handed to print() stays valid for the call.
        const QByteArray what = QStringLiteral("quick search by %1 (%2 rows)")
                                    .arg(f.column)
                                    .arg(form.GetDataSet()->recordCount())
                                    .toUtf8();
        print(what.constData(), measure([&](int) {
                  form.ApplyWhere(condition);
                  untilOpened(form);
              }),
              raw(client, reads(sent, condition)), clientName, 100);
        if (qEnvironmentVariableIsSet("DEDIZO_BENCH_TRACE"))
            for (const QString& s : sent)
                std::printf("    %s\n", qPrintable(s.left(400).replace('\n', ' ')));
    }
    form.close();
}

void newTitleSaved(Connection& c, bench::RawClient& client, const char* clientName)
{
    // The editor's datasets, as the books list makes them for it.
    struct
    {
        // The three datasets the editor session takes, made here without a window.
        Dataset BooksQuery, CopiesQuery, BookFindQuery;
    } d;
    setUpBooks(d.BooksQuery);
    // The copies dataset is set up with the books dataset, so the books dataset must be set up
    // first.
    setUpCopies(d.CopiesQuery, d.BooksQuery);
    setUpBookSearch(d.BookFindQuery);
    // The anchor is one transaction with one title and ten copies. The copies point at BookID 1
    // rather than the new title, and random() keeps their barcodes unique across runs.
    QStringList anchor{QStringLiteral("BEGIN")};
    anchor << QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, TotalCount, LoanCount) "
                             "VALUES ('锚', '锚', '图书', 10, 0)");
    for (int k = 0; k < 10; ++k)
        anchor << QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState) VALUES (1, "
                                 "'ANCHOR-%1-' || CAST(random() AS TEXT), '可借')")
                      .arg(k);
    anchor << QStringLiteral("COMMIT");
    // The start time in milliseconds keeps barcodes unique across program runs on a reused
    // database. The run index and k keep them unique within one run, e.g. "N<stamp>-2-7" for run
    // 2, copy 7.
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    print("new title with 10 copies saved", measure([&](int run) {
              // The condition 1<>1 opens the books dataset with no rows, so append() adds the only
              // row, the new title.
              OpenQuery(d.BooksQuery, BooksSelect(QStringLiteral("1<>1")));
              d.BooksQuery.append();
              d.BooksQuery.setValue(QStringLiteral("BookName"), QStringLiteral("新书"));
              d.BooksQuery.setValue(QStringLiteral("Author"), QStringLiteral("著者"));
              d.BooksQuery.setValue(QStringLiteral("BookType"), QStringLiteral("图书"));
              // The session is made after the new title's values are set. Copies are opened before
              // they are added, and Save() comes last.
              BookEditSession s(d.BooksQuery, d.CopiesQuery, d.BookFindQuery);
              s.OpenCopies();
              QStringList barcodes;
              for (int k = 0; k < 10; ++k)
                  barcodes << QStringLiteral("N%1-%2-%3").arg(stamp).arg(run).arg(k);
              CopyCreator::addCopies(d.CopiesQuery, barcodes, {});
              s.Save();
          }),
          raw(client, anchor), clientName, 30);
    // Closed so nothing of this part stays open on the connection for the loan part.
    d.CopiesQuery.close();
    d.BooksQuery.close();
}

// A lend through the desk's service (and its return, not timed), beside the
// same statements of a lend with their values written in, sent one by one
// through the client API in one transaction.
void loan(Connection& c, bench::RawClient& client, const char* clientName, int titles)
{
    LoanService service(c);
    const SqlDialect& d = c.dialect();
    // The same count fill() used, so readers / 2 + next names an existing reader while next stays
    // below half of it.
    const int readers = std::max(100, titles / 10);
    int next = 0;
    // Copies and readers near the middle, where no open loan is.
    auto pick = [&](int& copy, int& reader) {
        for (;;) {
            ++next;
            copy = titles + next * 7;
            reader = readers / 2 + next;
            if (c.scalar(
                     QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = %1")
                         .arg(copy))
                    .toInt() == 0)
                return;
        }
    };
    Figures ours, anchor;
    // At least 20 runs, whatever DEDIZO_BENCH_RUNS says; the figures are gathered here without
    // measure().
    const int runs = std::max(g_runs, 20);
    for (int k = 0; k < runs; ++k) {
        int copy = 0, reader = 0;
        pick(copy, reader);
        QElapsedTimer t;
        t.start();
        // Only the lend is timed. A refusal is reported but its time is still kept. The return
        // that follows frees the copy before the next pick.
        if (!service.lend(copy, reader).ok())
            std::fprintf(stderr, "lend refused\n");
        ours.ms << double(t.nsecsElapsed()) / 1e6;
        if (!service.giveBack(copy, reader).ok())
            std::fprintf(stderr, "return refused\n");
        // A fresh copy and reader for the anchor, so it never touches the loan just returned.
        pick(copy, reader);
        // The dates are written into the statements as literals, with the due date 30 days on, the
        // LimitDays given to the readers' category.
        const QString today = d.dateLiteral(QDate::currentDate());
        const QString due = d.dateLiteral(QDate::currentDate().addDays(30));
        t.start();
        client.run(QStringLiteral("BEGIN"));
        client.run(
            QStringLiteral("UPDATE Copies_tab SET BookState = '借出' WHERE CopyID = %1 AND BookState = "
                           "'可借'")
                .arg(copy));
        // Writes the reader's row without changing any value, inside the transaction.
        client.run(QStringLiteral("UPDATE Readers_tab SET ReaderCateID = ReaderCateID WHERE ReaderID = %1")
                       .arg(reader));
        client.run(QStringLiteral("SELECT COALESCE(Readers_tab.ExpiryDate, ReaderCate_tab.ExpiryDate) FROM "
                                  "Readers_tab LEFT JOIN ReaderCate_tab ON ReaderCate_tab.ReaderCateID = "
                                  "Readers_tab.ReaderCateID WHERE Readers_tab.ReaderID = %1")
                       .arg(reader));
        client.run(
            QStringLiteral("SELECT COUNT(LoanListID) FROM LoanList_tab WHERE IsReturn = 0 AND ReaderID = %1")
                .arg(reader));
        for (const char* rule : {"LimitBooksCount", "LimitDays"})
            client.run(
                QStringLiteral("SELECT %1 FROM ReaderCate_tab WHERE ReaderCateID = (SELECT ReaderCateID "
                               "FROM Readers_tab WHERE ReaderID = %2)")
                    .arg(QLatin1String(rule))
                    .arg(reader));
        // The title of the copy is read as raw text and written into the next two statements.
        const QByteArray book =
            client.value(QStringLiteral("SELECT BookID FROM Copies_tab WHERE CopyID = %1").arg(copy));
        client.run(QStringLiteral("INSERT INTO LoanList_tab(CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                                  "ShouldReturnDate, LoanOperator) VALUES (%1, %2, %3, %4, '10:00:00', %5, "
                                  "'bench')")
                       .arg(copy)
                       .arg(QString::fromLatin1(book))
                       .arg(reader)
                       .arg(today, due));
        client.run(QStringLiteral("UPDATE Books_tab SET LoanCount = LoanCount + 1 WHERE BookID = %1")
                       .arg(QString::fromLatin1(book)));
        client.run(QStringLiteral("COMMIT"));
        // Sent after COMMIT, but still inside the timed span.
        client.run(
            QStringLiteral("SELECT LoanListID FROM LoanList_tab WHERE IsReturn = 0 AND CopyID = %1 AND "
                           "ReaderID = %2")
                .arg(copy)
                .arg(reader));
        anchor.ms << double(t.nsecsElapsed()) / 1e6;
        // Returned through the service so the copy has no open loan when a later pick looks at it.
        if (!service.giveBack(copy, reader).ok())
            std::fprintf(stderr, "anchor's loan not returned\n");
    }
    print("a lend at the desk", ours, anchor, clientName, 10);
}

void runOn(DbKind kind, const QString& server, int titles)
{
    QElapsedTimer t;
    t.start();
    // The name carries the title count, so a database kept under DEDIZO_BENCH_REUSE serves only
    // runs of that size. fill() is passed with 3 copies per title, matching the copy count printed
    // below.
    bench::BenchDatabase db(kind, server, QStringLiteral("books_%1").arg(titles),
                            [titles](Connection& c) { fill(c, titles, 3); });
    const bool file = db.connection().isFileDatabase();
    std::printf("\n== %s: %d titles, %d copies (%s in %lld ms; figures min / median of %d runs)\n",
                file ? "file database" : "PostgreSQL", titles, titles * 3,
                db.reused() ? "kept database opened" : "filled", t.elapsed(), g_runs);
    std::fflush(stdout);
    bench::RawClient client(db);
    // Both names are 11 characters wide, so the columns of print() line up for either kind.
    const char* clientName = file ? "sqlite3 API" : "libpq      ";
    listAndSearches(db, client, clientName);
    if (wanted("save"))
        newTitleSaved(db.connection(), client, clientName);
    if (wanted("loan"))
        loan(db.connection(), client, clientName, titles);
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display setting the windows use the offscreen platform, so the bench needs no
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A command-line count takes precedence over the environment. Zero, a negative number or text
    // that atoi reads as 0 falls back to 100000.
    int titles = qEnvironmentVariableIntValue("DEDIZO_BENCH_TITLES");
    if (argc > 1)
        titles = atoi(argv[1]);
    if (titles <= 0)
        titles = 100000;
    if (qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS") > 0)
        g_runs = qEnvironmentVariableIntValue("DEDIZO_BENCH_RUNS");
    g_only = qEnvironmentVariable("DEDIZO_BENCH_ONLY");
    // Set before any window or service is made, so their work runs as this user code.
    currentUser().UserCode = QStringLiteral("Admin");
    // DEDIZO_BENCH_KIND=file or =pg: only that kind.
    const QString kind = qEnvironmentVariable("DEDIZO_BENCH_KIND");
    // "pg" skips the file database and "file" skips PostgreSQL. Any other value runs both,
    // PostgreSQL only when DEDIZO_BENCH_PG is set.
    if (kind != QLatin1String("pg"))
        runOn(DbKind::File, QString(), titles);
    const QString pg = qEnvironmentVariable("DEDIZO_BENCH_PG");
    if (kind == QLatin1String("file"))
        return 0;
    if (!pg.isEmpty())
        runOn(DbKind::PostgreSql, pg, titles);
    else
        std::printf(
            "\n(PostgreSQL: set DEDIZO_BENCH_PG=host=...;port=...;user=... or run scripts/bench.sh)\n");
    return 0;
}
