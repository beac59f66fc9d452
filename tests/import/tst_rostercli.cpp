/*
 * Runs the dedizo-cli binary against a fresh file database for each test and checks the readers
 * roster command. init builds the database through the CLI and seeds one category and two readers.
 * Each test then runs the roster with a fixed key and column map, and reads the results back
 * through a connection of its own. previewThenApply checks a preview, an apply and a repeat
 * preview in that order; chosenClasses checks the class filter; a data table of malformed calls
 * must each fail with a given exit code and message and leave the seeded readers untouched.
 */
#include "core/Connection.h"
#include "tests/support/CliRunner.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

namespace {

QString dataFile(const QString& name)
{
    // The macro and the literal are adjacent string literals joined at compile time, so
    // DEDIZO_TEST_DATA_DIR must expand to a string literal.
    return QStringLiteral(DEDIZO_TEST_DATA_DIR "/import/") + name;
}

// Maps spreadsheet columns A to G to reader fields; roster() passes it as the --map value, and
// wrongCalls_data replaces that value by index to try bad maps.
const QString kRosterMap =
    QStringLiteral("A=ReaderCode,B=ReaderName,C=性别,D=DeptName,E=ReaderCateName,F=CardID,G=BirthDate");

} // namespace

// dedizo-cli readers roster on a file database, as a school's script runs it each September.
class TestRosterCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Cli> m_cli;

    int cli(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
    {
        // Returns the CLI's exit code; out and err, when given, receive what it printed.
        return m_cli->exitCode(args, out, err);
    }
    // Opens a new connection on each call, after the CLI has run, so every read sees what the
    // separate CLI process wrote.
    std::unique_ptr<Connection> open() { return m_cli->openFileDatabase(); }
    QString value(const QString& sql) { return open()->scalar(sql).toString(); }
    static QStringList roster(const QString& mode,
                              const QString& file = dataFile(QStringLiteral("roster.xlsx")))
    {
        // The order matters: wrongCalls_data edits entries by index (3 is the --key value, 5 the
        // --map value), and the tests insert extra options at index 2, right after the subcommand.
        return {QStringLiteral("readers"),
                QStringLiteral("roster"),
                QStringLiteral("--key"),
                QStringLiteral("ReaderCode"),
                QStringLiteral("--map"),
                kRosterMap,
                QStringLiteral("--skip-first-row"),
                mode,
                file};
    }

private slots:
    void init()
    {
        // A new Cli for each test, released in cleanup, so each test starts again from init-db.
        m_cli = std::make_unique<test::Cli>(QStringLiteral(DEDIZO_CLI));
        QCOMPARE(cli({QStringLiteral("init-db")}), 0);
        auto c = open();
        // Only this category exists, and previewThenApply expects a row whose category is missing
        // from the system to be reported as an error rather than written.
        c->execute(QStringLiteral("INSERT INTO ReaderCate_tab (ReaderCateName) VALUES ('学生')"));
        const int pupils =
            c->scalar(QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = '学生'"))
                .toInt();
        // S001 is the reader the roster moves to another class; S009 is absent from the roster, so
        // it is reported as not in the roster. Both start in 初一(1)班, which wrongCalls checks is
        // never changed.
        for (const auto& [code, name, card] :
             {std::tuple{"S001", "张三", "C001"}, std::tuple{"S009", "吴十", "C009"}})
            c->execute(
                QStringLiteral("INSERT INTO Readers_tab (ReaderCode, ReaderName, DeptName, CardID, Sex, "
                               "ReaderCateID, BirthDate) VALUES (?, ?, ?, ?, 1, ?, '2011-03-05')"),
                {QString::fromUtf8(code), QString::fromUtf8(name), QStringLiteral("初一(1)班"),
                 QString::fromUtf8(card), pupils});
    }
    void cleanup() { m_cli.reset(); }

    // Preview writes nothing; apply writes; a second preview finds nothing new.
    void previewThenApply()
    {
        QString out, err;
        // A preview must exit 0 and print the four counts first, then one line for each row it
        // reports.
        QCOMPARE(cli(roster(QStringLiteral("--preview")), &out, &err), 0);
        const QStringList lines = out.split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(0, 4), (QStringList{QStringLiteral("新增：4"), QStringLiteral("更新：1"),
                                               QStringLiteral("不在名册：1"), QStringLiteral("错误：3")}));
        QVERIFY2(lines.contains(
                     QStringLiteral("第 2 行 更新：S001 张三 初二(1)班：所在部门 初一(1)班 → 初二(1)班")),
                 qPrintable(out));
        QVERIFY(lines.contains(QStringLiteral("第 3 行 新增：S002 李四 初一(1)班")));
        QVERIFY(lines.contains(QStringLiteral("不在名册：S009 吴十 初一(1)班")));
        QVERIFY(lines.contains(
            QStringLiteral("第 7 行 错误：S005 钱七 初一(1)班：无效的读者类别，系统中不存在。")));
        // Still the two seeded readers, so the preview wrote nothing.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), QStringLiteral("2"));

        QCOMPARE(cli(roster(QStringLiteral("--apply")), &out, &err), 0);
        QVERIFY2(out.startsWith(QStringLiteral("新增：4\n更新：1\n")), qPrintable(out + err));
        // 2 seeded readers plus 4 new make 6; S009 is only reported, not removed, and the 3 error
        // rows are not written.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), QStringLiteral("6"));
        QCOMPARE(value(QStringLiteral("SELECT DeptName FROM Readers_tab WHERE ReaderCode = 'S001'")),
                 QStringLiteral("初二(1)班"));
        // Apply fills in the new reader's input code; for 李四 the test expects LS.
        QCOMPARE(value(QStringLiteral("SELECT ReaderInputCode FROM Readers_tab WHERE ReaderCode = 'S002'")),
                 QStringLiteral("LS"));

        // The roster in CSV form, previewed after apply, must find no new rows and no updates.
        QCOMPARE(cli(roster(QStringLiteral("--preview"), dataFile(QStringLiteral("roster.csv"))), &out, &err),
                 0);
        QVERIFY2(out.startsWith(QStringLiteral("新增：0\n更新：0\n")), qPrintable(out));
    }

    // --classes names the classes to check instead of the roster's own: 吴十 of 初一(1)班 is not asked for.
    void chosenClasses()
    {
        QString out;
        QStringList args = roster(QStringLiteral("--preview"));
        // Inserted after the subcommand. Neither chosen class is 初一(1)班, so S009 is not counted as
        // missing.
        args.insert(2, QStringLiteral("--classes"));
        args.insert(3, QStringLiteral("初三(1)班,初二(1)班"));
        QCOMPARE(cli(args, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("不在名册：0\n")), qPrintable(out));
    }

    // Wrong calls say why, exit with 2 (arguments) or 1 (file), and write nothing.
    void wrongCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString file = dataFile(QStringLiteral("roster.xlsx"));
        QTest::newRow("no subcommand")
            << QStringList{QStringLiteral("readers")} << 2 << QStringLiteral("subcommands:");
        QTest::newRow("unknown subcommand") << QStringList{QStringLiteral("readers"), QStringLiteral("grow")}
                                            << 2 << QStringLiteral("unknown subcommand 'grow'");
        // Both modes given at once.
        QStringList both = roster(QStringLiteral("--preview"));
        both.insert(2, QStringLiteral("--apply"));
        QTest::newRow("preview and apply")
            << both << 2 << QStringLiteral("give one of --preview and --apply");
        QStringList badKey = roster(QStringLiteral("--apply"));
        // Index 3 is the value after --key.
        badKey[3] = QStringLiteral("Name");
        QTest::newRow("unknown key") << badKey << 2
                                     << QStringLiteral("--key ReaderCode|CardID|IDCard is required");
        QStringList badField = roster(QStringLiteral("--apply"));
        // Index 5 is the value after --map.
        badField[5] = QStringLiteral("A=ReaderCode,B=Nickname");
        QTest::newRow("unknown field") << badField << 2 << QStringLiteral("no reader field 'Nickname'");
        QStringList noName = roster(QStringLiteral("--apply"));
        // A map without a name column.
        noName[5] = QStringLiteral("A=ReaderCode");
        QTest::newRow("no name column") << noName << 2 << QStringLiteral("请指定读者姓名列。");
        QTest::newRow("missing file")
            << roster(QStringLiteral("--apply"), file + QStringLiteral(".nothere.xlsx")) << 1
            << QStringLiteral("readers roster:");
        // A data file of another kind must be refused with exit 1 as neither a spreadsheet nor a
        // text file.
        QTest::newRow("not a roster")
            << roster(QStringLiteral("--apply"), dataFile(QStringLiteral("cnmarc-holdings.iso"))) << 1
            << QStringLiteral("not a spreadsheet or text file");
    }
    void wrongCalls()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QString out, err;
        // Each refusal must leave the rows as init left them: still two readers, with S001 still
        // in 初一(1)班.
        QCOMPARE(cli(args, &out, &err), status);
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), QStringLiteral("2"));
        QCOMPARE(value(QStringLiteral("SELECT DeptName FROM Readers_tab WHERE ReaderCode = 'S001'")),
                 QStringLiteral("初一(1)班"));
    }
};

QTEST_GUILESS_MAIN(TestRosterCli)
#include "tst_rostercli.moc"
