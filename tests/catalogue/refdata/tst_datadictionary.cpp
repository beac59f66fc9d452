/*
 * Tests the data dictionary functions: exact category lookup, the table.column targets behind each
 * category, the value lists offered to the current user, and SaveDictionaryItem, which writes an
 * item and rewrites every target holding its old name. Each test gets a fresh TestDatabase and
 * ScriptedPrompts from init, with the current user reset to Admin and a statement observer that
 * appends each SQL text to m_statements. The observer also records seeding, so tests clear
 * m_statements just before the call they check. updates() then narrows the record to target
 * rewrites.
 */
#include "catalogue/refdata/DataDictionary.h"
#include "core/DatabaseError.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/UserInfo.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

using namespace dedizo;

// One test object runs every slot in turn, with init and cleanup around each, so members hold only
// per-test state.
class TestDataDictionary : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Kept so tests can read the last message text shown through it, as the refused-item test
    // does.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    // Receives every statement the connection runs once init has set the observer, seeding
    // included.
    QStringList m_statements;

    // Valid only between init and cleanup, since cleanup resets m_db.
    Connection& c() { return m_db->connection(); }
    // Converts a one-value query to int, for both COUNT(*) checks and the MAX(BookID) lookup.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }

    // Two rooms with readers and copies; a user and words equal to a room
    // name in columns that are not rooms, which a rename must leave alone.
    void addRoomData()
    {
        // A single book that every copy below belongs to.
        c().execute(
            QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, TotalCount, LoanCount) "
                           "VALUES ('红楼梦', '曹雪芹', '图书', 3, 0)"));
        // Read back so the copies can name the book row just added.
        const int book = count(QStringLiteral("SELECT MAX(BookID) FROM Books_tab"));
        // Room 一室 gets two copies (T001, T002) and 二室 four. T006 has the shelf text 一室, a decoy
        // that a rename of room 一室 must not touch.
        const QList<QStringList> copies{
            {QStringLiteral("T001"), QStringLiteral("一室"), QStringLiteral("A架")},
            {QStringLiteral("T002"), QStringLiteral("一室"), QStringLiteral("B架")},
            {QStringLiteral("T003"), QStringLiteral("二室"), QStringLiteral("C架")},
            {QStringLiteral("T004"), QStringLiteral("二室"), QStringLiteral("C架")},
            {QStringLiteral("T005"), QStringLiteral("二室"), QStringLiteral("D架")},
            {QStringLiteral("T006"), QStringLiteral("二室"), QStringLiteral("一室")}};
        for (const QStringList& copy : copies)
            c().execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookRoom, "
                                       "BookPos) VALUES (?, ?, '可借', ?, ?)"),
                        {book, copy[0], copy[1], copy[2]});
        // Readers carry their room in HomePhone, which is a room target. R1 and R5 are in 一室, and
        // R2 to R4 are in 二室. R4's CorpName 一室 is a decoy, and DeptName holds the grades that the
        // department lists expect.
        const QList<QStringList> readers{
            {QStringLiteral("R1"), QStringLiteral("一室"), QStringLiteral("本校"), QStringLiteral("一年级")},
            {QStringLiteral("R2"), QStringLiteral("二室"), QStringLiteral("实验中学"),
             QStringLiteral("二年级")},
            {QStringLiteral("R3"), QStringLiteral("二室"), QStringLiteral("实验中学"),
             QStringLiteral("三年级")},
            {QStringLiteral("R4"), QStringLiteral("二室"), QStringLiteral("一室"), QStringLiteral("二年级")},
            {QStringLiteral("R5"), QStringLiteral("一室"), QStringLiteral("本校"), QStringLiteral("五年级")}};
        for (const QStringList& r : readers)
            c().execute(QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCode, ReaderCateID, Sex, "
                                       "HomePhone, CorpName, DeptName) VALUES (?, ?, 1, 1, ?, ?, ?)"),
                        {QString(QStringLiteral("读者") + r[0]), r[0], r[1], r[2], r[3]});
        // lib1's Title is the room 一室 (a room target), while its Dept 一室 is a department and must
        // survive a room rename.
        c().execute(QStringLiteral("INSERT INTO Users_tab (UserCode, UserName, Title, Dept, IsLock) VALUES "
                                   "('lib1', '馆员一', '一室', '一室', 0)"));
        // lib2's Dept 图书馆 is what the department rename test expects to see rewritten.
        c().execute(QStringLiteral("INSERT INTO Users_tab (UserCode, UserName, Title, Dept, IsLock) VALUES "
                                   "('lib2', '馆员二', '二室', '图书馆', 0)"));
    }

    // Opens the items of a category and moves to the named one.
    Dataset& itemsAt(int cate, const QString& name)
    {
        // Reuses the shared ItemsQuery from test::tables(), the same dataset cleanup closes, so
        // each call reopens it on the current test's items.
        Dataset& items = test::tables().ItemsQuery;
        OpenQuery(items,
                  QStringLiteral("SELECT * FROM Items_tab WHERE ItemCate = %1 ORDER BY ItemCode").arg(cate));
        // An empty name skips the locate and leaves the cursor wherever the open put it.
        if (!name.isEmpty())
            items.locate(QStringLiteral("ItemName"), name);
        return items;
    }

    // Keeps only UPDATE statements that do not mention Items_tab, which drops the save of the item
    // row itself. A room rename therefore leaves exactly its three target rewrites.
    QStringList updates() const
    {
        QStringList list;
        for (const QString& s : m_statements)
            if (s.startsWith(QLatin1String("UPDATE")) && !s.contains(QLatin1String("Items_tab")))
                list << s;
        return list;
    }

private Q_SLOTS:
    // The database comes first because the observer is installed on its connection. The user is
    // cleared before the code is set, so fields such as BookRoom start empty in every test.
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_prompts = std::make_unique<test::ScriptedPrompts>();
        currentUser().clear();
        currentUser().UserCode = QStringLiteral("Admin");
        m_statements.clear();
        c().setStatementObserver([this](const QString& sql) { m_statements << sql; });
    }
    // ItemsQuery belongs to test::tables() and outlives m_db, so it is closed before the database
    // goes. The observer captures this, so it is removed before the connection is dropped.
    void cleanup()
    {
        test::tables().ItemsQuery.close();
        c().setStatementObserver(nullptr);
        m_prompts.reset();
        m_db.reset();
        currentUser().clear();
    }

    // Expected targets are table.column in the order DictionaryTargets returns them. The row names
    // show a category naming only a table (CorpName) and one also naming another column (DeptName
    // also reaches Users_tab.Dept).
    void targetsOfACategory_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("plain table") << "CorpName" << QStringList{"Readers_tab.CorpName"};
        QTest::newRow("explicit column")
            << "DeptName" << QStringList{"Readers_tab.DeptName", "Users_tab.Dept"};
        QTest::newRow("rooms") << "BookRoom"
                               << QStringList{"Copies_tab.BookRoom", "Readers_tab.HomePhone",
                                              "Users_tab.Title"};
        QTest::newRow("titles") << "EditionTime" << QStringList{"Books_tab.EditionTime"};
    }
    // Looks the category up by name first, so a name the lookup misses fails the test before any
    // target is read.
    void targetsOfACategory()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, targets);
        const int index = DictionaryCategoryIndex(name);
        QVERIFY(index >= 0);
        QStringList got;
        for (const DictionaryTarget& t : DictionaryTargets(dataDictCates()[index]))
            got << t.table + QLatin1Char('.') + t.column;
        QCOMPARE(got, targets);
    }

    // The expected indexes put CorpName first and EditionTime last at 10. Lookup is
    // case-sensitive, so bookroom misses, and any miss, including an empty name, gives -1 and an
    // empty title.
    void categoryLookupIsExact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::newRow("first") << "CorpName" << 0 << "工作单位";
        QTest::newRow("rooms") << "BookRoom" << 3 << "所在书室";
        QTest::newRow("last") << "EditionTime" << 10 << "出版版次";
        QTest::newRow("other letter case") << "bookroom" << -1 << "";
        QTest::newRow("a column that is no category") << "HomePhone" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
    }
    // Index and title are checked together, so they must agree on hits and on misses.
    void categoryLookupIsExact()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, title);
        QCOMPARE(DictionaryCategoryIndex(name), index);
        QCOMPARE(DictionaryCategoryTitle(name), title);
    }

    // What a user is offered depends on the book room the user is tied to.
    void valuesForAUser_data()
    {
        // With no room the values are the dictionary items of the category in ItemCode order. With
        // a room, the reader and copy categories come from that room's rows; for example, 二室's
        // readers R2, R3 and R4 give DeptName 二年级, 三年级 and 二年级, which is distinct to two values.
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("sorted"); // DISTINCT lists come in no fixed order
        QTest::newRow("no room, departments")
            << ""
            << "DeptName" << QStringList{"教务处", "图书馆", "一年级", "二年级", "三年级"} << false;
        QTest::newRow("room, departments of the room's readers")
            << "二室"
            << "DeptName" << QStringList{"二年级", "三年级"} << true;
        // The same three readers give CorpName 实验中学 twice and 一室 once, so the decoy 一室 shows up
        // here as a unit.
        QTest::newRow("room, units of the room's readers")
            << "二室"
            << "CorpName" << QStringList{"一室", "实验中学"} << true;
        // 二室's copies give BookPos C架, C架, D架 and 一室, which is distinct to three values; 一室's
        // copies give only A架 and B架.
        QTest::newRow("room, shelves of the room's copies")
            << "二室"
            << "BookPos" << QStringList{"C架", "D架", "一室"} << true;
        QTest::newRow("other room, shelves") << "一室"
                                             << "BookPos" << QStringList{"A架", "B架"} << true;
        // Types and rooms come from the dictionary even when a room is set.
        QTest::newRow("room, holding types from the dictionary")
            << "二室"
            << "BookType" << QStringList{"图书", "期刊", "报纸", "音像资料", "电子出版物"} << false;
        QTest::newRow("room, rooms from the dictionary")
            << "二室"
            << "BookRoom" << QStringList{"一室", "二室", "阅览室"} << false;
        // A whitespace-only room behaves like none: the list lacks D架, which only copies hold, so
        // it comes from the dictionary.
        QTest::newRow("blank room counts as none") << "  "
                                                   << "BookPos" << QStringList{"A架", "B架", "C架"} << false;
        QTest::newRow("unknown name") << ""
                                      << "NoSuchColumn" << QStringList{} << false;
    }
    // Seeds rooms first so the room cases have readers and copies to draw from.
    void valuesForAUser()
    {
        QFETCH(QString, room);
        QFETCH(QString, name);
        QFETCH(QStringList, values);
        QFETCH(bool, sorted);
        addRoomData();
        currentUser().BookRoom = room;
        // The pre-filled entry checks that DictionaryValues replaces the list rather than
        // appending to it.
        QStringList list{QStringLiteral("left over")};
        DictionaryValues(name, list);
        // Only DISTINCT results are sorted on both sides; dictionary lists must match in their own
        // order.
        if (sorted) {
            list.sort();
            values.sort();
        }
        QCOMPARE(list, values);
    }

    // An unknown category still runs one dictionary query, using ItemCate = -1, which matches no
    // items. The test expects exactly that one statement and an empty list.
    void unknownCategoryAsksForMinusOne()
    {
        m_statements.clear();
        QStringList list;
        DictionaryValues(QStringLiteral("Nonsense"), list);
        QVERIFY(list.isEmpty());
        QCOMPARE(m_statements,
                 QStringList{"SELECT ItemName FROM Items_tab WHERE ItemCate = -1 ORDER BY ItemCode"});
    }

    // The room is put into the SQL as a literal with its apostrophe doubled. Departments filter
    // readers on HomePhone, and shelves filter copies on BookRoom.
    void roomUserStatementsQuoteTheRoom()
    {
        currentUser().BookRoom = QStringLiteral("O'Hara 室");
        QCOMPARE(DictionaryValuesSql(QStringLiteral("DeptName")),
                 QStringLiteral(
                     "SELECT DISTINCT DeptName AS ItemName FROM Readers_tab WHERE HomePhone = 'O''Hara 室'"));
        QCOMPARE(DictionaryValuesSql(QStringLiteral("BookPos")),
                 QStringLiteral(
                     "SELECT DISTINCT BookPos AS ItemName FROM Copies_tab WHERE BookRoom = 'O''Hara 室'"));
    }

    // Renames room 一室 to 一层 in category 3. The statements are cleared after the edit, so only the
    // save's rewrites are compared, one per target in target order.
    void renamingARoomRewritesExactlyItsTargets()
    {
        addRoomData();
        Dataset& items = itemsAt(3, QStringLiteral("一室"));
        items.edit();
        items.setValue(QStringLiteral("ItemName"), QStringLiteral("一层"));
        m_statements.clear();
        SaveDictionaryItem(items);
        QCOMPARE(updates(), (QStringList{"UPDATE Copies_tab SET BookRoom = '一层' WHERE BookRoom = '一室'",
                                         "UPDATE Readers_tab SET HomePhone = '一层' WHERE HomePhone = '一室'",
                                         "UPDATE Users_tab SET Title = '一层' WHERE Title = '一室'"}));
        // Counts follow the seed: copies T001 and T002, readers R1 and R5, and lib1's Title.
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '一层'"), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '一室'"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM Readers_tab WHERE HomePhone = '一层'"), 2);
        QCOMPARE(QueryValue("SELECT Title FROM Users_tab WHERE UserCode = 'lib1'"), QStringLiteral("一层"));
        QCOMPARE(count("SELECT COUNT(*) FROM Items_tab WHERE ItemCate = 3 AND ItemName = '一层'"), 1);
        // Equal words in other columns are not rooms and stay.
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookPos = '一室'"), 1);
        // R4's CorpName and lib1's Dept keep 一室, and 二室's four copies are untouched.
        QCOMPARE(count("SELECT COUNT(*) FROM Readers_tab WHERE CorpName = '一室'"), 1);
        QCOMPARE(QueryValue("SELECT Dept FROM Users_tab WHERE UserCode = 'lib1'"), QStringLiteral("一室"));
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '二室'"), 4);
    }

    // Category 1 holds 图书馆. Saving its new name must rewrite lib2's Dept through the
    // Users_tab.Dept target.
    void renamingADepartmentReachesUsers()
    {
        addRoomData();
        Dataset& items = itemsAt(1, QStringLiteral("图书馆"));
        items.setValue(QStringLiteral("ItemName"), QStringLiteral("图书信息中心"));
        SaveDictionaryItem(items);
        QCOMPARE(QueryValue("SELECT Dept FROM Users_tab WHERE UserCode = 'lib2'"),
                 QStringLiteral("图书信息中心"));
    }

    // New items and unchanged names touch nothing but Items_tab.
    void noRenameWithoutAChangedName_data()
    {
        // The three rows cover: code changed with the name set to the same 一室; code changed only;
        // and a fresh item appended in category 3.
        QTest::addColumn<bool>("newItem");
        QTest::addColumn<QString>("name");
        QTest::newRow("unchanged name") << false << "一室";
        QTest::newRow("number changed only") << false << "";
        QTest::newRow("new item") << true << "四室";
    }
    // Every case must save without any target UPDATE, return the dataset to Browse, and leave both
    // 一室 copies as they were.
    void noRenameWithoutAChangedName()
    {
        QFETCH(bool, newItem);
        QFETCH(QString, name);
        addRoomData();
        Dataset& items = itemsAt(3, QStringLiteral("一室"));
        if (newItem) {
            items.append();
            items.setValue(QStringLiteral("ItemCate"), 3);
            items.setValue(QStringLiteral("ItemCode"), 4);
        } else {
            items.edit();
            items.setValue(QStringLiteral("ItemCode"), 9);
        }
        if (!name.isEmpty())
            items.setValue(QStringLiteral("ItemName"), name);
        m_statements.clear();
        SaveDictionaryItem(items);
        QVERIFY2(updates().isEmpty(), qPrintable(updates().join(QLatin1Char('\n'))));
        QCOMPARE(items.state(), Dataset::State::Browse);
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '一室'"), 2);
    }

    // A refused item (empty name) rolls the target updates back.
    void refusedItemLeavesTheOldNameEverywhere()
    {
        // An empty name makes the save show 名称不能为空。, throw AbortSilently, and keep the dataset in
        // Edit with focus on ItemName. The old name stays in every target and in Items_tab, and no
        // transaction is left open.
        addRoomData();
        Dataset& items = itemsAt(3, QStringLiteral("一室"));
        items.setValue(QStringLiteral("ItemName"), QString());
        QVERIFY_THROWS_EXCEPTION(AbortSilently, SaveDictionaryItem(items));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("名称不能为空。"));
        QCOMPARE(items.state(), Dataset::State::Edit);
        QCOMPARE(items.focusField(), QStringLiteral("ItemName"));
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '一室'"), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM Readers_tab WHERE HomePhone = '一室'"), 2);
        QCOMPARE(QueryValue("SELECT Title FROM Users_tab WHERE UserCode = 'lib1'"), QStringLiteral("一室"));
        QCOMPARE(count("SELECT COUNT(*) FROM Items_tab WHERE ItemName = '一室'"), 1);
        QVERIFY(!c().inTransaction());
    }

    // A statement failing half-way undoes the targets already rewritten.
    void failingTargetRollsEverythingBack()
    {
        // The broken category sends its third update at a column Users_tab lacks. That statement
        // fails after Copies_tab and Readers_tab were already rewritten, and DatabaseError reaches
        // the caller.
        addRoomData();
        Dataset& items = itemsAt(3, QStringLiteral("一室"));
        items.setValue(QStringLiteral("ItemName"), QStringLiteral("一层"));
        // Targets are ;-separated. A bare table stands for the column named like the category, and
        // Column=Table names another column, as in the rooms targets BookRoom, HomePhone and
        // Title.
        const DataDictCate broken{QStringLiteral("BookRoom"), QStringLiteral("所在书室"),
                                  QStringLiteral("Copies_tab;HomePhone=Readers_tab;NoSuchColumn=Users_tab")};
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SaveDictionaryItem(items, broken));
        QVERIFY(!c().inTransaction());
        QCOMPARE(items.state(), Dataset::State::Edit);
        // The rollback restores both rewritten tables, and Items_tab never receives 一层.
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookRoom = '一室'"), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM Readers_tab WHERE HomePhone = '一室'"), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM Items_tab WHERE ItemName = '一层'"), 0);
    }

    // The logged-in user tied to the renamed room keeps seeing the room.
    void sessionFollowsTheRenamedRoom()
    {
        // The user is tied to 一室 both as room and as department before the rename.
        addRoomData();
        currentUser().BookRoom = QStringLiteral("一室");
        currentUser().Dept = QStringLiteral("一室");
        Dataset& items = itemsAt(3, QStringLiteral("一室"));
        items.setValue(QStringLiteral("ItemName"), QStringLiteral("一层"));
        SaveDictionaryItem(items);
        QCOMPARE(currentUser().BookRoom, QStringLiteral("一层"));
        QCOMPARE(currentUser().Dept, QStringLiteral("一室")); // a room rename is no department rename
        // After the rename, the room filter uses 一层 and still finds the copies T001 and T002, so
        // the shelves stay A架 and B架.
        QStringList shelves;
        DictionaryValues(QStringLiteral("BookPos"), shelves);
        shelves.sort();
        QCOMPARE(shelves, (QStringList{"A架", "B架"}));
    }
};

// The GUI-less main runs the suite without a widget application, which these dictionary tests do
// not need.
QTEST_GUILESS_MAIN(TestDataDictionary)
#include "tst_datadictionary.moc"
