/*
 * Qt Test cases for Dataset and its helpers. They cover paged and whole reads, writes through
 * views to the base table, INSERT returning the stored row, cancel, reader validation rules and
 * the card store, cached updates of copies, transactions, the DbUtils helpers, the DatasetModel
 * display texts, joins, key filters, conflicts between two workstations, and followers told of
 * saves through RecordChanges. init starts an admin session with a fresh database and prompt
 * recorder, and cleanup ends it, so each test begins empty. The shared datasets from
 * test::tables() run their validation rules on post. A rule that refuses a save shows a prompt and
 * throws AbortSilently, which postAbandoned turns into a bool.
 */
#include "core/Dataset.h"
#include "core/DatasetModel.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "core/RecordChanges.h"
#include "core/RecordDatasets.h"
#include "core/UserInfo.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSession.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace dedizo;

// The fixture members are filled by test::startAdminSession in init and released by
// test::endSession in cleanup.
class TestDataset : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    // Shorthand for the session's connection; it is valid only between init and cleanup.
    Connection& c() { return m_db->connection(); }
    // Reads the first column as an int. Despite its name it also serves for MIN and MAX.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }
    // The lowest ReaderCateID, used as the valid category of every test reader.
    int firstCategory() { return count(QStringLiteral("SELECT MIN(ReaderCateID) FROM ReaderCate_tab")); }

    void addBooks(int n)
    {
        // One transaction for all the rows. Names are padded to four digits, so i = 7 gives 书0007,
        // and sorting by name matches sorting by i.
        inTransaction(c(), [&] {
            for (int i = 0; i < n; ++i)
                c().execute(
                    QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, TotalCount) VALUES "
                                   "(?, '作者', '图书', 0)"),
                    {QStringLiteral("书%1").arg(i, 4, 10, QLatin1Char('0'))});
        });
    }

    // Appends a reader through the shared dataset and fills the given fields.
    void appendReader(const QString& name, const QString& code, const QString& card)
    {
        // The shared readers dataset is opened on first use and then reused across appends.
        Dataset& r = test::tables().ReadersQuery;
        if (!r.isOpen())
            r.open();
        // The row is left in Insert state without being posted, so the caller can adjust it or
        // post it to test a rule.
        r.append();
        r.setValue(QStringLiteral("ReaderName"), name);
        r.setValue(QStringLiteral("ReaderCode"), code);
        r.setValue(QStringLiteral("CardID"), card);
        r.setValue(QStringLiteral("ReaderCateID"), firstCategory());
    }

    // Posts and reports whether the save was abandoned by a rule.
    bool postAbandoned(Dataset& ds)
    {
        // Only AbortSilently means a rule refused the save; any other exception reaches the test
        // as a failure.
        try {
            ds.post();
        } catch (const AbortSilently&) {
            return true;
        }
        return false;
    }

    // A title as two workstations see it: one dataset on the test's
    // connection, one on a second connection to the same database.
    struct TwoDesks
    {
        // Declared first so it is destroyed last, after both datasets that may still use it.
        std::unique_ptr<Connection> otherConnection;
        std::unique_ptr<Dataset> mine;
        std::unique_ptr<Dataset> theirs;
    };

    TwoDesks openTitleTwice()
    {
        c().execute(
            QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, TotalCount, BookPrice) "
                           "VALUES ('原书名', '原作者', '图书', 0, 12.3)"));
        TwoDesks t;
        // A second, named connection to the same database stands in for the other workstation.
        t.otherConnection = std::make_unique<Connection>(m_db->params(), QStringLiteral("second_desk"));
        QString error;
        // Without a second desk the conflict tests cannot run, so qFatal stops the whole run.
        if (!t.otherConnection->open(&error))
            qFatal("%s", qPrintable(error));
        // Both datasets run the same statement, so both read the same row with the same original
        // values.
        const QString sql = QStringLiteral("SELECT * FROM Books_tab\nWHERE 1=1\nORDER BY BookID");
        t.mine = std::make_unique<Dataset>(&c());
        t.theirs = std::make_unique<Dataset>(t.otherConnection.get());
        for (Dataset* ds : {t.mine.get(), t.theirs.get()}) {
            ds->setSql(sql);
            ds->open();
        }
        return t;
    }

    QString storedTitleText(const QString& column)
    {
        // Books_tab holds the single title from openTitleTwice, so the first value read is that
        // title's.
        return c().scalar(QStringLiteral("SELECT %1 FROM Books_tab").arg(column)).toString();
    }

private Q_SLOTS:
    // A fresh admin session and database per test, so the tests do not depend on each other's
    // rows.
    void init() { test::startAdminSession(m_db, m_prompts); }
    void cleanup() { test::endSession(m_db, m_prompts); }

    void fieldsCarryLabelsAndRowsArriveInPages()
    {
        // 120 rows with pages of 50 leaves a short last page.
        addBooks(120);
        Dataset ds;
        ds.setPageSize(50);
        // Descending by name, so row 0 is 书0119 and row r is 书(119 - r).
        ds.setSql(QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookName DESC"));
        ds.open();
        QCOMPARE(ds.updateTable(), QStringLiteral("Books_tab"));
        QCOMPARE(ds.keyColumn(), QStringLiteral("BookID"));
        // The total comes from the database, while only the first page of 50 rows has been
        // fetched.
        QCOMPARE(ds.recordCount(), 120);
        QCOMPARE(ds.fetchedCount(), 50);
        // Field labels are looked up ignoring letter case.
        QCOMPARE(ds.displayLabel(QStringLiteral("bookname")), QStringLiteral("书刊名称"));
        QCOMPARE(ds.displayLabel(QStringLiteral("RemainCount")), QStringLiteral("剩余册数"));
        QVERIFY(ds.field(ds.fieldIndex(QStringLiteral("BookID"))).hidden);
        // RemainCount is computed by the view, so it cannot be written.
        QVERIFY(!ds.field(ds.fieldIndex(QStringLiteral("RemainCount"))).writable);
        QCOMPARE(ds.text(QStringLiteral("BookName")), QStringLiteral("书0119"));
        // Row 110 is 书0009 (119 - 110).
        QVERIFY(ds.setCurrentRow(110));
        // 70 = the first page of 50 plus rows 100 to 119, read as the last page from the end; rows
        // 50 to 99 are skipped.
        QCOMPARE(ds.fetchedCount(), 70); // the last page, read from the end; the rows between are not read
        QCOMPARE(ds.text(QStringLiteral("BookName")), QStringLiteral("书0009"));
        // 120 is one past the last row, so the move is refused.
        QVERIFY(!ds.setCurrentRow(120));
        QVERIFY(ds.locate(QStringLiteral("BOOKNAME"), QStringLiteral("书0050")));
        // 书0050 sits at row 119 - 50 = 69, and locate found it even though the column name was
        // given in capitals.
        QCOMPARE(ds.currentRow(), 69);
    }

    // Read whole: one statement at open, every row held in the statement's
    // order, export walks the rows held, and a refresh reads the database
    // again (nothing kept from the last opening).
    void readWholeRunsTheStatementOnce()
    {
        addBooks(450);
        Dataset ds(&c());
        // With readWhole on, the page size of 50 and the cache limit of 100 do not cut down what
        // is held: all 450 rows stay in memory.
        ds.setPageSize(50);
        ds.setCacheLimit(100);
        ds.setReadWhole(true);
        ds.setSql(QStringLiteral("SELECT BookName, TotalCount FROM Books_tab ORDER BY BookName DESC"));
        int statements = 0;
        // Counts every statement sent from here on, to prove that the open needs only one.
        c().setStatementObserver([&statements](const QString&) { ++statements; });
        ds.open();
        QCOMPARE(statements, 1);
        QCOMPARE(ds.recordCount(), 450);
        QCOMPARE(ds.fetchedCount(), 450);
        QCOMPARE(ds.currentRow(), 0);
        // Descending order: row 0 is 书0449 and row 449 is 书0000.
        QCOMPARE(ds.text(QStringLiteral("BookName")), QStringLiteral("书0449"));
        QVERIFY(ds.setCurrentRow(449));
        QCOMPARE(ds.text(QStringLiteral("BookName")), QStringLiteral("书0000"));
        QVERIFY(!ds.canFetchMore());
        int walked = 0;
        QString last;
        // The callback returns true to go on to the next row; forEachRow walks the rows already
        // held without another query.
        ds.forEachRow([&](const QVector<QVariant>& v) {
            ++walked;
            last = v[0].toString();
            return true;
        });
        QCOMPARE(walked, 450);
        QCOMPARE(last, QStringLiteral("书0000"));
        QCOMPARE(statements, 1);
        c().setStatementObserver({});

        addBooks(1);
        // refresh runs the statement again and sees the added row: 451.
        ds.refresh();
        QCOMPARE(ds.recordCount(), 451);
        c().execute(QStringLiteral("DELETE FROM Books_tab"));
        ds.refresh();
        QCOMPARE(ds.recordCount(), 0);
        // With no rows left, the current row is -1.
        QCOMPARE(ds.currentRow(), -1);
    }

    void writesGoThroughViewsToTheBaseTable()
    {
        // The shared books dataset reads a view, but its writes go to Books_tab.
        Dataset& books = test::tables().BooksQuery;
        books.open();
        books.append();
        // The new row is prefilled: LoanCount 0, the session's user name as Operator, and a valid
        // RegDate.
        QCOMPARE(books.state(), Dataset::State::Insert);
        QCOMPARE(books.value(QStringLiteral("LoanCount")).toInt(), 0);
        QCOMPARE(books.text(QStringLiteral("Operator")), QStringLiteral("Admin"));
        QVERIFY(books.value(QStringLiteral("RegDate")).toDate().isValid());
        // The apostrophe checks that the write quotes or binds the name correctly.
        books.setValue(QStringLiteral("BookName"), QStringLiteral("O'Reilly 的书"));
        books.setValue(QStringLiteral("Author"), QStringLiteral("作者"));
        books.setValue(QStringLiteral("BookType"), QStringLiteral("图书"));
        books.setValue(QStringLiteral("Memo"), QStringLiteral("备注"));
        books.post();
        QCOMPARE(books.state(), Dataset::State::Browse);
        // The key is assigned by the database and appears in the row after the post.
        const int id = books.value(QStringLiteral("BookID")).toInt();
        QVERIFY(id > 0);
        QCOMPARE(books.value(QStringLiteral("RemainCount")).toInt(), 0);
        QCOMPARE(books.value(QStringLiteral("TotalCount")).toInt(), 0);

        books.edit();
        books.setValue(QStringLiteral("TotalCount"), 3);
        books.setValue(QStringLiteral("LoanCount"), 1);
        books.post();
        // 3 total minus 1 on loan gives 2, a value only the view computes, so this shows the row
        // was read back.
        QCOMPARE(books.value(QStringLiteral("RemainCount")).toInt(), 2); // read back from the view
        QCOMPARE(
            c().scalar(QStringLiteral("SELECT BookName FROM Books_tab WHERE BookID = %1").arg(id)).toString(),
            QStringLiteral("O'Reilly 的书"));
        // The column name goes through the dialect's name quoting for this direct check.
        QCOMPARE(c().scalar(QStringLiteral("SELECT %1 FROM Books_tab")
                                .arg(c().dialect().quoteName(QStringLiteral("Memo"))))
                     .toString(),
                 QStringLiteral("备注"));
        QCOMPARE(books.recordCount(), 1);
        // Deleting removes the base-table row and drops the row from the dataset.
        books.remove();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 0);
        QCOMPARE(books.recordCount(), 0);
    }

    // Where every field is a stored column, the insert returns the row as
    // stored, the database's defaults included, and nothing is read back;
    // even when the select could not show the new row.
    void insertReturnsTheStoredRow()
    {
        Dataset books;
        // 1 <> 1 matches no row, so a new row could not be found by running the select again.
        books.setSql(QStringLiteral("SELECT * FROM Books_tab WHERE 1 <> 1"));
        books.open();
        QStringList statements;
        c().setStatementObserver([&](const QString& sql) { statements << sql; });
        books.append();
        books.setValue(QStringLiteral("BookName"), QStringLiteral("新书"));
        books.setValue(QStringLiteral("Author"), QStringLiteral("作者"));
        books.setValue(QStringLiteral("BookType"), QStringLiteral("图书"));
        books.post();
        // One INSERT and no following SELECT: the stored row comes back from the insert itself.
        QCOMPARE(statements.size(), 1);
        QVERIFY2(statements[0].startsWith(QLatin1String("INSERT")), qPrintable(statements[0]));
        const int id = books.value(QStringLiteral("BookID")).toInt();
        QCOMPARE(id, count(QStringLiteral("SELECT MAX(BookID) FROM Books_tab")));
        // TotalCount was never set, and its value is the column default reported back by the
        // database.
        QCOMPARE(books.value(QStringLiteral("TotalCount")), QVariant(0)); // the column's default
        QCOMPARE(books.text(QStringLiteral("BookName")), QStringLiteral("新书"));

        Dataset copies;
        copies.setSql(QStringLiteral("SELECT * FROM Copies_tab WHERE 1 <> 1"));
        copies.open();
        statements.clear();
        copies.append();
        copies.setValue(QStringLiteral("BookID"), id);
        copies.setValue(QStringLiteral("BookBarCode"), QStringLiteral("C0001"));
        copies.setValue(QStringLiteral("RegDate"), QDate(2021, 5, 13));
        copies.post();
        QCOMPARE(statements.size(), 1);
        QVERIFY(copies.value(QStringLiteral("CopyID")).toInt() > 0);
        QCOMPARE(copies.value(QStringLiteral("RegDate")).toDate(), QDate(2021, 5, 13));
        // BookState was never set and is reported as NULL.
        QVERIFY(copies.value(QStringLiteral("BookState")).isNull());

        // The row written goes on like any other: edited by its key.
        copies.edit();
        copies.setValue(QStringLiteral("BookState"), QStringLiteral("可借"));
        copies.post();
        c().setStatementObserver({});
        QCOMPARE(c().scalar(QStringLiteral("SELECT BookState FROM Copies_tab WHERE CopyID = %1")
                                .arg(copies.value(QStringLiteral("CopyID")).toInt()))
                     .toString(),
                 QStringLiteral("可借"));
    }

    void cancelRestoresTheRow()
    {
        addBooks(2);
        Dataset& books = test::tables().BooksQuery;
        books.open();
        const QString before = books.text(QStringLiteral("BookName"));
        books.edit();
        books.setValue(QStringLiteral("BookName"), QStringLiteral("改"));
        // cancel puts back the values from before the edit.
        books.cancel();
        QCOMPARE(books.text(QStringLiteral("BookName")), before);
        books.append();
        QCOMPARE(books.recordCount(), 3);
        // Cancelling an append removes the unsaved row; the database still holds the two books.
        books.cancel();
        QCOMPARE(books.recordCount(), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 2);
    }

    void readerRules()
    {
        // A reader with an empty name is refused first.
        appendReader(QString(), QStringLiteral("R1"), QString());
        Dataset& r = test::tables().ReadersQuery;
        QVERIFY(postAbandoned(r));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("读者姓名不能为空。"));
        // A refused save stays in Insert state, with focus on the field the rule named.
        QCOMPARE(r.state(), Dataset::State::Insert);
        QCOMPARE(r.focusField(), QStringLiteral("ReaderName"));
        // New readers start with Sex true.
        QVERIFY(r.value(QStringLiteral("Sex")).toBool());

        r.setValue(QStringLiteral("ReaderName"), QStringLiteral("张三"));
        r.setValue(QStringLiteral("CardID"), QStringLiteral("C001"));
        r.post();
        // ReaderCateName is filled in from the view after the post.
        QCOMPARE(r.text(QStringLiteral("ReaderCateName")), QStringLiteral("普通读者"));

        // C001 is now taken by 张三, so the card rule refuses it.
        appendReader(QStringLiteral("李四"), QStringLiteral("R2"), QStringLiteral("C001"));
        QVERIFY(postAbandoned(r));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("您输入的证卡编码已存在。"));
        QCOMPARE(r.focusField(), QStringLiteral("CardID"));
        r.setValue(QStringLiteral("CardID"), QStringLiteral("C002"));
        // r1 collides with R1, showing that the code check ignores letter case.
        r.setValue(QStringLiteral("ReaderCode"), QStringLiteral("r1")); // letter case ignored
        QVERIFY(postAbandoned(r));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("您输入的读者编码已存在。"));
        // Dropping the refused row leaves only 张三 stored.
        r.cancel();

        // Blank codes are never tested.
        appendReader(QStringLiteral("王五"), QString(), QString());
        // An empty code and a code of blanks are both accepted, which makes 3 readers in all.
        r.post();
        appendReader(QStringLiteral("赵六"), QStringLiteral("  "), QString());
        r.post();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 3);
    }

    void unchangedCodeRunsNoUniquenessQuery_data()
    {
        QTest::addColumn<QString>("newCode");
        QTest::addColumn<bool>("queried");
        // Rows that differ from R1 only in case or surrounding blanks count as the same code and
        // need no check; only R9 is a real change.
        QTest::newRow("unchanged") << QStringLiteral("R1") << false;
        QTest::newRow("letter case only") << QStringLiteral("r1") << false;
        QTest::newRow("blanks around") << QStringLiteral(" R1 ") << false;
        QTest::newRow("changed") << QStringLiteral("R9") << true;
    }
    void unchangedCodeRunsNoUniquenessQuery()
    {
        QFETCH(QString, newCode);
        QFETCH(bool, queried);
        appendReader(QStringLiteral("张三"), QStringLiteral("R1"), QString());
        Dataset& r = test::tables().ReadersQuery;
        r.post();
        QStringList statements;
        c().setStatementObserver([&](const QString& sql) { statements << sql; });
        r.edit();
        r.setValue(QStringLiteral("ReaderCode"), newCode);
        r.setValue(QStringLiteral("Memo"), QStringLiteral("改过"));
        r.post();
        c().setStatementObserver({});
        // The uniqueness check is recognised by its COUNT(ReaderCode) text.
        const bool ran = std::any_of(statements.begin(), statements.end(), [](const QString& s) {
            return s.contains(QStringLiteral("COUNT(ReaderCode)"));
        });
        QCOMPARE(ran, queried);
    }

    void cardStoreRuleFollowsTheFlag()
    {
        // The store holds only K1, so any other card is unknown to it.
        c().execute(QStringLiteral("CREATE TABLE CardStore(CardID varchar(20) PRIMARY KEY)"));
        c().execute(QStringLiteral("INSERT INTO CardStore (CardID) VALUES ('K1')"));
        // With the flag on, a reader must have a card, and the card must be in CardStore.
        m_db->dataModule().setCardStoreEnabled(true);
        appendReader(QStringLiteral("张三"), QString(), QString());
        Dataset& r = test::tables().ReadersQuery;
        QVERIFY(postAbandoned(r));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("证卡编码不能为空。"));
        r.setValue(QStringLiteral("CardID"), QStringLiteral("K2"));
        QVERIFY(postAbandoned(r));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("无效的证卡编码。"));
        // With the flag off again, the unknown K2 is saved.
        m_db->dataModule().setCardStoreEnabled(false);
        r.post();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab WHERE CardID = 'K2'")), 1);
    }

    void bookRoomUserPresetsRooms()
    {
        // The user's room presets HomePhone on new readers and BookRoom on new copies.
        currentUser().BookRoom = QStringLiteral("一室");
        appendReader(QStringLiteral("张三"), QString(), QString());
        QCOMPARE(test::tables().ReadersQuery.text(QStringLiteral("HomePhone")), QStringLiteral("一室"));
        test::tables().ReadersQuery.cancel();
        Dataset& copies = test::tables().CopiesQuery;
        copies.open();
        copies.append();
        QCOMPARE(copies.text(QStringLiteral("BookRoom")), QStringLiteral("一室"));
        copies.cancel();
    }

    void copiesOfANewTitleGetKeyZeroAndBatchUntilApplied()
    {
        // The title is appended but not posted, so it has no BookID yet.
        Dataset& books = test::tables().BooksQuery;
        books.open();
        books.append();
        Dataset& copies = test::tables().CopiesQuery;
        // BookID 0 selects no stored copies; new copies take key 0 until the title is saved.
        copies.setSql(QStringLiteral("SELECT * FROM Copies_tab WHERE BookID = 0"));
        copies.open();
        for (int i = 1; i <= 3; ++i) {
            copies.append();
            QCOMPARE(copies.value(QStringLiteral("BookID")).toInt(), 0);
            QCOMPARE(copies.text(QStringLiteral("BookState")), QStringLiteral("可借"));
            copies.setValue(QStringLiteral("BookBarCode"), QStringLiteral("B%1").arg(i));
            // The post holds the copy as a pending update; nothing is written to Copies_tab.
            copies.post();
        }
        // Removing the third copy, which was never saved, just drops it; B1 and B2 stay pending.
        copies.remove(); // an unsaved new row just goes away
        QVERIFY(copies.hasPendingUpdates());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")), 0);

        books.setValue(QStringLiteral("BookName"), QStringLiteral("新书"));
        books.setValue(QStringLiteral("Author"), QStringLiteral("作者"));
        books.setValue(QStringLiteral("BookType"), QStringLiteral("图书"));
        inTransaction(c(), [&] {
            // Inside one transaction the title gets its ID, the pending copies are pointed at it,
            // and applyUpdates writes them.
            books.post();
            const int id = books.value(QStringLiteral("BookID")).toInt();
            // fetchedCount is 2 here, so two copies are rewritten.
            for (int row = 0; row < copies.fetchedCount(); ++row) {
                copies.setCurrentRow(row);
                copies.setValue(QStringLiteral("BookID"), id);
                copies.post();
            }
            copies.applyUpdates();
        });
        // Applied updates are no longer pending; both copies now belong to the new title.
        QVERIFY(!copies.hasPendingUpdates());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1")
                           .arg(books.value(QStringLiteral("BookID")).toInt())),
                 2);

        // Changes and deletions held, then dropped.
        copies.setSql(QStringLiteral("SELECT * FROM Copies_tab ORDER BY CopyID"));
        copies.open();
        // The edit of row 0 and the removal of row 1 are both held as pending updates.
        copies.edit();
        copies.setValue(QStringLiteral("BookBarCode"), QStringLiteral("X"));
        copies.post();
        copies.setCurrentRow(1);
        copies.remove();
        QCOMPARE(copies.recordCount(), 1);
        // cancelUpdates drops both held changes, so the database never saw the X barcode and both
        // rows return.
        copies.cancelUpdates();
        QCOMPARE(copies.recordCount(), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookBarCode = 'X'")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")), 2);
    }

    void transactionRollsBackOnAnyException()
    {
        try {
            inTransaction(c(), [&] {
                c().execute(
                    QStringLiteral("INSERT INTO Bylaw_tab (BylawTitle, BylawContent) VALUES ('t', 'c')"));
                // A non-database exception also rolls the transaction back, then leaves
                // inTransaction unchanged.
                throw std::runtime_error("stop");
            });
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bylaw_tab")), 0);
    }

    void utilities()
    {
        // No row and a NULL value both give an empty string.
        QCOMPARE(QueryValue(QStringLiteral("SELECT IsReturn FROM LoanList_tab")), QString());
        c().execute(QStringLiteral(
            "INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, IsReturn) VALUES (1, 1, 1, 1)"));
        QCOMPARE(QueryValue(QStringLiteral("SELECT IsReturn FROM LoanList_tab")), QStringLiteral("1"));
        QCOMPARE(QueryValue(QStringLiteral("SELECT FactReturnDate FROM LoanList_tab")), QString());
        QStringList names;
        // Values are taken from the column named funname, matched ignoring case.
        QueryList(names,
                  QStringLiteral("SELECT FunKey, FunName FROM UserFun_tab WHERE FunCate = 5 ORDER BY FunKey"),
                  QStringLiteral("funname"));
        QCOMPARE(names.first(), QStringLiteral("数据字典维护"));
        QVERIFY(
            ValueExists(QStringLiteral("I"), QStringLiteral("BookCateCode"), QStringLiteral("BookCate_tab")));
        // The injected text is compared as a value, so it finds nothing.
        QVERIFY(!ValueExists(QStringLiteral("I' OR '1'='1"), QStringLiteral("BookCateCode"),
                             QStringLiteral("BookCate_tab")));
        QVERIFY(TableExists(QStringLiteral("books_tab")));
        // This test did not create CardStore, so it does not exist.
        QVERIFY(!TableExists(QStringLiteral("CardStore")));
        // Text is compared ignoring surrounding blanks and letter case.
        QVERIFY(SameValueText(QStringLiteral(" abc "), QStringLiteral("ABC")));
        QVERIFY(ServerNow().isValid());
        // The fixed clock makes the date texts predictable, and the empty override puts the real
        // clock back.
        setClockOverride(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(ServerDateText(), QStringLiteral("2026/01/02"));
        QCOMPARE(ServerDateText(true), QStringLiteral("2026/01/02 03:04:05"));
        QCOMPARE(SQLTodayLiteral(), c().dialect().dateLiteral(QDate(2026, 1, 2)));
        setClockOverride({});
        // -debug counts only as the first argument after the program name, and only in lower case.
        QVERIFY(IsDebugMode({QStringLiteral("dedizo"), QStringLiteral("-debug")}));
        QVERIFY(!IsDebugMode({QStringLiteral("dedizo"), QStringLiteral("x"), QStringLiteral("-debug")}));
        QVERIFY(!IsDebugMode({QStringLiteral("dedizo"), QStringLiteral("-DEBUG")}));
    }

    void modelShowsLabelsAndDisplayTexts()
    {
        appendReader(QStringLiteral("张三"), QStringLiteral("R1"), QString());
        test::tables().ReadersQuery.post();
        appendReader(QStringLiteral("李四"), QStringLiteral("R2"), QString());
        test::tables().ReadersQuery.setValue(QStringLiteral("Sex"), false);
        test::tables().ReadersQuery.post();
        Dataset ds;
        // A page size of 1 forces the model to fetch more rows, and the tester checks each fetch
        // signal.
        ds.setPageSize(1);
        ds.setSql(QStringLiteral("SELECT * FROM Readers_view ORDER BY ReaderID"));
        ds.open();
        DatasetModel model(&ds);
        // QAbstractItemModelTester checks that every change the model reports is consistent, and
        // reports problems as test failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int sex = ds.fieldIndex(QStringLiteral("Sex"));
        QCOMPARE(model.headerData(sex, Qt::Horizontal).toString(), QStringLiteral("性别"));
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(model.rowCount(), 2);
        // The Sex flag is shown as text: 张三's true and 李四's false.
        QCOMPARE(model.index(0, sex).data().toString(), QStringLiteral("男"));
        QCOMPARE(model.index(1, sex).data().toString(), QStringLiteral("女"));

        Dataset loans;
        c().execute(
            QStringLiteral("INSERT INTO LoanList_tab (CopyID, BookID, ReaderID, IsReturn, LoanDate) VALUES "
                           "(1, 1, 1, 1, %1)")
                .arg(c().dialect().dateLiteral(QDate(2026, 3, 4))));
        loans.setSql(QStringLiteral("SELECT * FROM LoanList_tab"));
        loans.open();
        DatasetModel loanModel(&loans);
        // IsReturn 1 is shown as the yes text, and the date in yyyy/MM/dd form.
        QCOMPARE(loanModel.index(0, loans.fieldIndex(QStringLiteral("IsReturn"))).data().toString(),
                 QStringLiteral("是"));
        QCOMPARE(loanModel.index(0, loans.fieldIndex(QStringLiteral("LoanDate"))).data().toString(),
                 QStringLiteral("2026/03/04"));
    }

    void copiesJoinEditsTheCopy()
    {
        c().execute(QStringLiteral("INSERT INTO Books_tab (BookName, Author, BookType, Operator) VALUES "
                                   "('红楼梦', '曹雪芹', '图书', 'bookop')"));
        const int bookId = count(QStringLiteral("SELECT MAX(BookID) FROM Books_tab"));
        for (int i = 1; i <= 3; ++i)
            c().execute(
                QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, Operator) VALUES "
                               "(%1, 'B%2', '可借', 'copyop')")
                    .arg(bookId)
                    .arg(i));
        Dataset ds;
        // The condition leaves out B3, so two of the three copies are read.
        ds.setSql(CopiesSelect(QStringLiteral("BookBarCode <> 'B3'")));
        ds.open();
        QCOMPARE(ds.updateTable(), QStringLiteral("Copies_tab"));
        QCOMPARE(ds.recordCount(), 2);
        QCOMPARE(ds.text(QStringLiteral("BookName")), QStringLiteral("红楼梦"));
        // Both tables have an Operator column, so each is addressed by its table-qualified name.
        QCOMPARE(ds.text(QStringLiteral("Copies_tab.Operator")), QStringLiteral("copyop"));
        QCOMPARE(ds.text(QStringLiteral("Books_tab.Operator")), QStringLiteral("bookop"));
        // BookName comes from the joined title, so it cannot be written.
        QVERIFY(!ds.field(ds.fieldIndex(QStringLiteral("BookName"))).writable);
        ds.edit();
        ds.setValue(QStringLiteral("BookState"), QStringLiteral("破损"));
        ds.post();
        QCOMPARE(ds.text(QStringLiteral("BookState")), QStringLiteral("破损"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookState = '破损'")), 1);
        // Only the copy changes; the title row, including its Operator, is untouched.
        QCOMPARE(c().scalar(QStringLiteral("SELECT Operator FROM Books_tab")).toString(),
                 QStringLiteral("bookop"));
    }

    void keyFilterShowsOnlyChosenRows()
    {
        addBooks(5);
        Dataset ds;
        ds.setSql(QStringLiteral("SELECT * FROM Books_view ORDER BY BookID"));
        ds.open();
        QList<QVariant> keys;
        ds.setCurrentRow(1);
        keys << ds.currentKey();
        ds.setCurrentRow(3);
        keys << ds.currentKey();
        // The filter keeps the rows of the two chosen keys, in the order given, and puts the
        // current row on the first of them.
        ds.setKeyFilter(keys);
        QCOMPARE(ds.recordCount(), 2);
        QCOMPARE(ds.currentKey(), keys.first());
        ds.next();
        QCOMPARE(ds.currentKey(), keys.last());
        // Clearing the filter shows all five rows again.
        ds.clearKeyFilter();
        QCOMPARE(ds.recordCount(), 5);
    }

    // Two workstations save the same field: the second is told what changed
    // and chooses; nothing is lost without a word.
    void aConcurrentChangeOfTheSameFieldAsks_data()
    {
        // Each row is the user's answer to the conflict question: false reloads, true overwrites.
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("reload") << false;
        QTest::newRow("overwrite") << true;
    }

    void aConcurrentChangeOfTheSameFieldAsks()
    {
        QFETCH(bool, overwrite);
        TwoDesks t = openTitleTwice();
        t.mine->edit();
        t.theirs->edit();
        t.theirs->setValue(QStringLiteral("BookName"), QStringLiteral("他们的书名"));
        t.theirs->setValue(QStringLiteral("BookPrice"), 20.5);
        // Their save comes first and conflicts with nothing, so no prompt is shown.
        t.theirs->post();
        QVERIFY(m_prompts->shown.isEmpty());

        t.mine->setValue(QStringLiteral("BookName"), QStringLiteral("我的书名"));
        // The price is set to the value it had when read, so it is not compared and their 20.5 is
        // kept in both outcomes.
        t.mine->setValue(QStringLiteral("BookPrice"), 12.3); // unchanged: not compared
        // The queued answer is what the confirm prompt returns.
        m_prompts->confirmAnswers.enqueue(overwrite);
        const bool abandoned = postAbandoned(*t.mine);
        QCOMPARE(m_prompts->shown.size(), 1);
        const QString asked = m_prompts->lastText();
        QVERIFY2(asked.contains(QStringLiteral("其他工作站已修改")), qPrintable(asked));
        // The prompt names the field and gives the value as read, the value now stored, and the
        // value about to be saved.
        QVERIFY2(asked.contains(
                     QStringLiteral("书刊名称：读取时为“原书名”，现在为“他们的书名”，您要保存为“我的书名”")),
                 qPrintable(asked));
        // Reloading abandons the save; overwriting stores my title.
        QCOMPARE(abandoned, !overwrite);
        QCOMPARE(storedTitleText(QStringLiteral("BookName")),
                 overwrite ? QStringLiteral("我的书名") : QStringLiteral("他们的书名"));
        QCOMPARE(c().scalar(QStringLiteral("SELECT BookPrice FROM Books_tab")).toDouble(), 20.5);
        if (overwrite)
            return;
        // Reloaded: their values on screen, and a second save is no conflict.
        QCOMPARE(t.mine->text(QStringLiteral("BookName")), QStringLiteral("他们的书名"));
        // After the reload the dataset is still in edit mode, showing their values.
        QVERIFY(t.mine->isEditing());
        t.mine->setValue(QStringLiteral("BookName"), QStringLiteral("商量后的书名"));
        t.mine->post();
        // The second save meets no change since the reload, so the prompt count stays at 1.
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(storedTitleText(QStringLiteral("BookName")), QStringLiteral("商量后的书名"));
    }

    void changesOfDifferentFieldsAreBothKept()
    {
        TwoDesks t = openTitleTwice();
        t.theirs->edit();
        t.theirs->setValue(QStringLiteral("Author"), QStringLiteral("他们的作者"));
        t.theirs->post();
        t.mine->edit();
        t.mine->setValue(QStringLiteral("BookName"), QStringLiteral("我的书名"));
        t.mine->setValue(QStringLiteral("BookPrice"), 15);
        // Each side changed different fields, so both changes are kept with no question asked.
        t.mine->post();
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(storedTitleText(QStringLiteral("BookName")), QStringLiteral("我的书名"));
        QCOMPARE(storedTitleText(QStringLiteral("Author")), QStringLiteral("他们的作者"));
    }

    // Older data may hold -1 for true: still what was read, no conflict.
    void aTrueOfOlderDataIsNoConflict()
    {
        c().execute(
            QStringLiteral("INSERT INTO Readers_tab (ReaderName, ReaderCateID, Sex) VALUES ('王', ?, -1)"),
            {firstCategory()});
        Dataset readers;
        readers.setSql(QStringLiteral("SELECT * FROM Readers_tab\nWHERE 1=1\nORDER BY ReaderID"));
        readers.open();
        readers.edit();
        readers.setValue(QStringLiteral("Sex"), false);
        // A stored -1 read as true counts as unchanged, so this check finds no conflict.
        readers.confirmNoConcurrentChange();
        inTransaction(c(), [&] { readers.post(); });
        QVERIFY(m_prompts->shown.isEmpty());
        // false is stored as 0.
        QCOMPARE(count(QStringLiteral("SELECT Sex FROM Readers_tab")), 0);
    }

    void aRowDeletedMeanwhileIsNotSaved()
    {
        TwoDesks t = openTitleTwice();
        t.mine->edit();
        t.mine->setValue(QStringLiteral("BookName"), QStringLiteral("我的书名"));
        // The other desk deletes the row while mine is being edited.
        t.otherConnection->execute(QStringLiteral("DELETE FROM Books_tab"));
        QVERIFY(postAbandoned(*t.mine));
        QCOMPARE(m_prompts->lastText(),
                 QStringLiteral("您编辑期间，其他工作站已删除了这条记录，您的修改无法保存。"));
        // The save is refused, and the edit stays open so my input is not lost.
        QVERIFY(t.mine->isEditing());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")), 0);
    }
    // A row saved through one dataset reaches the others over its table: a
    // follower holding it reads it again in place once the saving event is
    // over, whatever its order; a follower being edited is left alone; a
    // rewritten table is read again at once, on the same row.
    void followersReadWhatAnotherDatasetSaved()
    {
        addBooks(30);
        // editor saves, byName and byNameDesc follow in opposite orders, and editing follows while
        // it is being edited.
        Dataset editor, byName, byNameDesc, editing;
        for (Dataset* ds : {&editor, &byName, &byNameDesc, &editing})
            setUpBooks(*ds);
        // editor reads only 书0007.
        editor.setSql(BooksSelect(QStringLiteral("BookName = '书0007'")));
        byName.setSql(QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookName"));
        byNameDesc.setSql(QStringLiteral("SELECT * FROM Books_view\nWHERE 1=1\nORDER BY BookName DESC"));
        editing.setSql(byName.sqlText());
        // Only editor announces its saves; the other three listen through followRecordChanges.
        announceSavedRecords(editor);
        for (Dataset* ds : {&byName, &byNameDesc, &editing}) {
            followRecordChanges(*ds);
            ds->open();
        }
        byName.setCurrentRow(3);
        editing.setCurrentRow(7);
        editing.edit();
        const int name = byName.fieldIndex(QStringLiteral("BookName"));

        editor.open();
        editor.edit();
        editor.setValue(QStringLiteral("BookName"), QStringLiteral("书0007改"));
        editor.post();
        // Right after the post the follower still shows the old name, because its refresh waits
        // for the event loop.
        QCOMPARE(byName.value(7, name).toString(), QStringLiteral("书0007")); // the save's event runs on
        // QTRY_COMPARE runs the event loop until the refresh arrives. 书0007改 still sorts between
        // 书0007 and 书0008, so it stays at row 7.
        QTRY_COMPARE(byName.value(7, name).toString(), QStringLiteral("书0007改"));
        // In descending order the same row is at 29 - 7 = 22.
        QCOMPARE(byNameDesc.value(22, name).toString(), QStringLiteral("书0007改"));
        QCOMPARE(byName.currentRow(), 3);
        QVERIFY(editing.isEditing());
        // The dataset being edited keeps its old value and stays in edit mode.
        QCOMPARE(editing.value(7, name).toString(), QStringLiteral("书0007"));
        QCOMPARE(editor.value(QStringLiteral("BookName")).toString(), QStringLiteral("书0007改"));

        c().execute(QStringLiteral("UPDATE Books_tab SET Author = '新作者'"));
        // tableRewritten makes followers read again at once, with no event-loop wait.
        recordChanges().tableRewritten(QStringLiteral("Books_tab"));
        QCOMPARE(byName.text(QStringLiteral("Author")), QStringLiteral("新作者"));
        QCOMPARE(byName.currentRow(), 3);
        // The dataset being edited is skipped again and keeps the old author.
        QCOMPARE(editing.text(QStringLiteral("Author")), QStringLiteral("作者"));
        editing.cancel();
    }
};

QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
