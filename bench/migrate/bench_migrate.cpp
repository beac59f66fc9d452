// Moving a library between the file database and PostgreSQL with
// dedizo-cli migrate's service: titles, copies (3 per title) and loans
// (default 1,000,000; titles = loans / 10), file → server and back, each
// with its checks. The anchor, from the same run and the same data: the
// server database copied by pg_dump --format=custom | pg_restore into a new
// database, and the file database copied by sqlite3's .backup.
//
// Usage: bench_migrate [loans]   (default DEDIZO_BENCH_LOANS or 1000000)
//   DEDIZO_BENCH_PG=host=...;port=...;user=...   the PostgreSQL server (else DEDIZO_TEST_PG)
#include "admin/migrate/DatabaseMigration.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>

using namespace dedizo;

namespace {

void fill(Connection& c, int loans)
{
    // With the default 1,000,000 loans this gives 300,000 copies, 100,000 titles and 100,000
    // readers.
    const int copies = loans * 3 / 10;
    const int titles = copies / 3;
    const int readers = loans / 10;
    const SqlDialect& d = c.dialect();
    auto series = [](int n) {
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM "
                              "n WHERE i < %1) ")
            .arg(n);
    };
    inTransaction(c, [&] {
        // Every reader gets the lowest existing reader category.
        const int cate = c.scalar(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab")).toInt();
        c.execute(series(titles) +
                  QStringLiteral(
                      "INSERT INTO Books_tab (BookName, BookInputCode, Author, Publisher, BookType, "
                      "CateCode, BookPrice, TotalCount, LoanCount, RegDate) SELECT '书名 ' || i, 'SM' || i, "
                      "'著者 ' || (i % 5000), '出版社 ' || (i % 300), '中文图书', 'I' || (i % 900), "
                      "(i % 9000) / 100.0, 3, 0, %1 FROM n")
                      .arg(d.dateLiteral(QDate(2020, 5, 6))));
        c.execute(series(copies) +
                  QStringLiteral(
                      "INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, BookCode, Price) "
                      "SELECT ((i - 1) / 3) + 1, 'B' || i, '可借', '一室', 'I/' || i, 12.5 FROM n"));
        c.execute(
            series(readers) +
            QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, CardID, ReaderCateID, Sex) "
                           "SELECT '读者 ' || i, 'R' || i, 'C' || i, %1, 1 FROM n")
                .arg(cate));
        // Every 100th of the first loans is still open, each on a copy of its own.
        const QString day =
            d.addDays(d.dateLiteral(QDate(2025, 1, 1)), QStringLiteral("CAST(i % 365 AS INTEGER)"));
        // ((i * 7919) % copies) + 1 spreads the loans over all copies. For i = 1 this gives CopyID
        // 7920, BookID (7919 / 3) + 1 = 2640 and ReaderID 2. Loans with i a multiple of 100 and at
        // most copies stay open with no return date; with 300,000 copies that is 3,000 loans.
        // Dates run over 365 days from 2025-01-01.
        c.execute(
            series(loans) +
            QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, LoanDate, LoanTime, "
                           "ShouldReturnDate, IsReturn, FactReturnDate, LoanOperator) "
                           "SELECT ((i * 7919) % %1) + 1, (((i * 7919) % %1) / 3) + 1, (i % %2) + 1, %3, "
                           "'09:00:00', %3, CASE WHEN i % 100 = 0 AND i <= %1 THEN 0 ELSE 1 END, "
                           "CASE WHEN i % 100 = 0 AND i <= %1 THEN NULL ELSE %3 END, 'bench' FROM n")
                .arg(copies)
                .arg(readers)
                .arg(day));
        // Copies on open loans are marked lent, so copy states agree with the loans.
        c.execute(QStringLiteral("UPDATE Copies_tab SET BookState = '借出' WHERE CopyID IN "
                                 "(SELECT CopyID FROM LoanList_tab WHERE IsReturn = 0)"));
        // LoanCount becomes the number of open loans for each book that has any; every other book
        // keeps the 0 it was inserted with.
        c.execute(QStringLiteral("UPDATE Books_tab SET LoanCount = (SELECT COUNT(*) FROM LoanList_tab l "
                                 "WHERE l.BookID = Books_tab.BookID AND l.IsReturn = 0) WHERE BookID IN "
                                 "(SELECT BookID FROM LoanList_tab WHERE IsReturn = 0)"));
    });
}

// A new database on the server, dropped at the end.
class ServerDatabase
{
public:
    explicit ServerDatabase(ConnectParams server) : m_params(std::move(server))
    {
        // QUuid::Id128 gives 32 hex digits with no braces or dashes; the first 12 keep the names
        // of the two databases made in one run apart.
        m_params.database =
            QStringLiteral("dedizo_bm_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        admin(QStringLiteral("CREATE DATABASE ") + m_params.database);
    }
    ~ServerDatabase()
    {
        // WITH (FORCE) drops the database even if sessions on it are still open.
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_params.database));
    }
    MigrationEndpoint endpoint() const
    {
        MigrationEndpoint e;
        e.kind = MigrationEndpoint::Kind::Server;
        e.params = m_params;
        return e;
    }
    // A libpq keyword string for pg_dump and pg_restore. The password is not in it.
    QString connInfo() const
    {
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
            .arg(m_params.server)
            .arg(m_params.port)
            .arg(m_params.database, m_params.user);
    }

private:
    // Opens a connection to the postgres database, because CREATE and DROP DATABASE cannot run
    // from inside the database they name. The unique connection name lets several of these
    // coexist. If the server cannot be reached, the process exits.
    void admin(const QString& sql)
    {
        ConnectParams p = m_params;
        p.database = QStringLiteral("postgres");
        Connection c(p, QStringLiteral("bench-admin-") + QUuid::createUuid().toString(QUuid::Id128));
        QString error;
        if (!c.open(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::exit(1);
        }
        c.execute(sql);
    }
    ConnectParams m_params;
};

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

void migrateAndPrint(const char* what, const MigrationEndpoint& from, const MigrationEndpoint& to,
                     qint64 rows)
{
    QElapsedTimer t;
    t.start();
    // If the migration fails, its report goes to standard error and the whole bench stops.
    const MigrationReport report = DatabaseMigration::run(from, to);
    const double s = seconds(t);
    if (!report.ok) {
        std::fprintf(stderr, "%s", qPrintable(report.text()));
        std::exit(1);
    }
    // The rate uses rows, the total of the four filled tables.
    std::printf("  %-36s %8.2f s   (%.0f rows/s)\n", what, s, double(rows) / s);
    qint64 copied = 0;
    for (const MigratedTable& table : report.tables) {
        copied += table.milliseconds;
        if (table.written >= 1000)
            std::printf("      %-20s %8lld rows %8.2f s\n", qPrintable(table.table), table.written,
                        double(table.milliseconds) / 1e3);
    }
    // "The rest" is the total time minus every table's copy time, small tables included. For
    // example, 12.5 s total with 10,300 ms of copying prints 2.20 s.
    std::printf("      %-20s %8.2f s (schema, counts, rules, commit)\n", "the rest",
                s - double(copied) / 1e3);
}

double runShell(const QString& script)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    // With pipefail, a failing pg_dump fails the script even if pg_restore exits 0. The time is
    // returned either way; standard error is printed only on failure.
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-o"), QStringLiteral("pipefail"), QStringLiteral("-c"), script});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "anchor failed: %s\n", p.readAllStandardError().constData());
    return seconds(t);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int loans =
        argc > 1 ? QString::fromLatin1(argv[1]).toInt() : bench::envInt("DEDIZO_BENCH_LOANS", 1000000);
    // DEDIZO_BENCH_PG is used if set, else DEDIZO_TEST_PG.
    QString server = bench::envText("DEDIZO_BENCH_PG", qEnvironmentVariable("DEDIZO_TEST_PG"));
    if (server.isEmpty()) {
        std::fprintf(stderr, "bench_migrate: DEDIZO_BENCH_PG names no PostgreSQL server\n");
        return 1;
    }
    bench::BenchDatabase file;
    QElapsedTimer t;
    t.start();
    fill(file.connection(), loans);
    const qint64 rows = file.connection()
                            .scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM Books_tab) + "
                                                   "(SELECT COUNT(*) FROM Copies_tab) + (SELECT COUNT(*) "
                                                   "FROM Readers_tab) + (SELECT COUNT(*) FROM LoanList_tab)"))
                            .toLongLong();
    // The titles and copies printed are computed as in fill.
    std::printf("migrate: %d titles, %d copies, %d loans (%lld rows), filled in %.1f s\n", loans * 3 / 10 / 3,
                loans * 3 / 10, loans, rows, seconds(t));
    file.connection().close();

    ConnectParams serverParams;
    serverParams.kind = DbKind::PostgreSql;
    // Parses "key=value;key=value". section(1) keeps any later '=' in the value, and unknown keys
    // are skipped. The database name is chosen by ServerDatabase.
    for (const QString& part : server.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString k = part.section(QLatin1Char('='), 0, 0).trimmed();
        const QString v = part.section(QLatin1Char('='), 1).trimmed();
        if (k == QLatin1String("host"))
            serverParams.server = v;
        else if (k == QLatin1String("port"))
            serverParams.port = v.toInt();
        else if (k == QLatin1String("user"))
            serverParams.user = v;
        else if (k == QLatin1String("password"))
            serverParams.password = v;
    }
    MigrationEndpoint source;
    source.params = file.params();
    // The server database is dropped when there goes out of scope at the end of main, after copy.
    ServerDatabase there(serverParams);
    migrateAndPrint("file → server (dedizo-cli migrate)", source, there.endpoint(), rows);

    QTemporaryDir dir;
    MigrationEndpoint back;
    back.params.kind = DbKind::File;
    back.params.database = dir.filePath(QStringLiteral("back.DB"));
    // The server data goes back into a new file, so both directions move the same rows.
    migrateAndPrint("server → file (dedizo-cli migrate)", there.endpoint(), back, rows);

    // A second empty server database receives the pg_restore anchor.
    ServerDatabase copy(serverParams);
    // --no-owner stops pg_restore from setting the dumped objects' owner on the new database.
    const double dump =
        runShell(QStringLiteral("pg_dump --format=custom '%1' | pg_restore --no-owner --dbname='%2'")
                     .arg(there.connInfo(), copy.connInfo()));
    std::printf("  %-36s %8.2f s   (anchor)\n", "pg_dump | pg_restore (server → server)", dump);
    // The sqlite3 anchor copies the original file database, not the one migrated back.
    const double backup = runShell(QStringLiteral("sqlite3 '%1' \".backup '%2'\"")
                                       .arg(file.params().database, dir.filePath(QStringLiteral("copy.DB"))));
    std::printf("  %-36s %8.2f s   (anchor)\n", "sqlite3 .backup (file → file)", backup);
    return 0;
}
