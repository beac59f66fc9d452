// One desk hammering a shared database: random lends, returns and renewals.
// Started several times at once by the contention test; prints its tallies
// and exits non-zero when a statement failed.
#include "circulation/loans/LoanService.h"
#include "core/Connection.h"
#include "core/DatabaseError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <cstdio>

using namespace dedizo;

namespace {

// Collects the first column of each row as ints, in the order the database returns them; an empty
// result gives an empty list.
QList<int> ids(Connection& c, const QString& sql)
{
    QList<int> out;
    QSqlQuery q = c.select(sql);
    while (q.next())
        out.append(q.value(0).toInt());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    // Every option takes a value. An option that is not given yields an empty string, so port,
    // seed and attempts then become 0.
    for (const char* o : {"kind", "database", "host", "port", "user", "password", "seed", "attempts", "name"})
        p.addOption(QCommandLineOption(QLatin1String(o), QString(), QStringLiteral("v")));
    p.process(app);

    ConnectParams params;
    // Any kind other than "postgres", including none, selects the file database.
    params.kind =
        p.value(QStringLiteral("kind")) == QLatin1String("postgres") ? DbKind::PostgreSql : DbKind::File;
    params.database = p.value(QStringLiteral("database"));
    params.server = p.value(QStringLiteral("host"));
    params.port = p.value(QStringLiteral("port")).toInt();
    params.user = p.value(QStringLiteral("user"));
    params.password = p.value(QStringLiteral("password"));
    Connection conn(params, QStringLiteral("worker"));
    QString error;
    if (!conn.open(&error)) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(error));
        // Exit code 2 marks a failed connection, apart from 1 for failed statements.
        return 2;
    }
    LoanService service(conn);
    service.setOperatorCode(p.value(QStringLiteral("name")));
    // Both lists are read once before the loop, and the random picks index into them, so both
    // tables need rows.
    const QList<int> copies = ids(conn, QStringLiteral("SELECT CopyID FROM Copies_tab"));
    const QList<int> readers = ids(conn, QStringLiteral("SELECT ReaderID FROM Readers_tab"));
    QRandomGenerator rng(p.value(QStringLiteral("seed")).toUInt());
    const int attempts = p.value(QStringLiteral("attempts")).toInt();
    int tally[7] = {};
    int failures = 0;
    for (int i = 0; i < attempts; ++i) {
        const int copy = copies.at(rng.bounded(int(copies.size())));
        QElapsedTimer clock;
        clock.start();
        try {
            LoanResult r;
            // Rolls 0 to 49 lend to a random reader. Rolls 50 to 84 return the copy and 85 to 99
            // renew it, both only for its current borrower. A roll of 70 therefore returns the
            // copy.
            const int dice = rng.bounded(100);
            if (dice < 50) {
                r = service.lend(copy, readers.at(rng.bounded(int(readers.size()))));
            } else {
                const int borrower = service.findBorrower(copy);
                // A copy that is not on loan skips the attempt, and the attempt is not tallied.
                if (borrower == 0)
                    continue;
                r = dice < 85 ? service.giveBack(copy, borrower) : service.renew(copy, borrower);
            }
            ++tally[r.outcome];
        } catch (const DatabaseError& e) {
            ++failures;
            std::fprintf(stderr, "database error after %lld ms: %s [%s]\n", clock.elapsed(),
                         qPrintable(e.message()), qPrintable(e.sql()));
        }
    }
    std::printf("done %d notLendable %d limit %d notBorrowed %d renewLimit %d failures %d\n", tally[0],
                tally[1], tally[2], tally[3], tally[4], failures);
    return failures == 0 ? 0 : 1;
}
