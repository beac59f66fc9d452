/*
 * Checks that takeOpenAtStart removes --open and the words it takes from the argument list,
 * returning the numeric key and the optional parameter.
 */
#include "app/Program.h"

#include <QtTest>

using namespace dedizo;

// "--open KEY [PARAM]" on the command line.
class TestOpenAtStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QStringList>("rest");
        const QString exe = QStringLiteral("dedizo");
        QTest::newRow("desk in loan mode")
            << QStringList{exe, "--open", "31", "Loan"} << 31 << "Loan" << QStringList{exe};
        QTest::newRow("no parameter") << QStringList{exe, "--open", "32"} << 32 << "" << QStringList{exe};
        // An option after the key is not taken as the parameter and stays in the list.
        QTest::newRow("option follows") << QStringList{exe, "--open", "31", "--data-dir", "/d"} << 31 << ""
                                        << QStringList{exe, "--data-dir", "/d"};
        // A key that is not a number gives 0, yet --open and both following words are still
        // removed.
        QTest::newRow("not a number")
            << QStringList{exe, "--open", "desk", "Loan"} << 0 << "" << QStringList{exe};
        QTest::newRow("absent") << QStringList{exe, "-debug"} << 0 << "" << QStringList{exe, "-debug"};
        QTest::newRow("key missing") << QStringList{exe, "--open"} << 0 << "" << QStringList{exe};
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(int, key);
        QFETCH(QString, parameter);
        QFETCH(QStringList, rest);
        const OpenAtStart open = takeOpenAtStart(args);
        QCOMPARE(open.key, key);
        QCOMPARE(open.parameter, parameter);
        // The list is changed in place, so the remaining arguments are compared too.
        QCOMPARE(args, rest);
    }
};

QTEST_GUILESS_MAIN(TestOpenAtStart)
#include "tst_openatstart.moc"
