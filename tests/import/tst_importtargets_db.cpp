/*
 * Drives the book, reader and publisher import targets against a live database session and checks
 * the row states, the messages and what ends up in the tables. Rows come either from compact
 * "field=text|field=text" specs or from import sources that read spreadsheets, text files, MARC
 * records or another database. Each row goes through an ImportRun, which is begun, fed one row at
 * a time and then finished, committing in batches. init starts an admin session and cleanup ends
 * it, and the checks assume the book and copy tables start empty. Some cases hook the connection's
 * statement observer to count statements or make one fail, and clear it again before the captured
 * locals go out of scope.
 */
#include "core/Connection.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/UserInfo.h"
#include "import/ImportRun.h"
#include "import/ImportSource.h"
#include "import/ImportSourceMarc.h"
#include "import/ImportSourceOther.h"
#include "import/ImportTarget.h"
#include "schema/SchemaDdl.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestSession.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

// These declarations let the two enums serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(dedizo::ImportRecordState)
Q_DECLARE_METATYPE(dedizo::ImportTargetKind)

namespace {

using State = ImportRecordState;

// Resolves a name against the import folder under the test data directory.
QString dataFile(const QString& name)
{
    // DEDIZO_TEST_DATA_DIR must expand to a string literal, because it is joined with the next
    // literal by the preprocessor rather than at run time.
    return QStringLiteral(DEDIZO_TEST_DATA_DIR "/import/") + name;
}

// A row as "field=text|field=text".
ImportPairs pairsOf(const QString& spec)
{
    // Each part is split at its first '=', so a text may itself contain '=', and "BookName=" gives
    // an empty text. SkipEmptyParts drops empty parts, so a trailing or doubled bar adds no pair.
    ImportPairs pairs;
    for (const QString& part : spec.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // The text after '=' comes first in the braces and the field name before it second. A part
        // with no '=' has an index of -1, so both left(-1) and mid(0) give the whole part.
        pairs.append({part.mid(eq + 1), part.left(eq)});
    }
    return pairs;
}

// Gives the field names in row order, so they can be set as a target's import fields lined up with
// the same pairs.
QStringList fieldsOf(const ImportPairs& pairs)
{
    QStringList fields;
    for (const ImportPair& p : pairs)
        fields << p.field;
    return fields;
}

} // namespace

// The import targets writing through datasets of their own, on the kind under test.
class TestImportTargetsDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Created and released together with m_db by the session helpers in init and cleanup.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;

    Connection& c() { return m_db->connection(); }
    // A NULL or non-numeric result becomes 0 through QVariant::toInt.
    int count(const QString& sql) { return c().scalar(sql).toInt(); }
    int books() { return count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")); }
    int copies() { return count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab")); }
    // Titles whose TotalCount is not their number of copies.
    int badTotals()
    {
        // A correlated count per title. For example, a title stored with TotalCount 1 that has two
        // copies adds 1, so 0 means every title's total matches its copies.
        return count(QStringLiteral("SELECT COUNT(*) FROM Books_tab b WHERE TotalCount <> "
                                    "(SELECT COUNT(*) FROM Copies_tab c WHERE c.BookID = b.BookID)"));
    }
    // Writes a fixture title directly, bypassing the import targets. TotalCount is set to the
    // number of barcodes, so fixtures already satisfy badTotals.
    int addBook(const QString& name, const QString& author, const QStringList& barcodes = {})
    {
        c().execute(QStringLiteral(
                        "INSERT INTO Books_tab(BookName, Author, BookType, TotalCount) VALUES (?, ?, ?, ?)"),
                    {name, author, QStringLiteral("图书"), int(barcodes.size())});
        // The new title's id is read back as the largest BookID, which relies on each insert here
        // getting a larger id than the ones before it.
        const int id = count(QStringLiteral("SELECT MAX(BookID) FROM Books_tab"));
        for (const QString& b : barcodes)
            c().execute(
                QStringLiteral("INSERT INTO Copies_tab(BookID, BookBarCode, BookState) VALUES (?, ?, ?)"),
                {id, b, QStringLiteral("可借")});
        return id;
    }

    // Runs rows through a target in one run; the states in row order.
    QList<State> run(ImportTarget& target, const QList<ImportPairs>& rows,
                     QList<QStringList>* messages = nullptr)
    {
        // Messages are read after every row because the target's lastImportMsgs holds only the
        // latest row's messages.
        QList<State> states;
        // Batches of 3 rows, so with seven rows commits happen after the third and sixth rows and
        // at finish.
        ImportRun r(target, 3);
        r.begin();
        for (const ImportPairs& row : rows) {
            states << r.importRow(row);
            if (messages)
                *messages << target.lastImportMsgs();
        }
        // finish commits whatever the last partial batch wrote.
        r.finish();
        return states;
    }
    std::unique_ptr<ImportTarget> target(ImportTargetKind kind, const QStringList& fields,
                                         const QStringList& duplicateFields = {})
    {
        // An empty duplicate-field list leaves only the barcode and code checks, so a title
        // identical to an existing one is written again.
        auto t = ImportTarget::Create(kind);
        t->setImportFields(fields);
        t->setDuplicateCheckFields(duplicateFields);
        return t;
    }

private slots:
    // Each slot gets a fresh admin session, and currentUser() is that session's user.
    void init() { test::startAdminSession(m_db, m_prompts); }
    void cleanup() { test::endSession(m_db, m_prompts); }

    void offeredFields()
    {
        auto books = ImportTarget::Create(ImportTargetKind::Books);
        QCOMPARE(books->GetName(), QStringLiteral("书刊信息"));
        const QStringList names = books->allFieldNames();
        // Counts, ids and the copy state are kept by the system, so they are never offered as
        // import columns.
        for (const char* absent : {"BookID", "TotalCount", "LoanCount", "RemainCount", "CopyID", "BookState"})
            QVERIFY2(!names.contains(QLatin1String(absent)), absent);
        // Book fields first, then the copy fields; a column both have is named by its table.
        QCOMPARE(books->allFields().first().table, QStringLiteral("Books_tab"));
        QCOMPARE(books->allFields().last().table, QStringLiteral("Copies_tab"));
        // Operator is a book field and BookBarCode a copy field, so this ordering confirms book
        // fields come before copy fields.
        QVERIFY(names.indexOf(QStringLiteral("Operator")) < names.indexOf(QStringLiteral("BookBarCode")));
        // RegDate exists in both tables, so the copy's column carries its table prefix. fieldLabel
        // accepts both the bare and the prefixed form.
        QVERIFY(names.contains(QStringLiteral("Copies_tab.RegDate")));
        QVERIFY(names.contains(QStringLiteral("BookRoom")));
        QCOMPARE(books->fieldLabel(QStringLiteral("BookName")), QStringLiteral("书刊名称"));
        QCOMPARE(books->fieldLabel(QStringLiteral("RegDate")), QStringLiteral("书刊登记日期"));
        QCOMPARE(books->fieldLabel(QStringLiteral("Copies_tab.Operator")), QStringLiteral("复本操作员"));
        QCOMPARE(books->requiredFields(), QStringList({"BookName", "Author", "BookType"}));
        // The duplicate-field dialog needs the main dataset's fields, open or not.
        test::tables().BooksQuery.close();
        // The main dataset is the book table alone, which is why a copy column such as BookBarCode
        // is missing from it.
        QVERIFY(books->mainDataset().hasField(QStringLiteral("BookName")));
        QVERIFY(!books->mainDataset().hasField(QStringLiteral("BookBarCode")));
        QVERIFY(ImportTarget::Create(ImportTargetKind::Readers)
                    ->mainDataset()
                    .hasField(QStringLiteral("ReaderCateName")));

        // A user bound to a book room cannot import into other rooms.
        currentUser().BookRoom = QStringLiteral("一楼书库");
        // A user bound to a room also loses the reader's HomePhone column, not just the book room.
        QVERIFY(!ImportTarget::Create(ImportTargetKind::Books)
                     ->allFieldNames()
                     .contains(QStringLiteral("BookRoom")));
        QVERIFY(!ImportTarget::Create(ImportTargetKind::Readers)
                     ->allFieldNames()
                     .contains(QStringLiteral("HomePhone")));
        // currentUser() belongs to the session rather than to the target, so the room must be
        // cleared before later checks create new targets.
        currentUser().BookRoom.clear();

        auto readers = ImportTarget::Create(ImportTargetKind::Readers);
        QCOMPARE(readers->GetName(), QStringLiteral("读者信息"));
        QVERIFY(readers->allFieldNames().contains(QStringLiteral("ReaderCateName")));
        QVERIFY(!readers->allFieldNames().contains(QStringLiteral("ReaderCateID")));
        QCOMPARE(readers->requiredFields(), QStringList({"ReaderName", "ReaderCateName"}));
        // This switch stays on for the rest of the slot, and from here on every reader target
        // requires CardID.
        m_db->dataModule().setCardStoreEnabled(true);
        QVERIFY(ImportTarget::Create(ImportTargetKind::Readers)
                    ->requiredFields()
                    .contains(QStringLiteral("CardID")));
        QCOMPARE(ImportTarget::Create(ImportTargetKind::Publishers)->GetName(), QStringLiteral("出版单位"));
    }

    void prepare_data()
    {
        // kind is carried as an int and cast back in prepare().
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("noCategories");
        QTest::addColumn<QString>("message");
        const int books = int(ImportTargetKind::Books), readers = int(ImportTargetKind::Readers),
                  publishers = int(ImportTargetKind::Publishers);
        // Prepare returns an empty text when the target can run, otherwise the first problem it
        // finds.
        QTest::newRow("nothing assigned") << books << QStringList() << false << "请指定要导入的列。";
        QTest::newRow("book type missing")
            << books << QStringList{"BookName", "Author", "BookBarCode"} << false << "请指定馆藏类型列。";
        QTest::newRow("books complete")
            << books << QStringList{"BookName", "Author", "BookType"} << false << "";
        QTest::newRow("reader category missing")
            << readers << QStringList{"ReaderName", "ReaderCode"} << false << "请指定读者类别列。";
        // This row deletes every reader category before Prepare, so category lookups have nothing
        // to match.
        QTest::newRow("no reader categories")
            << readers << QStringList{"ReaderName", "ReaderCateName"} << true << "系统中未设置任何读者类别。";
        QTest::newRow("publisher name missing")
            << publishers << QStringList{"PublisherISBN"} << false << "请指定出版单位名称列。";
    }
    void prepare()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, fields);
        QFETCH(bool, noCategories);
        QFETCH(QString, message);
        if (noCategories)
            c().execute(QStringLiteral("DELETE FROM ReaderCate_tab"));
        QCOMPARE(target(ImportTargetKind(kind), fields)->Prepare(), message);
    }

    // The rules of one book row against a library holding 红楼梦 (曹雪芹) with copy 000001,
    // duplicates judged by title and author.
    void bookRow_data()
    {
        // Each row runs against a fixture of one existing title with copy 000001. newBooks and
        // newCopies are the rows expected on top of that fixture.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("duplicateFields");
        QTest::addColumn<ImportRecordState>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("newBooks");
        QTest::addColumn<int>("newCopies");
        // Book type, title and author are always present, so Prepare passes for every row.
        const QString book = QStringLiteral("BookType=图书|BookName=%1|Author=%2");
        const QStringList byTitle{"BookName", "Author"};
        QTest::newRow("new book with copy")
            << book.arg("水浒传", "施耐庵") + "|BookBarCode=000002|BookCode=I242/2|BookRoom=一楼书库"
            << byTitle << State::Success << "" << 1 << 1;
        QTest::newRow("new book without copy")
            << book.arg("水浒传", "施耐庵") << byTitle << State::Success << "" << 1 << 0;
        QTest::newRow("existing book without barcode")
            << book.arg("红楼梦", "曹雪芹") << byTitle << State::Duplicate
            << "记录重复：满足重复记录检查条件。" << 0 << 0;
        QTest::newRow("existing book, blanks around the title")
            << book.arg(" 红楼梦 ", "曹雪芹") << byTitle << State::Duplicate
            << "记录重复：满足重复记录检查条件。" << 0 << 0;
        // The title matches, yet the row succeeds by adding a copy to the existing title. The
        // duplicate note is still reported, and that title's TotalCount becomes 2.
        QTest::newRow("existing book with a new barcode adds a copy")
            << book.arg("红楼梦", "曹雪芹") + "|BookBarCode=000002" << byTitle << State::Success
            << "记录重复：满足重复记录检查条件。" << 0 << 1;
        // A barcode already held decides Duplicate even when the title is new.
        QTest::newRow("existing barcode") << book.arg("水浒传", "施耐庵") + "|BookBarCode=000001" << byTitle
                                          << State::Duplicate << "书刊条码 (自编号)已存在。" << 0 << 0;
        // The barcode test runs before the price is parsed, so the bad price never reaches the
        // messages.
        QTest::newRow("existing barcode outweighs a bad price")
            << book.arg("水浒传", "施耐庵") + "|BookBarCode=000001|BookPrice=三十元" << byTitle
            << State::Duplicate << "书刊条码 (自编号)已存在。" << 0 << 0;
        // With no duplicate fields, the same title and author make a second title.
        QTest::newRow("no duplicate fields: same title again")
            << book.arg("红楼梦", "曹雪芹") << QStringList() << State::Success << "" << 1 << 0;
        QTest::newRow("title missing") << "BookType=图书|BookName=|Author=佚名|BookBarCode=000009" << byTitle
                                       << State::Error << "书刊名称不能为空。" << 0 << 0;
        QTest::newRow("bad book price")
            << book.arg("水浒传", "施耐庵") + "|BookPrice=三十元" << byTitle << State::Error
            << "无效的书刊定价：“三十元”不是有效的金额。" << 0 << 0;
        // A currency prefix in front of the amount is accepted as a price.
        QTest::newRow("price with currency") << book.arg("水浒传", "施耐庵") + "|BookPrice=CNY38.00"
                                             << byTitle << State::Success << "" << 1 << 0;
        // The copy fails after the book was written: the book goes too.
        QTest::newRow("bad copy price leaves no book")
            << book.arg("水浒传", "施耐庵") + "|BookBarCode=000003|Price=abc" << byTitle << State::Error
            << "无效的卷册期价格：“abc”不是有效的金额。" << 0 << 0;
        // 41 characters against a 40-character limit. The failure comes only at save time, after
        // the title was written, and the title is rolled back with it.
        QTest::newRow("over-long barcode leaves no book")
            << book.arg("水浒传", "施耐庵") + "|BookBarCode=" + QString(41, QLatin1Char('7')) << byTitle
            << State::Error << "保存记录时出错：书刊条码 (自编号)最多 40 个字符（输入了 41 个）。" << 0 << 0;
        // The two messages are the duplicate note followed by the date error, joined by a space in
        // bookRow. Month 13 and day 45 make the date invalid.
        QTest::newRow("bad copy date on an existing book adds nothing")
            << book.arg("红楼梦", "曹雪芹") + "|BookBarCode=000004|Copies_tab.RegDate=2024/13/45" << byTitle
            << State::Error
            << "记录重复：满足重复记录检查条件。 无效的复本登记日期：“2024/13/45”不是有效的日期。" << 0 << 0;
    }
    void bookRow()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, duplicateFields);
        QFETCH(ImportRecordState, state);
        QFETCH(QString, message);
        QFETCH(int, newBooks);
        QFETCH(int, newCopies);
        // The fixture is created again for every data row because each row gets a fresh session.
        const int existing =
            addBook(QStringLiteral("红楼梦"), QStringLiteral("曹雪芹"), {QStringLiteral("000001")});
        const ImportPairs pairs = pairsOf(row);
        auto t = target(ImportTargetKind::Books, fieldsOf(pairs), duplicateFields);
        QCOMPARE(t->Prepare(), QString());
        QList<QStringList> messages;
        QCOMPARE(run(*t, {pairs}, &messages), QList<State>{state});
        // A row with no messages joins to an empty text, which matches the rows that expect "".
        QCOMPARE(messages.first().join(QLatin1Char(' ')), message);
        QCOMPARE(books(), 1 + newBooks);
        QCOMPARE(copies(), 1 + newCopies);
        QCOMPARE(badTotals(), 0);
        // Only the "existing title with a new barcode" row has this shape, and it must raise the
        // existing title's total from 1 to 2.
        if (newBooks == 0 && newCopies == 1)
            QCOMPARE(
                count(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = %1").arg(existing)), 2);
        // The newest copy is the one with the largest CopyID. Its state, operator and registration
        // date are filled in by the copy insert rule, not by the row.
        if (newCopies == 1) {
            // The copy's insert rule ran: state, registration, operator.
            QSqlQuery q = c().select(QStringLiteral("SELECT BookState, Operator, RegDate FROM Copies_tab "
                                                    "WHERE CopyID = (SELECT MAX(CopyID) FROM Copies_tab)"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("可借"));
            QCOMPARE(q.value(1).toString(), QStringLiteral("Admin"));
            QVERIFY(!q.value(2).isNull());
        }
    }

    // On a server a row's tests are one request, and what the row writes one
    // more per record: a new title with its copy takes three, a copy added to
    // a title already there two (its count update travels with the copy).
    void requestsPerRow()
    {
        // Rows three and five repeat the titles of rows one and two with new barcodes, so they add
        // copies. The other three rows create new titles.
        const QString row = QStringLiteral("BookType=图书|BookName=%1|Author=甲|BookBarCode=%2");
        const QList<ImportPairs> rows{pairsOf(row.arg("书一", "B1")), pairsOf(row.arg("书二", "B2")),
                                      pairsOf(row.arg("书一", "B3")), pairsOf(row.arg("书三", "B4")),
                                      pairsOf(row.arg("书二", "B5"))};
        auto t = target(ImportTargetKind::Books, fieldsOf(rows.first()), {"BookName", "Author"});
        // A batch size of 100 keeps all five rows in one transaction, so no commit falls between
        // the counts.
        ImportRun r(*t, 100);
        r.begin();
        QList<qint64> requests;
        for (const ImportPairs& pairs : rows) {
            // The difference in requests sent, taken around each row, is that row's cost.
            const qint64 before = c().requestsSent();
            QCOMPARE(r.importRow(pairs), State::Success);
            requests << c().requestsSent() - before;
        }
        r.finish();
        QCOMPARE(books(), 3);
        QCOMPARE(copies(), 5);
        QCOMPARE(badTotals(), 0);
        // The second title got its copy in row two and another in row five.
        QCOMPARE(count(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookName = '书二'")), 2);
        // Only a server is checked. The first row is left out because it also fetches the batch
        // date, leaving new title 3, added copy 2, new title 3, added copy 2.
        if (!c().isFileDatabase())
            QCOMPARE(requests.mid(1), QList<qint64>({3, 2, 3, 2})); // the first also asks the date
    }

    // A user with a book room adds copies only to titles the room shows:
    // the first of them by BookID; a title held elsewhere only is an error.
    void copyToTitleOfTheRoom()
    {
        // This title's only copy ends up in room 二室, so a user bound to 一室 does not see it.
        const int elsewhere = addBook(QStringLiteral("红楼梦"), QStringLiteral("曹雪芹"), {"000001"});
        c().execute(QStringLiteral("UPDATE Copies_tab SET BookRoom = '二室'"));
        // The first 水浒传 has no copies, so it is shown in no room.
        addBook(QStringLiteral("水浒传"), QStringLiteral("施耐庵"));
        const int second = addBook(QStringLiteral("水浒传"), QStringLiteral("施耐庵"), {"000002"});
        const int third = addBook(QStringLiteral("水浒传"), QStringLiteral("施耐庵"), {"000003"});
        // The second and third 水浒传 each hold one copy in 一室, so both are visible and the lower
        // BookID, second, is chosen.
        c().execute(QStringLiteral("UPDATE Copies_tab SET BookRoom = '一室' WHERE BookID IN (%1, %2)")
                        .arg(second)
                        .arg(third));
        currentUser().BookRoom = QStringLiteral("一室");
        const QString row = QStringLiteral("BookType=图书|BookName=%1|Author=%2|BookBarCode=%3");
        const QList<ImportPairs> rows{pairsOf(row.arg("红楼梦", "曹雪芹", "000011")),
                                      pairsOf(row.arg("水浒传", "施耐庵", "000012"))};
        auto t = target(ImportTargetKind::Books, fieldsOf(rows.first()), {"BookName", "Author"});
        QList<QStringList> messages;
        const QList<State> states = run(*t, rows, &messages);
        // The room is cleared right after the run so that a failing comparison below cannot leave
        // it set.
        currentUser().BookRoom.clear();
        QCOMPARE(states, QList<State>({State::Error, State::Success}));
        // The duplicate test finds the title, but adding the copy then finds no visible title,
        // which yields two messages and an error.
        QCOMPARE(messages[0], QStringList({"记录重复：满足重复记录检查条件。",
                                           "新增复本前未找到目标书刊重复记录的信息。"}));
        QCOMPARE(count(QStringLiteral("SELECT BookID FROM Copies_tab WHERE BookBarCode = '000012'")), second);
        // The title held only elsewhere still has just its fixture copy.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(elsewhere)),
                 1);
        QCOMPARE(badTotals(), 0);
    }

    // A blank duplicate field matches records where it is NULL or only blanks.
    void blankDuplicateField()
    {
        // The first title's Publisher becomes two blanks. The update runs before the second title
        // exists, so only the first is affected.
        addBook(QStringLiteral("红楼梦"), QStringLiteral("曹雪芹"));
        c().execute(QStringLiteral("UPDATE Books_tab SET Publisher = '  '"));
        addBook(QStringLiteral("水浒传"), QStringLiteral("施耐庵")); // Publisher NULL
        const QList<ImportPairs> rows{
            pairsOf("BookType=图书|BookName=红楼梦|Author=曹雪芹|Publisher="),
            pairsOf("BookType=图书|BookName=水浒传|Author=施耐庵|Publisher="),
            pairsOf("BookType=图书|BookName=水浒传|Author=施耐庵|Publisher=中华书局")};
        auto t = target(ImportTargetKind::Books, fieldsOf(rows.first()), {"BookName", "Publisher"});
        // An empty Publisher matches both the blank and the NULL record. The third row names a
        // publisher, so it is new.
        QCOMPARE(run(*t, rows), QList<State>({State::Duplicate, State::Duplicate, State::Success}));
        // Trimming both sides in the WHERE clause is what lets blanks-only values equal an empty
        // one.
        QVERIFY(t->duplicateWhereSQL().contains(QStringLiteral("RTRIM(LTRIM(Publisher))")));
        QCOMPARE(books(), 3);
    }

    // The ISBN-10 and the ISBN-13 of a book are one book to the duplicate
    // test; the text is stored as it came.
    void duplicateByStandardNumber()
    {
        addBook(QStringLiteral("'94中国发展报告"), QStringLiteral("某著者"));
        // The stored number is an ISBN-10 written with hyphens.
        c().execute(QStringLiteral("UPDATE Books_tab SET ISBNISSN = '7-5037-1744-0'"));
        const QList<ImportPairs> rows{
            pairsOf("BookType=图书|BookName=发展报告|Author=甲|ISBNISSN=9787503717444"),
            pairsOf("BookType=图书|BookName=另一本|Author=乙|ISBNISSN=978-7-5037-1745-1"),
            pairsOf("BookType=图书|BookName=第三本|Author=丙|ISBNISSN=7 5037 1745 X")};
        auto t = target(ImportTargetKind::Books, fieldsOf(rows.first()), {"ISBNISSN"});
        // Row one is the ISBN-13 form of the stored number. Row three is an ISBN-10 with the same
        // nine core digits as row two, which was written earlier in this run, so duplicates also
        // see rows from the same run.
        QCOMPARE(run(*t, rows), QList<State>({State::Duplicate, State::Success, State::Duplicate}));
        QCOMPARE(books(), 2);
        // The comparison normalises the number, but the column keeps the hyphens exactly as
        // imported.
        QCOMPARE(
            c().scalar(QStringLiteral("SELECT ISBNISSN FROM Books_tab WHERE BookName = '另一本'")).toString(),
            QStringLiteral("978-7-5037-1745-1"));
    }

    // The spreadsheet LibreOffice wrote, header row skipped, twice: the second run
    // imports nothing.
    void catalogueTwice_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "catalogue.xlsx";
        QTest::newRow("xls") << "catalogue.xls";
        QTest::newRow("csv") << "catalogue.csv";
    }
    void catalogueTwice()
    {
        QFETCH(QString, file);
        // ForFile picks the source for the file, and Open must then succeed on the same path.
        auto source = ImportSource::ForFile(dataFile(file));
        QVERIFY(source && source->Open(dataFile(file)));
        ImportTable table;
        // On failure the source's error text is shown. Only the first table of each file is read.
        QVERIFY2(source->ReadTable(source->TableNames().first(), &table), qPrintable(source->errorText()));
        const QStringList fieldOfColumn{"BookName", "Author",   "BookType",  "ISBNISSN",   "BookBarCode",
                                        "BookCode", "BookRoom", "BookPrice", "PublishDate"};
        auto t = target(ImportTargetKind::Books, fieldOfColumn, {"BookName", "Author"});
        QCOMPARE(t->Prepare(), QString());
        QList<ImportPairs> rows;
        // Starting at index 1 skips the header row.
        for (qsizetype i = 1; i < table.rows.size(); ++i)
            rows << MakeImportPairs(table.rows[i], fieldOfColumn);
        // The sixth data row has no title, as the messages below confirm. Six successes give five
        // titles because two rows share one title.
        QCOMPARE(run(*t, rows), QList<State>({State::Success, State::Success, State::Success, State::Success,
                                              State::Success, State::Error, State::Success}));
        QCOMPARE(books(), 5);
        QCOMPARE(copies(), 5);
        QCOMPARE(badTotals(), 0);
        QSqlQuery q = c().select(QStringLiteral("SELECT b.ISBNISSN, b.BookPrice, b.PublishDate, b.TotalCount "
                                                "FROM Books_tab b WHERE b.BookName = '红楼梦'"));
        QVERIFY(q.next());
        // The ISBN, price and publish date come through the same from every file format.
        QCOMPARE(q.value(0).toString(), QStringLiteral("9787020002207"));
        QCOMPARE(q.value(1).toDouble(), 59.7);
        QCOMPARE(q.value(2).toString(), QStringLiteral("2008/07/01"));
        QCOMPARE(q.value(3).toInt(), 2);
        // The open query is released before the next statement runs on the connection.
        q.finish();
        QCOMPARE(c().scalar(QStringLiteral("SELECT BookRoom FROM Copies_tab WHERE BookBarCode = '000202'"))
                     .toString(),
                 QStringLiteral("二楼书库"));

        QList<QStringList> messages;
        // On the second run every row that was written earlier is refused, and the row without a
        // title is still an error.
        QCOMPARE(run(*t, rows, &messages),
                 QList<State>({State::Duplicate, State::Duplicate, State::Duplicate, State::Duplicate,
                               State::Duplicate, State::Error, State::Duplicate}));
        // The first row is refused on its barcode. The fourth row, with no barcode of its own, is
        // judged on title and author.
        QCOMPARE(messages[0], QStringList{"书刊条码 (自编号)已存在。"});
        QCOMPARE(messages[3], QStringList{"记录重复：满足重复记录检查条件。"});
        QCOMPARE(messages[5], QStringList{"书刊名称不能为空。"});
        QCOMPARE(books(), 5);
        QCOMPARE(copies(), 5);
    }

    // With the header row not skipped it is a row like any other: here its
    // price heading cannot be a price.
    void headerRowUnticked()
    {
        // Row 0 here is the header row, imported as data.
        auto source = ImportSource::ForFile(dataFile("catalogue.xlsx"));
        QVERIFY(source->Open(dataFile("catalogue.xlsx")));
        ImportTable table;
        QVERIFY(source->ReadTable(source->TableNames().first(), &table));
        const QStringList fieldOfColumn{"BookName",    "Author",   "BookType", "ISBNISSN",
                                        "BookBarCode", "BookCode", "BookRoom", "BookPrice"};
        auto t = target(ImportTargetKind::Books, fieldOfColumn);
        QList<QStringList> messages;
        const QList<State> states = run(*t, {MakeImportPairs(table.rows[0], fieldOfColumn)}, &messages);
        QCOMPARE(states, QList<State>{State::Error});
        // The price heading text is not an amount, so the whole row is refused.
        QCOMPARE(messages[0], QStringList{"无效的书刊定价：“定价”不是有效的金额。"});
        // Without the price column the heading row is imported as a book.
        t->setImportFields(fieldOfColumn.mid(0, 7));
        QCOMPARE(run(*t, {MakeImportPairs(table.rows[0], fieldOfColumn.mid(0, 7))}),
                 QList<State>{State::Success});
        // The only book is the header row, so its title cell becomes the book name.
        QCOMPARE(c().scalar(QStringLiteral("SELECT BookName FROM Books_tab")).toString(),
                 QStringLiteral("书名"));
    }

    // Readers from the GBK text file: the hook's conversions and messages.
    void readersFromGbkText()
    {
        auto source = ImportSource::ForFile(dataFile("readers-gbk.csv"));
        QVERIFY(source->Open(dataFile("readers-gbk.csv")));
        ImportTable table;
        QVERIFY(source->ReadTable(source->TableNames().first(), &table));
        // Reading the header's first cell as Chinese text shows that the GBK bytes were decoded.
        QCOMPARE(table.rows[0][0], QStringLiteral("姓名"));
        const QStringList fieldOfColumn{"ReaderName", "ReaderCode", "ReaderCateName", "Sex",
                                        "BirthDate",  "CorpName",   "CardID"};
        auto t = target(ImportTargetKind::Readers, fieldOfColumn);
        QCOMPARE(t->Prepare(), QString());
        QList<ImportPairs> rows;
        for (qsizetype i = 1; i < table.rows.size(); ++i)
            rows << MakeImportPairs(table.rows[i], fieldOfColumn);
        QList<QStringList> messages;
        // The six data rows are two good readers, an invalid sex, an unknown category, an empty
        // name, and a repeat of a reader code already imported in this run.
        QCOMPARE(run(*t, rows, &messages), QList<State>({State::Success, State::Success, State::Error,
                                                         State::Error, State::Error, State::Duplicate}));
        QCOMPARE(messages[2], QStringList{"无效的性别：“未知”不是有效的逻辑值。"});
        QCOMPARE(messages[3], QStringList{"无效的读者类别，系统中不存在。"});
        QCOMPARE(messages[4], QStringList{"读者姓名不能为空。"});
        QCOMPARE(messages[5], QStringList{"读者编码已存在。"});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")), 2);
        QSqlQuery q =
            c().select(QStringLiteral("SELECT Sex, BirthDate, ReaderCateID, Operator FROM Readers_tab "
                                      "WHERE ReaderCode = 'R0002'"));
        QVERIFY(q.next());
        // The text in that row's Sex column converts to false.
        QCOMPARE(q.value(0).toBool(), false);
        QCOMPARE(q.value(1).toDate(), QDate(1985, 11, 3));
        // The category name in the row is stored as the id of the matching category.
        QVERIFY(q.value(2).toInt() > 0);
        QCOMPARE(q.value(3).toString(), QStringLiteral("Admin"));
    }

    // Readers judged duplicate by category compare the category, not an empty value.
    void readerDuplicateByCategory()
    {
        const QList<ImportPairs> rows{pairsOf("ReaderName=张三|ReaderCateName=普通读者"),
                                      pairsOf("ReaderName=张三|ReaderCateName=普通读者")};
        auto t = target(ImportTargetKind::Readers, fieldsOf(rows.first()), {"ReaderName", "ReaderCateName"});
        // ReaderCateName is a candidate duplicate field even though the table stores only the
        // category id, so the test compares the category and not an empty column.
        QCOMPARE(t->duplicateCandidateFields(), QStringList({"ReaderName", "ReaderCateName"}));
        QCOMPARE(run(*t, rows), QList<State>({State::Success, State::Duplicate}));
    }

    // A reader code already taken decides the row before its category is
    // judged: the row is a duplicate, with that message alone.
    void readerCodeTakenBeforeCategory()
    {
        const QList<ImportPairs> rows{pairsOf("ReaderCode=R001|ReaderName=张三|ReaderCateName=普通读者"),
                                      pairsOf("ReaderCode=R001|ReaderName=李四|ReaderCateName=无此类别"),
                                      pairsOf("ReaderCode=R002|ReaderName=王五|ReaderCateName=无此类别")};
        auto t = target(ImportTargetKind::Readers, fieldsOf(rows.first()));
        QList<QStringList> messages;
        // The second row reuses the first row's reader code, so its unknown category is never
        // judged. The third row has a new code, so its category is judged and refused.
        QCOMPARE(run(*t, rows, &messages), QList<State>({State::Success, State::Duplicate, State::Error}));
        // The message is built from the field's own label, so it follows any change of label.
        QCOMPARE(messages[1], QStringList{t->fieldLabel(QStringLiteral("ReaderCode")) + "已存在。"});
        QCOMPARE(messages[2], QStringList{"无效的读者类别，系统中不存在。"});
    }

    void readerCardStore()
    {
        // The card table is created with the DDL for the database kind under test, and it holds
        // one card.
        c().execute(cardStoreCreateStatement(m_db->kind()));
        c().execute(QStringLiteral("INSERT INTO CardStore(CardID) VALUES ('C0001')"));
        // With the store enabled, a CardID must be present and must exist in that table.
        m_db->dataModule().setCardStoreEnabled(true);
        const QList<ImportPairs> rows{pairsOf("ReaderName=张三|ReaderCateName=普通读者|CardID=C0001"),
                                      pairsOf("ReaderName=李四|ReaderCateName=普通读者|CardID=C0404"),
                                      pairsOf("ReaderName=王五|ReaderCateName=普通读者|CardID=")};
        auto t = target(ImportTargetKind::Readers, fieldsOf(rows.first()));
        QList<QStringList> messages;
        // The second card is not in the store, and the third row leaves the card empty.
        QCOMPARE(run(*t, rows, &messages), QList<State>({State::Success, State::Error, State::Error}));
        QCOMPARE(messages[1], QStringList{"无效的证卡编码。"});
        QCOMPARE(messages[2], QStringList{"证卡编码不能为空。"});
    }

    void publishers()
    {
        auto source = ImportSource::ForFile(dataFile("publishers.csv"));
        QVERIFY(source->Open(dataFile("publishers.csv")));
        ImportTable table;
        QVERIFY(source->ReadTable(source->TableNames().first(), &table));
        const QStringList fieldOfColumn{"PublisherName", "PublisherISBN", "PublisherPlace"};
        // The publisher table may already hold entries, so results are measured against this
        // count.
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab"));
        auto t = target(ImportTargetKind::Publishers, fieldOfColumn);
        QList<ImportPairs> rows;
        for (qsizetype i = 1; i < table.rows.size(); ++i)
            rows << MakeImportPairs(table.rows[i], fieldOfColumn);
        const QList<State> states = run(*t, rows);
        // The shipped list may already hold some of them; a repeat is never written twice.
        QCOMPARE(states.last(), State::Duplicate);
        // Only rows reported as successes add publishers.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab")),
                 before + int(states.count(State::Success)));
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM Publishers_tab WHERE PublisherName = '清华大学出版社'")),
                 1);
    }

    // A refused row in the middle of a batch costs only that row, also on
    // PostgreSQL where a failed statement spoils the transaction; a stop
    // commits what was done.
    void runKeepsOtherRowsAndStops()
    {
        QList<ImportPairs> rows;
        // Eight rows with distinct titles and barcodes. The fourth row's barcode has 45
        // characters, which is over the limit.
        for (int i = 0; i < 8; ++i)
            rows << pairsOf(QStringLiteral("BookType=图书|BookName=书%1|Author=甲|BookBarCode=%2")
                                .arg(i)
                                .arg(i == 3 ? QString(45, QLatin1Char('9')) : QStringLiteral("B%1").arg(i)));
        auto t = target(ImportTargetKind::Books, fieldsOf(rows.first()));
        QList<int> commits;
        ImportRun r(*t, 3);
        // The observer receives the number of rows handled so far at each commit. It counts the
        // refused row too, as 3, 6, 7 shows.
        r.setCommitObserver([&commits](int n) { commits << n; });
        r.begin();
        // Feeding only seven of the eight rows and then calling finish acts as a stop, and finish
        // still commits the seventh row.
        for (int i = 0; i < 7; ++i) // stopped before the last row
            r.importRow(rows[i]);
        r.finish();
        // The refused fourth row did not undo the first commit or spoil the second batch.
        QCOMPARE(commits, QList<int>({3, 6, 7}));
        QCOMPARE(r.count(State::Success), 6);
        QCOMPARE(r.count(State::Error), 1);
        QCOMPARE(books(), 6);
        QCOMPARE(copies(), 6);
        QCOMPARE(badTotals(), 0);
        // No transaction is left open after finish.
        QVERIFY(!c().inTransaction());
    }

    // A statement that fails in the middle of a row (here the duplicate test of
    // the second row) costs that row only; the next rows start clean.
    void statementFailureMidRow()
    {
        QList<ImportPairs> rows;
        for (int i = 0; i < 3; ++i)
            rows << pairsOf(QStringLiteral("BookType=图书|BookName=书%1|Author=甲|BookBarCode=B%1").arg(i));
        auto t = target(ImportTargetKind::Books, fieldsOf(rows.first()), {"BookName"});
        int duplicateTests = 0;
        // Only the second duplicate-count statement throws, and that count belongs to the second
        // row.
        c().setStatementObserver([&duplicateTests](const QString& sql) {
            if (sql.startsWith(QLatin1String("SELECT COUNT(*) FROM Books_tab WHERE")) &&
                ++duplicateTests == 2)
                throw DatabaseError(QStringLiteral("连接中断"), sql);
        });
        QList<QStringList> messages;
        const QList<State> states = run(*t, rows, &messages);
        // The observer captures a local by reference, so it is cleared before the function can
        // return.
        c().setStatementObserver({});
        QCOMPARE(states, QList<State>({State::Success, State::Error, State::Success}));
        // The thrown database error reaches the row's messages behind the save-error prefix.
        QCOMPARE(messages[1], QStringList{"保存记录时出错：连接中断"});
        QCOMPARE(books(), 2);
        QCOMPARE(copies(), 2);
        QCOMPARE(badTotals(), 0);
    }

    // A batch is one transaction, so one server date: it is asked once per
    // batch, not for every book and copy, and every row carries it.
    void serverDateOncePerBatch()
    {
        QList<ImportPairs> rows;
        for (int i = 0; i < 7; ++i)
            rows << pairsOf(QStringLiteral("BookType=图书|BookName=书%1|Author=甲|BookBarCode=B%1").arg(i));
        auto t = target(ImportTargetKind::Books, fieldsOf(rows.first()));
        int asked = 0;
        // Counts the statements that ask the server for its timestamp.
        c().setStatementObserver([&asked](const QString& sql) {
            if (sql.contains(QLatin1String("LOCALTIMESTAMP")))
                ++asked;
        });
        // Seven rows with a batch size of 3 make batches of 3, 3 and 1.
        run(*t, rows); // batches of 3, 3 and 1 rows
        c().setStatementObserver({});
        // A file database asks nothing, while a server is asked once per batch, giving three.
        QCOMPARE(asked, c().isFileDatabase() ? 0 : 3);
        const QDate today = c().serverNow().date();
        for (const QString& table : {QStringLiteral("Books_tab"), QStringLiteral("Copies_tab")}) {
            // A fresh dataset per table reads every stored row, and every RegDate must equal the
            // server's date.
            Dataset stored;
            stored.setSql(QStringLiteral("SELECT * FROM %1").arg(table));
            stored.open();
            QCOMPARE(stored.recordCount(), 7);
            for (int i = 0; i < 7; ++i)
                QCOMPARE(stored.value(i, stored.fieldIndex(QStringLiteral("RegDate"))).toDate(), today);
        }
    }

    // ImportRecord called without a run is still all or nothing.
    void recordOnItsOwn()
    {
        // The copy price is invalid, so the title written before the copy must be undone as well.
        const ImportPairs bad =
            pairsOf("BookType=图书|BookName=水浒传|Author=施耐庵|BookBarCode=000003|Price=abc");
        auto t = target(ImportTargetKind::Books, fieldsOf(bad));
        // ImportRecord is called directly, without begin or finish from an ImportRun.
        QCOMPARE(t->ImportRecord(bad), State::Error);
        QCOMPARE(t->lastImportMsgs(), QStringList{"无效的卷册期价格：“abc”不是有效的金额。"});
        QCOMPARE(books(), 0);
        // The same row without the bad price now succeeds, which shows that nothing from the
        // failed attempt remained.
        QCOMPARE(t->ImportRecord(pairsOf("BookType=图书|BookName=水浒传|Author=施耐庵|BookBarCode=000003")),
                 State::Success);
        QCOMPARE(books(), 1);
        QCOMPARE(copies(), 1);
        // A record imported on its own leaves no transaction open.
        QVERIFY(!c().inTransaction());
    }

    // A NUL character in a text is refused alike on both kinds, naming the
    // field, before anything is written ("␀" stands for it below).
    void nulCharacterRefused_data()
    {
        QTest::addColumn<ImportTargetKind>("kind");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("book title") << ImportTargetKind::Books
                                    << "BookType=图书|BookName=红␀楼梦|Author=曹雪芹|BookBarCode=000003"
                                    << "书刊名称含有空字符（NUL），不能导入。";
        QTest::newRow("copy barcode")
            << ImportTargetKind::Books << "BookType=图书|BookName=红楼梦|Author=曹雪芹|BookBarCode=0003␀"
            << "书刊条码 (自编号)含有空字符（NUL），不能导入。";
        QTest::newRow("reader memo") << ImportTargetKind::Readers
                                     << "ReaderName=李明|ReaderCateName=普通读者|Memo=␀"
                                     << "备注含有空字符（NUL），不能导入。";
        QTest::newRow("publisher") << ImportTargetKind::Publishers << "PublisherName=本校␀印刷厂"
                                   << "出版单位名称含有空字符（NUL），不能导入。";
    }
    void nulCharacterRefused()
    {
        QFETCH(ImportTargetKind, kind);
        QFETCH(QString, row);
        QFETCH(QString, message);
        // The visible placeholder is replaced with a real QChar(0) before the row is built.
        const ImportPairs pairs = pairsOf(QString(row).replace(QStringLiteral("␀"), QString(QChar(0))));
        auto t = target(kind, fieldsOf(pairs));
        // The total across the three tables must not change, whichever kind is under test.
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")) +
                           count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")) +
                           count(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab"));
        QList<QStringList> messages;
        QCOMPARE(run(*t, {pairs}, &messages), QList<State>{State::Error});
        // value(0) yields an empty list instead of failing if no messages were collected.
        QCOMPARE(messages.value(0), QStringList{message});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Books_tab")) +
                     count(QStringLiteral("SELECT COUNT(*) FROM Readers_tab")) +
                     count(QStringLiteral("SELECT COUNT(*) FROM Publishers_tab")),
                 before);
    }

    // An empty input code is made from the name, as the editors make it; a
    // given one is kept.
    void inputCodesFilled_data()
    {
        QTest::addColumn<ImportTargetKind>("kind");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("code");
        // The expected code is one capital letter per character of the name, so the three
        // characters give three letters and the five-character publisher name below gives five.
        QTest::newRow("book") << ImportTargetKind::Books << "BookType=图书|BookName=物权法|Author=佚名"
                              << "SELECT BookInputCode FROM Books_tab WHERE BookName = '物权法'"
                              << "WQF";
        // A code given in the row is stored as it is.
        QTest::newRow("book with its own code")
            << ImportTargetKind::Books << "BookType=图书|BookName=物权法|Author=佚名|BookInputCode=WQFX"
            << "SELECT BookInputCode FROM Books_tab WHERE BookName = '物权法'"
            << "WQFX";
        QTest::newRow("reader") << ImportTargetKind::Readers << "ReaderName=李明|ReaderCateName=普通读者"
                                << "SELECT ReaderInputCode FROM Readers_tab WHERE ReaderName = '李明'"
                                << "LM";
        QTest::newRow("publisher") << ImportTargetKind::Publishers << "PublisherName=本校印刷厂"
                                   << "SELECT PublisherInputCode FROM Publishers_tab WHERE PublisherName = "
                                      "'本校印刷厂'"
                                   << "BXYSC";
    }
    void inputCodesFilled()
    {
        QFETCH(ImportTargetKind, kind);
        QFETCH(QString, row);
        QFETCH(QString, sql);
        QFETCH(QString, code);
        const ImportPairs pairs = pairsOf(row);
        auto t = target(kind, fieldsOf(pairs));
        QList<QStringList> messages;
        QCOMPARE(run(*t, {pairs}, &messages), QList<State>{State::Success});
        QCOMPARE(c().scalar(sql).toString(), code);
    }

    // A run writes through datasets of its own: the data module's, which the
    // lists show (with sums over their views' columns), are never touched.
    void sharedDatasetsUntouched_data()
    {
        QTest::addColumn<ImportTargetKind>("kind");
        QTest::addColumn<QString>("row");
        QTest::newRow("books") << ImportTargetKind::Books
                               << "BookType=图书|BookName=水浒传|Author=施耐庵|BookBarCode=000003";
        QTest::newRow("readers") << ImportTargetKind::Readers << "ReaderName=李明|ReaderCateName=普通读者";
        QTest::newRow("publishers") << ImportTargetKind::Publishers << "PublisherName=本校印刷厂";
    }
    void sharedDatasetsUntouched()
    {
        QFETCH(ImportTargetKind, kind);
        QFETCH(QString, row);
        // One book exists so that the shared book dataset has a row to show.
        addBook(QStringLiteral("红楼梦"), QStringLiteral("曹雪芹"));
        const QList<Dataset*> shared{&test::tables().BooksQuery, &test::tables().CopiesQuery,
                                     &test::tables().ReadersQuery, &test::tables().PublishersQuery};
        const QString sql = QStringLiteral("SELECT * FROM Books_view ORDER BY BookID");
        // The shared book dataset is pointed at the view and opened, as a list would leave it.
        test::tables().BooksQuery.setSql(sql);
        test::tables().BooksQuery.open();
        int changes = 0;
        for (Dataset* d : shared) {
            // Any open or close of the four shared datasets during the run would be counted here.
            connect(d, &Dataset::opened, this, [&changes] { ++changes; });
            connect(d, &Dataset::closed, this, [&changes] { ++changes; });
        }
        const ImportPairs pairs = pairsOf(row);
        QStringList fields;
        for (const ImportPair& p : pairs)
            fields << p.field;
        auto t = target(kind, fields);
        QCOMPARE(run(*t, {pairs}), QList<State>{State::Success});
        // The run must not have opened or closed any shared dataset.
        QCOMPARE(changes, 0);
        // The shared dataset also kept its SQL text and stayed open.
        QCOMPARE(test::tables().BooksQuery.sqlText(), sql);
        QVERIFY(test::tables().BooksQuery.isOpen());
        // The lambdas capture a local counter, so they are disconnected before it goes out of
        // scope.
        for (Dataset* d : shared)
            disconnect(d, nullptr, this, nullptr);
        test::tables().BooksQuery.close();
    }

    // CNMARC records with holdings: one row per copy, book fields from the parser.
    void marcSource()
    {
        auto source = ImportSource::ForFile(dataFile("cnmarc-holdings.iso"));
        // The file name leads ForFile to the MARC source.
        QVERIFY(dynamic_cast<ImportSourceMarc*>(source.get()));
        QVERIFY(source->Open(dataFile("cnmarc-holdings.iso")));
        ImportTable table;
        QVERIFY2(source->ReadTable(source->TableNames().first(), &table), qPrintable(source->errorText()));
        // A MARC source always yields the parser's fixed column list.
        QCOMPARE(table.columns, ImportSourceMarc::Columns());
        // The parser gives one row per copy held, 15 in this file.
        QCOMPARE(table.rows.size(), 15);
        // indexOf returns -1 for a missing column name.
        auto col = [&table](const QString& name) { return int(table.columns.indexOf(name)); };
        // Returns the first row with the given barcode, or an empty list when no row has it.
        auto rowsWith = [&](const QString& barcode) {
            for (const QStringList& r : table.rows)
                if (r[col("BookBarCode")] == barcode)
                    return r;
            return QStringList();
        };
        const QStringList d1 = rowsWith(QStringLiteral("D0300001"));
        QVERIFY(!d1.isEmpty());
        QVERIFY2(d1[col("BookName")].contains(QStringLiteral("中国发展报告")),
                 qPrintable(d1[col("BookName")]));
        QCOMPARE(d1[col("BookCode")], QStringLiteral("F124/26"));
        QCOMPARE(d1[col("BookRoom")], QStringLiteral("二楼书库"));
        // Two copies of one record carry the same title.
        QCOMPARE(rowsWith(QStringLiteral("D0300002"))[col("BookName")], d1[col("BookName")]);
        const QStringList r906 = rowsWith(QStringLiteral("1708903"));
        QCOMPARE(r906[col("Price")], QStringLiteral("80"));
        QCOMPARE(r906[col("BookRoom")], QStringLiteral("bk"));
        QCOMPARE(rowsWith(QStringLiteral("1683011"))[col("ISBNISSN")].isEmpty(), false);

        // Imported with every column assigned by name: the electronic and the printed
        // '97 report share title and ISBN, so the printed one (without copies) is a
        // duplicate: 9 titles, 10 copies.
        auto t = target(ImportTargetKind::Books, table.columns, {"BookName", "ISBNISSN"});
        QCOMPARE(t->Prepare(), QString());
        QList<ImportPairs> rows;
        for (const QStringList& r : std::as_const(table.rows))
            rows << MakeImportPairs(r, table.columns);
        QList<QStringList> messages;
        const QList<State> states = run(*t, rows, &messages);
        // If any row fails, the first error's messages are printed.
        QVERIFY2(!states.contains(State::Error),
                 qPrintable(messages.value(states.indexOf(State::Error)).join(' ')));
        // Of the 15 rows, one is a duplicate and the other 14 fold into 9 titles and 10 copies.
        QCOMPARE(states.count(State::Duplicate), 1);
        QCOMPARE(books(), 9);
        QCOMPARE(copies(), 10);
        QCOMPARE(badTotals(), 0);
    }

    // Another database described by a connection text: tables and SQL text.
    void otherSource()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("old.db"));
        {
            // Builds a small SQLite database with one table and a view, using its own connection
            // name.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-old"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE books(title TEXT, price REAL, bought DATE)")));
            QVERIFY(q.exec(
                QStringLiteral("INSERT INTO books VALUES ('红楼梦', 59.7, NULL), ('水浒传', 35, NULL)")));
            QVERIFY(q.exec(QStringLiteral("CREATE VIEW cheap AS SELECT title FROM books WHERE price < 40")));
            // The handle lives only inside this block, because Qt's removeDatabase should run only
            // after every QSqlDatabase for the connection is gone.
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make-old"));
        ImportSourceOther source;
        // Opening a missing file fails, and the error text says the file does not exist.
        QVERIFY(!source.Open(QStringLiteral("Driver=QSQLITE;Database=") +
                             dir.filePath(QStringLiteral("none.db"))));
        QVERIFY(source.errorText().contains(QStringLiteral("文件不存在")));
        QVERIFY2(source.Open(QStringLiteral("Driver=QSQLITE;Database=") + file),
                 qPrintable(source.errorText()));
        QCOMPARE(source.fileFormat(), ImportFileFormat::Other);
        // Both tables and views are listed.
        QCOMPARE(source.TableNames(), QStringList({"books", "cheap"}));
        ImportTable t;
        QVERIFY(source.ReadTable(QStringLiteral("books"), &t));
        QCOMPARE(t.columns, QStringList({"title", "price", "bought"}));
        // Numbers are read back as text, and NULL dates as empty strings.
        QCOMPARE(t.rows, QList<QStringList>({{"红楼梦", "59.7", ""}, {"水浒传", "35", ""}}));
        QVERIFY(source.canReadQuery());
        // A query can rename its columns, which lets them match target field names.
        QVERIFY(source.ReadQuery(QStringLiteral("SELECT title AS BookName FROM cheap"), &t));
        QCOMPARE(t.columns, QStringList{"BookName"});
        QCOMPARE(t.rows, QList<QStringList>{{"水浒传"}});
        // A failing query returns false, with a read-error text.
        QVERIFY(!source.ReadQuery(QStringLiteral("SELECT nothing FROM nowhere"), &t));
        QVERIFY(source.errorText().startsWith(QStringLiteral("读取数据时出错")));
        // The source is closed before it is opened again below.
        source.Close();

        // The database under test reached by its own description.
        addBook(QStringLiteral("红楼梦"), QStringLiteral("曹雪芹"));
        const ConnectParams& p = m_db->params();
        // The database under test is described in the connection text form: SQLite by file path,
        // otherwise PostgreSQL by server, port, database, user and password.
        const QString description =
            p.kind == DbKind::File
                ? QStringLiteral("Driver=QSQLITE;Database=") + p.database
                : QStringLiteral("Driver=QPSQL;Server=%1;Port=%2;Database=%3;User=%4;Password=%5")
                      .arg(p.server)
                      .arg(p.port)
                      .arg(p.database, p.user, p.password);
        QVERIFY2(source.Open(description), qPrintable(source.errorText()));
        // The comparison ignores case because a server may report table names in lower case.
        QVERIFY(source.TableNames().contains(QStringLiteral("books_tab"), Qt::CaseInsensitive));
        QVERIFY(source.ReadQuery(QStringLiteral("SELECT BookName, TotalCount FROM Books_tab"), &t));
        // The fixture title has no copies, so its TotalCount reads "0".
        QCOMPARE(t.rows, (QList<QStringList>{{"红楼梦", "0"}}));
        // DisplayText hides only the password's value and keeps the other keys in their order.
        QCOMPARE(ImportSourceOther::DisplayText(QStringLiteral("Driver=QPSQL;User=a;Password=secret;Port=5")),
                 QStringLiteral("Driver=QPSQL;User=a;Password=***;Port=5"));
    }
};

// Provides main(), which runs every private slot, with each one wrapped by init and cleanup.
QTEST_MAIN(TestImportTargetsDb)
#include "tst_importtargets_db.moc"
