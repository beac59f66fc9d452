/*
 * Tests roster import against a live test database, one fresh admin session per test function.
 * init seeds two reader categories and seven readers, among them two that share one student
 * number. Each test builds a RosterImport, either through roster() or by hand, then calls check,
 * preview or apply on a table read from a data file or built inline, and reads Readers_tab back to
 * see what was written. Preview must leave the table as it was, while apply writes new and changed
 * rows and, when a statement throws, keeps none of them. The last test sets and clears card expiry
 * dates for a group of readers.
 */
#include "core/Connection.h"
#include "core/DatabaseError.h"
#include "import/ImportSource.h"
#include "import/RosterImport.h"
#include "readers/records/CardExpiry.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSession.h"

#include <QtTest>

using namespace dedizo;

namespace {

// DEDIZO_TEST_DATA_DIR is a string literal joined to "/import/" by the preprocessor, so the data
// folder is fixed when the test is built.
QString dataFile(const QString& name)
{
    return QStringLiteral(DEDIZO_TEST_DATA_DIR "/import/") + name;
}

// roster.csv / roster.xlsx: 学号, 姓名, 性别, 班级, 读者类别, 证卡编码, 出生日期 under a title row.
const QStringList kRosterFields{
    QStringLiteral("ReaderCode"), QStringLiteral("ReaderName"),     QStringLiteral("Sex"),
    QStringLiteral("DeptName"),   QStringLiteral("ReaderCateName"), QStringLiteral("CardID"),
    QStringLiteral("BirthDate")};

// Chooses a reader type by file name, opens the file and reads its first table.
// TableNames().value(0) gives an empty name when there are no tables. Any failure stops the whole
// run through qFatal, so a missing data file shows up as a fatal message rather than as a wrong
// count further on.
ImportTable readRoster(const QString& name)
{
    ImportTable table;
    const std::unique_ptr<ImportSource> source = ImportSource::ForFile(dataFile(name));
    if (!source || !source->Open(dataFile(name)) || !source->ReadTable(source->TableNames().value(0), &table))
        qFatal("cannot read %s", qPrintable(name));
    return table;
}

} // namespace

// A school's roster laid over the readers by a key, on the kind under test.
class TestRosterDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // m_pupils and m_teachers hold the category IDs that init looks up by name; init runs again
    // before every test.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    int m_pupils = 0;
    int m_teachers = 0;

    // Valid only between init and cleanup, because startAdminSession fills m_db.
    Connection& c() { return m_db->connection(); }
    // count serves both for COUNT(*) and for reading single IDs, since scalar's value is simply
    // converted to int.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }
    QString text(const QString& sql) { return c().scalar(sql).toString(); }
    // Every seeded reader gets input code "X" and an identity number made of "1101011990010100"
    // plus the code's last two characters. For S001 that gives 110101199001010001, the value the
    // identity-number key case looks up. The value returned is MAX(ReaderID) read after the
    // insert.
    int addReader(const QString& code, const QString& name, const QString& dept, int cate,
                  const QString& card, bool male = true)
    {
        c().execute(
            QStringLiteral("INSERT INTO Readers_tab (ReaderCode, ReaderName, ReaderInputCode, DeptName, "
                           "ReaderCateID, CardID, Sex, IDCard) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {code, name, QStringLiteral("X"), dept, cate, card, male ? 1 : 0,
             QString(QStringLiteral("1101011990010100") + code.right(2))});
        return count(QStringLiteral("SELECT MAX(ReaderID) FROM Readers_tab"));
    }
    // Uses the seven-field mapping of the sample files and skips their title row, so the first
    // data row is reported as row 2. The key defaults to the student number.
    RosterImport roster(RosterKey key = RosterKey::ReaderCode)
    {
        RosterImport r(c());
        r.setKey(key);
        r.setFieldOfColumn(kRosterFields);
        r.setSkipFirstRow(true);
        return r;
    }
    // Keeps the order of o.lines, so the list comparisons below also check the order in which the
    // outcome reports lines.
    static QStringList linesOf(const RosterOutcome& o, RosterLine::Kind kind)
    {
        QStringList out;
        for (const RosterLine& line : o.lines)
            if (line.kind == kind)
                out << line.text();
        return out;
    }

private slots:
    // Fixture: S001 in 初一(1)班 with a birth date, S002 female with no identity number, S009 and
    // S010 left out of the roster files, teacher T100 holding card C100, and S007 stored twice.
    void init()
    {
        test::startAdminSession(m_db, m_prompts);
        c().execute(QStringLiteral(
            "INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount) VALUES ('学生', 3)"));
        c().execute(QStringLiteral(
            "INSERT INTO ReaderCate_tab (ReaderCateName, LimitBooksCount) VALUES ('教师', 9)"));
        m_pupils =
            count(QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = '学生'"));
        m_teachers =
            count(QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = '教师'"));
        addReader(QStringLiteral("S001"), QStringLiteral("张三"), QStringLiteral("初一(1)班"), m_pupils,
                  QStringLiteral("C001"));
        addReader(QStringLiteral("S002"), QStringLiteral("李四"), QStringLiteral("初一(1)班"), m_pupils,
                  QStringLiteral("C002"), false);
        // Clears S002's identity number so applyInsertsAndUpdates can show that an empty roster
        // cell leaves a NULL as it was.
        c().execute(QStringLiteral("UPDATE Readers_tab SET IDCard = NULL WHERE ReaderCode = 'S002'"));
        addReader(QStringLiteral("S009"), QStringLiteral("吴十"), QStringLiteral("初一(1)班"), m_pupils,
                  QStringLiteral("C009"));
        addReader(QStringLiteral("S010"), QStringLiteral("郑十一"), QStringLiteral("初二(1)班"), m_pupils,
                  QStringLiteral("C010"));
        addReader(QStringLiteral("T100"), QStringLiteral("老师"), QStringLiteral("教务处"), m_teachers,
                  QStringLiteral("C100"));
        // Two readers with one student number (written by an older program).
        addReader(QStringLiteral("S007"), QStringLiteral("周九"), QStringLiteral("初一(1)班"), m_pupils,
                  QStringLiteral("C071"));
        // This second S007 row is the one that makes the roster's S007 row fail with the "2 位读者"
        // message.
        addReader(QStringLiteral("S007"), QStringLiteral("周九"), QStringLiteral("初一(1)班"), m_pupils,
                  QStringLiteral("C072"));
        // Writes the date through the dialect so the column holds the form this database kind
        // expects.
        c().execute(QStringLiteral("UPDATE Readers_tab SET BirthDate = ? WHERE ReaderCode = 'S001'"),
                    {c().dialect().dateValue(QDate(2011, 3, 5))});
    }
    // Ends the session that init started, which gives the next test a clean database.
    void cleanup() { test::endSession(m_db, m_prompts); }

    // The roster as LibreOffice wrote it (.xlsx, .xls) and as a CSV file: the same preview.
    void previewListsNewChangedMissingAndRefusedRows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << QStringLiteral("roster.xlsx");
        QTest::newRow("xls") << QStringLiteral("roster.xls");
        QTest::newRow("csv") << QStringLiteral("roster.csv");
    }
    // Three file formats must give the same outcome. The errors cover a key repeated inside the
    // roster (both rows are reported), an unknown category, a card already held by another reader,
    // and a key that matches two readers. The last check shows that preview writes nothing.
    void previewListsNewChangedMissingAndRefusedRows()
    {
        QFETCH(QString, file);
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab"));
        RosterImport r = roster();
        // check() returns an empty string when the column assignment can run.
        QCOMPARE(r.check(), QString());
        const RosterOutcome o = r.preview(readRoster(file));
        QCOMPARE(o.summary(), (QStringList{QStringLiteral("新增：1"), QStringLiteral("更新：1"),
                                           QStringLiteral("不在名册：2"), QStringLiteral("错误：5")}));
        QCOMPARE(linesOf(o, RosterLine::New),
                 QStringList{QStringLiteral("第 4 行 新增：S003 王五 初一(1)班")});
        QCOMPARE(
            linesOf(o, RosterLine::Changed),
            QStringList{QStringLiteral("第 2 行 更新：S001 张三 初二(1)班：所在部门 初一(1)班 → 初二(1)班")});
        QCOMPARE(o.count(RosterLine::Unchanged), 1);
        // Of the classes the roster names, the readers it does not.
        QCOMPARE(linesOf(o, RosterLine::Missing),
                 (QStringList{QStringLiteral("不在名册：S009 吴十 初一(1)班"),
                              QStringLiteral("不在名册：S010 郑十一 初二(1)班")}));
        QCOMPARE(
            linesOf(o, RosterLine::Error),
            (QStringList{
                QStringLiteral("第 5 行 错误：S004 赵六 初一(1)班：读者编码“S004”在名册中出现 2 次（第 5 "
                               "行、第 6 行）。"),
                QStringLiteral("第 6 行 错误：S004 赵六六 初一(1)班：读者编码“S004”在名册中出现 2 次（第 5 "
                               "行、第 6 行）。"),
                QStringLiteral("第 7 行 错误：S005 钱七 初一(1)班：无效的读者类别，系统中不存在。"),
                QStringLiteral("第 9 行 错误：S006 孙八 初一(1)班：证卡编码“C100”已是读者“老师”的。"),
                QStringLiteral("第 10 行 错误：S007 周九 初一(1)班：读者编码“S007”对应 2 位读者。")}));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), before);
    }

    // Chosen classes replace the roster's own: readers of other classes are not listed.
    void missingReadersOfTheChosenClasses()
    {
        // With classes set, the missing list comes from 初二(1)班 and 教务处 only, so S009 of 初一(1)班
        // drops out and T100 appears.
        RosterImport r = roster();
        r.setClasses({QStringLiteral("初二(1)班"), QStringLiteral("教务处")});
        const RosterOutcome o = r.preview(readRoster(QStringLiteral("roster.csv")));
        QCOMPARE(linesOf(o, RosterLine::Missing),
                 (QStringList{QStringLiteral("不在名册：S010 郑十一 初二(1)班"),
                              QStringLiteral("不在名册：T100 老师 教务处")}));
    }

    // Apply writes the new and changed pupils in one go: the new one with its
    // input code, category, sex, birth date and stamp; refused rows not at all.
    // A second preview finds nothing left to do.
    void applyInsertsAndUpdates()
    {
        // Only S003 is inserted; the refused rows S004 to S006 add nothing, so the count rises by
        // exactly one.
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab"));
        RosterImport r = roster();
        const RosterOutcome o = r.apply(readRoster(QStringLiteral("roster.xlsx")));
        QVERIFY(o.applied);
        QCOMPARE(o.count(RosterLine::New), 1);
        QCOMPARE(o.count(RosterLine::Changed), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), before + 1);
        // The input code "WW" is worked out from the name 王五 by the import, unlike the fixed "X"
        // that addReader stores.
        QCOMPARE(text(QStringLiteral("SELECT ReaderInputCode FROM Readers_tab WHERE ReaderCode = 'S003'")),
                 QStringLiteral("WW"));
        QCOMPARE(count(QStringLiteral("SELECT ReaderCateID FROM Readers_tab WHERE ReaderCode = 'S003'")),
                 m_pupils);
        // 1 is the value addReader stores for male, so S003's sex cell was read as male.
        QCOMPARE(count(QStringLiteral("SELECT Sex FROM Readers_tab WHERE ReaderCode = 'S003'")), 1);
        QCOMPARE(text(QStringLiteral("SELECT CardID FROM Readers_tab WHERE ReaderCode = 'S003'")),
                 QStringLiteral("C003"));
        QCOMPARE(c().scalar(QStringLiteral("SELECT BirthDate FROM Readers_tab WHERE ReaderCode = 'S003'"))
                     .toDate(),
                 QDate(2012, 9, 1));
        // Operator comes from the admin session started in init.
        QCOMPARE(text(QStringLiteral("SELECT Operator FROM Readers_tab WHERE ReaderCode = 'S003'")),
                 QStringLiteral("Admin"));
        QVERIFY(c().scalar(QStringLiteral("SELECT RegDate FROM Readers_tab WHERE ReaderCode = 'S003'"))
                    .isValid());
        QCOMPARE(text(QStringLiteral("SELECT DeptName FROM Readers_tab WHERE ReaderCode = 'S001'")),
                 QStringLiteral("初二(1)班"));
        // An empty cell changed nothing: 李四's identity number stays empty, S001's stays.
        QVERIFY(
            c().scalar(QStringLiteral("SELECT IDCard FROM Readers_tab WHERE ReaderCode = 'S002'")).isNull());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE ReaderCode IN ('S004', 'S005', "
                                      "'S006')")),
                 0);
        // The readers missing from the roster stay.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE ReaderCode IN ('S009', 'S010')")),
            2);

        // After apply, S001 matches the roster as well, and S003 now exists, so three rows are
        // unchanged and nothing is left to add or change.
        const RosterOutcome again = roster().preview(readRoster(QStringLiteral("roster.xlsx")));
        QCOMPARE(again.count(RosterLine::New), 0);
        QCOMPARE(again.count(RosterLine::Changed), 0);
        QCOMPARE(again.count(RosterLine::Unchanged), 3);
    }

    // A name that changes brings a new input code; a category by name, a sex and a date change too.
    void changedFieldsAreListedOldToNew()
    {
        // The key is written "s002" yet matches S002, so the lookup ignores case; the detail line
        // shows the roster's own spelling. No setKey call is made here, and the row still matches
        // by student number. No title row is skipped, so this row is numbered 1.
        ImportTable t;
        t.columns = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                     QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")};
        // The empty DeptName and CardID cells leave those fields alone, which is why the detail
        // lists only name, category, sex and birth date.
        t.rows = {{QStringLiteral("s002"), QStringLiteral("李思"), QStringLiteral("男"), QString(),
                   QStringLiteral("教师"), QString(), QStringLiteral("2011.4.1")}};
        RosterImport r(c());
        r.setFieldOfColumn(kRosterFields);
        const RosterOutcome o = r.apply(t);
        // A birth date given as "2011.4.1" is shown as 2011-04-01. S002 had no birth date before,
        // so the old value shows as （空）.
        QCOMPARE(o.details().value(0), QStringLiteral("第 1 行 更新：s002 李思 初一(1)班：读者姓名 李四 → "
                                                      "李思；读者类别 学生 → 教师；性别 女 → 男；"
                                                      "出生日期 （空） → 2011-04-01"));
        QCOMPARE(text(QStringLiteral("SELECT ReaderInputCode FROM Readers_tab WHERE ReaderCode = 'S002'")),
                 QStringLiteral("LS"));
        QCOMPARE(count(QStringLiteral("SELECT ReaderCateID FROM Readers_tab WHERE ReaderCode = 'S002'")),
                 m_teachers);
    }

    // Each key finds the reader by its own column.
    void keyChoosesTheColumn_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("student number") << int(RosterKey::ReaderCode) << QStringLiteral("S001");
        QTest::newRow("card") << int(RosterKey::CardID) << QStringLiteral("c001");
        QTest::newRow("identity number") << int(RosterKey::IDCard) << QStringLiteral("110101199001010001");
    }
    // Each table has three columns: the key's own field from rosterKeyField, the name, and the
    // department. "c001" matches card C001, so card matching ignores case too.
    void keyChoosesTheColumn()
    {
        QFETCH(int, key);
        QFETCH(QString, value);
        ImportTable t;
        t.columns = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        t.rows = {{value, QStringLiteral("张三"), QStringLiteral("初三(1)班")}};
        RosterImport r(c());
        r.setKey(RosterKey(key));
        r.setFieldOfColumn(
            {rosterKeyField(RosterKey(key)), QStringLiteral("ReaderName"), QStringLiteral("DeptName")});
        const RosterOutcome o = r.preview(t);
        QCOMPARE(o.count(RosterLine::Changed), 1);
        // The name cell equals the stored name, so the department is the only change and it comes
        // first.
        QCOMPARE(o.lines.first().changes.first().after, QStringLiteral("初三(1)班"));
    }

    // What cannot run says why and writes nothing.
    void badAssignmentIsRefused_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        QTest::newRow("no key") << QStringList{QStringLiteral("ReaderName")}
                                << QStringLiteral("请指定读者编码列。");
        QTest::newRow("no name") << QStringList{QStringLiteral("ReaderCode")}
                                 << QStringLiteral("请指定读者姓名列。");
        QTest::newRow("twice") << QStringList{QStringLiteral("ReaderCode"), QStringLiteral("ReaderName"),
                                              QStringLiteral("ReaderName")}
                               << QStringLiteral("“读者姓名”指定给了多个列。");
        QTest::newRow("unknown") << QStringList{QStringLiteral("ReaderCode"), QStringLiteral("ReaderName"),
                                                QStringLiteral("ReaderPwd")}
                                 << QStringLiteral("读者信息中没有“ReaderPwd”这一项。");
    }
    // The message shows that check tests, in turn, that a key column exists, that a name column
    // exists, that no field is assigned twice, and that every field is known.
    void badAssignmentIsRefused()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        RosterImport r(c());
        r.setFieldOfColumn(fields);
        QCOMPARE(r.check(), message);
    }

    // A row the roster cannot take says why and is not written; the rows beside it are.
    void rowRefusals_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("message");
        const QString pupil = QStringLiteral("学生");
        QTest::newRow("empty key") << QStringList{QString(), QStringLiteral("甲"), QString(), QString(),
                                                  pupil}
                                   << QStringLiteral("读者编码为空。");
        QTest::newRow("key too long")
            << QStringList{QString(21, QLatin1Char('S')), QStringLiteral("甲"), QString(), QString(), pupil}
            << QStringLiteral("读者编码最多 20 个字符（输入了 21 个）。");
        QTest::newRow("no such day") << QStringList{QStringLiteral("S100"),
                                                    QStringLiteral("甲"),
                                                    QString(),
                                                    QString(),
                                                    pupil,
                                                    QString(),
                                                    QStringLiteral("2011/02/30")}
                                     << QStringLiteral("出生日期：“2011/02/30”不是有效的日期。");
        QTest::newRow("unknown sex") << QStringList{QStringLiteral("S100"), QStringLiteral("甲"),
                                                    QStringLiteral("未知"), QString(), pupil}
                                     << QStringLiteral("性别：“未知”不是有效的逻辑值。");
        QTest::newRow("new without category") << QStringList{QStringLiteral("S100"), QStringLiteral("甲")}
                                              << QStringLiteral("新读者缺少读者类别。");
        QTest::newRow("new without name")
            << QStringList{QStringLiteral("S100"), QString(), QString(), QString(), pupil}
            << QStringLiteral("新读者缺少读者姓名。");
    }
    // The second row, S200, is a valid new pupil. It must be inserted even when the first row is
    // refused, so the count rises by one in every case.
    void rowRefusals()
    {
        QFETCH(QStringList, row);
        QFETCH(QString, message);
        ImportTable t;
        t.columns = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                     QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")};
        // Rows shorter than the seven mapped columns, such as the two-cell "new without category"
        // row, are accepted, and their missing cells act as empty.
        t.rows = {
            row,
            {QStringLiteral("S200"), QStringLiteral("乙"), QString(), QString(), QStringLiteral("学生")}};
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab"));
        RosterImport r(c());
        r.setFieldOfColumn(kRosterFields);
        const RosterOutcome o = r.apply(t);
        QCOMPARE(o.lines.first().kind, RosterLine::Error);
        QCOMPARE(o.lines.first().messages, QStringList{message});
        QCOMPARE(o.lines.at(1).kind, RosterLine::New);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), before + 1);
    }

    // A database refusal half-way through undoes the whole application.
    void failureHalfWayWritesNothing()
    {
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab"));
        // The observer sees each statement before it runs and throws on any insert into
        // Readers_tab, so the failure comes from inside apply.
        c().setStatementObserver([](const QString& sql) {
            if (sql.startsWith(QLatin1String("INSERT INTO Readers_tab")))
                throw DatabaseError(QStringLiteral("磁盘已满"));
        });
        RosterImport r = roster();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, r.apply(readRoster(QStringLiteral("roster.csv"))));
        // Removes the observer before the checks and before cleanup, which would otherwise hit it
        // as well.
        c().setStatementObserver({});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), before);
        // S001 keeps its old department, so an update made in the same apply is rolled back
        // together with the failed insert.
        QCOMPARE(text(QStringLiteral("SELECT DeptName FROM Readers_tab WHERE ReaderCode = 'S001'")),
                 QStringLiteral("初一(1)班"));
    }

    // The expiry date given to a whole intake, and cleared again.
    void cardExpiryForASetOfReaders()
    {
        // Looks up the two readers' IDs by code instead of using addReader's return value.
        QList<int> intake;
        for (const char* code : {"S001", "S002"})
            intake << count(QStringLiteral("SELECT ReaderID FROM Readers_tab WHERE ReaderCode = '%1'")
                                .arg(QLatin1String(code)));
        c().execute(QStringLiteral("UPDATE ReaderCate_tab SET ExpiryDate = ? WHERE ReaderCateID = ?"),
                    {c().dialect().dateValue(QDate(2025, 8, 31)), m_pupils});
        // Neither reader has its own expiry date, so the date comes from the pupils' category.
        QCOMPARE(readerCardExpiry(c(), intake.first()), QDate(2025, 8, 31));
        QCOMPARE(setReaderCardExpiry(c(), intake, QDate(2027, 8, 31)), 2);
        QCOMPARE(readerCardExpiry(c(), intake.first()), QDate(2027, 8, 31));
        QCOMPARE(readerCardExpiry(c(), intake.last()), QDate(2027, 8, 31));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE ExpiryDate IS NOT NULL")), 2);
        // Passing an invalid QDate clears both readers' dates, and the category's 2025-08-31
        // applies again.
        QCOMPARE(setReaderCardExpiry(c(), intake, QDate()), 2);
        QCOMPARE(readerCardExpiry(c(), intake.first()), QDate(2025, 8, 31));
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRosterDb)
#include "tst_roster_db.moc"
