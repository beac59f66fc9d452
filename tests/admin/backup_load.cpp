// Lends and returns copies at random, as a circulation desk in another
// process would, until the stop file appears; then prints
// "done <transactions> <failures>". Used by the backup tests to keep the
// database busy while backups are taken.
//
//   backup_load <stop-file> sqlite <database-file>
//   backup_load <stop-file> postgres <database> <host> <port> <user> [password]
#include "tests/admin/LoanLoad.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>

using namespace dedizo;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString stopFile = args.at(1);
    ConnectParams params;
    params.kind = args.at(2) == QLatin1String("postgres") ? DbKind::PostgreSql : DbKind::File;
    params.database = args.at(3);
    if (params.kind == DbKind::PostgreSql) {
        if (args.size() < 7)
            return 2;
        params.server = args.at(4);
        params.port = args.at(5).toInt();
        params.user = args.at(6);
        params.password = args.value(7);
    }
    Connection c(params, QStringLiteral("load"));
    QString error;
    if (!c.open(&error)) {
        std::fprintf(stderr, "backup_load: %s\n", qPrintable(error));
        return 1;
    }
    struct Copy
    {
        int copyId, bookId;
    };
    QList<Copy> copies;
    QSqlQuery q = c.select(QStringLiteral("SELECT CopyID, BookID FROM Copies_tab"));
    while (q.next())
        copies.append({q.value(0).toInt(), q.value(1).toInt()});
    q.finish();
    if (copies.isEmpty())
        return 1;
    std::printf("started\n");
    std::fflush(stdout);
    long done = 0, failed = 0;
    QRandomGenerator random(20240305);
    while (!QFileInfo::exists(stopFile)) {
        const Copy copy = copies.at(random.bounded(copies.size()));
        try {
            const QString state =
                c.scalar(
                     QStringLiteral("SELECT BookState FROM Copies_tab WHERE CopyID = %1").arg(copy.copyId))
                    .toString();
            if (state == QStringLiteral("借出"))
                test::giveBack(c, copy.copyId, copy.bookId);
            else
                test::lend(c, copy.copyId, copy.bookId);
            ++done;
            // Still hundreds of loans a second, far more than any desk; the
            // pause leaves readers the moments between commits they need.
            QThread::msleep(2);
        } catch (const std::exception& e) {
            ++failed;
            std::fprintf(stderr, "backup_load: %s\n", e.what());
        }
    }
    std::printf("done %ld %ld\n", done, failed);
    return 0;
}
