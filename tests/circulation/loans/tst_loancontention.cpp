/*
 * Starts several worker processes on one shared database, eight on PostgreSQL and two on the file
 * database, each making 500 attempts from its own seed. Afterwards it checks with SQL that copy
 * states, open loans and each title's LoanCount still agree, and that no reader exceeds the loan
 * or renewal limits. The pool is 20 readers and 10 titles of 5 copies each, with at most kLimit
 * open loans per reader.
 */
#include "tests/circulation/loans/LoanFixture.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

using namespace dedizo;

// Several desks on one database at once: separate processes each run 500
// mixed lends, returns and renewals on a small shared pool. Afterwards the
// copies, loans and titles must agree and no reader may be over the limit.
class TestLoanContention : public QObject
{
    Q_OBJECT

    static constexpr int kLimit = 3;

private Q_SLOTS:
    void desksDoNotLendOneCopyTwice()
    {
        test::TestDatabase db;
        Connection& c = db.connection();
        test::LoanFixture f(c);
        // kLimit bounds each reader's open loans; the 2 matches the renewal ceiling checked last
        // (ReLoanTimes > 2).
        const int cate = f.addCategory(QStringLiteral("学生"), kLimit, 30, 2, 10);
        for (int i = 0; i < 20; ++i)
            f.addReader(QStringLiteral("读者%1").arg(i), cate, QStringLiteral("R%1").arg(i));
        for (int t = 0; t < 10; ++t) {
            const int book = f.addTitle(QStringLiteral("书%1").arg(t));
            for (int k = 0; k < 5; ++k)
                f.addCopy(book, QStringLiteral("T%1-%2").arg(t).arg(k));
        }

        const bool pg = db.kind() == DbKind::PostgreSql;
        const int desks = pg ? 8 : 2;
        QList<QProcess*> workers;
        for (int i = 0; i < desks; ++i) {
            auto* w = new QProcess(this);
            // Each desk gets a different seed, 1000 + i. The file database is reached by its
            // database parameter alone, and the server also gets host, port, user and password
            // below.
            QStringList args{
                QStringLiteral("--kind"),     pg ? QStringLiteral("postgres") : QStringLiteral("file"),
                QStringLiteral("--database"), db.params().database,
                QStringLiteral("--seed"),     QString::number(1000 + i),
                QStringLiteral("--attempts"), QStringLiteral("500"),
                QStringLiteral("--name"),     QStringLiteral("desk%1").arg(i)};
            if (pg)
                args << QStringLiteral("--host") << db.params().server << QStringLiteral("--port")
                     << QString::number(db.params().port) << QStringLiteral("--user") << db.params().user
                     << QStringLiteral("--password") << db.params().password;
            // DEDIZO_CONTENTION_WORKER is a macro holding the worker executable's path.
            w->start(QStringLiteral(DEDIZO_CONTENTION_WORKER), args);
            QVERIFY(w->waitForStarted());
            workers.append(w);
        }
        int lends = 0;
        QStringList failures;
        for (QProcess* w : workers) {
            // Each worker gets up to 300000 ms. One that crashes or exits non-zero adds at most
            // 2000 characters of its stderr to failures.
            QVERIFY(w->waitForFinished(300000));
            const QString out = QString::fromUtf8(w->readAllStandardOutput());
            const QString err = QString::fromUtf8(w->readAllStandardError());
            qInfo().noquote() << out.trimmed();
            if (w->exitStatus() != QProcess::NormalExit || w->exitCode() != 0)
                failures << err.left(2000);
            // The second space-separated word of a worker's output is taken as its number of
            // lends; text that is not a number adds 0.
            lends += out.section(QLatin1Char(' '), 1, 1).toInt();
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // At least one lend must have happened, or the checks below would pass on an untouched
        // pool.
        QVERIFY(lends > 0);

        // Each check counts the rows that break a rule, so 0 is the passing value.
        auto count = [&](const QString& sql) { return c.scalar(sql).toInt(); };
        // No copy has two open loans.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM (SELECT CopyID FROM LoanList_tab WHERE IsReturn = 0 "
                                 "GROUP BY CopyID HAVING COUNT(*) > 1) AS T")),
            0);
        // Every lent copy has exactly one open loan, every lendable copy none.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM Copies_tab WHERE BookState = '借出' AND (SELECT COUNT(*) "
                     "FROM LoanList_tab L WHERE L.IsReturn = 0 AND L.CopyID = Copies_tab.CopyID) <> 1")),
                 0);
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM Copies_tab WHERE BookState = '可借' AND (SELECT COUNT(*) "
                     "FROM LoanList_tab L WHERE L.IsReturn = 0 AND L.CopyID = Copies_tab.CopyID) <> 0")),
                 0);
        // 借出 and 可借 are the only copy states the workers may leave behind.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState NOT IN ('借出', '可借')")),
            0);
        // Every title's LoanCount is its number of open loans.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Books_tab WHERE LoanCount <> (SELECT COUNT(*) FROM "
                                 "LoanList_tab L WHERE L.IsReturn = 0 AND L.BookID = Books_tab.BookID)")),
            0);
        // No reader over the limit.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM (SELECT ReaderID FROM LoanList_tab WHERE IsReturn = 0 "
                                 "GROUP BY ReaderID HAVING COUNT(*) > %1) AS T")
                      .arg(kLimit)),
            0);
        // No renewal past the category's limit.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE ReLoanTimes > 2")), 0);
    }
};

QTEST_GUILESS_MAIN(TestLoanContention)
#include "tst_loancontention.moc"
