/*
 * Runs the catalogue batch generators against a fresh test database and checks what they write,
 * count and show. Each test seeds rows, then drives a generator through Execute with a scripted
 * host that answers the confirmation window. A headless progress service is installed process-wide
 * so a test can press stop at a chosen record. Results are read back with SQL, sometimes over a
 * second connection so only committed work is seen. Data-driven cases cover the input-code,
 * lookup, copy and call-number generators, along with the copy-count parser.
 */
#include "catalogue/generators/BookCodeGenerator.h"
#include "catalogue/generators/CopyGenerator.h"
#include "catalogue/generators/InputCodeGenerators.h"
#include "catalogue/generators/SQLGenerators.h"
#include "core/DatabaseError.h"
#include "core/DbUtils.h"
#include "core/ProgressService.h"
#include "core/UserInfo.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestDatabase.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

using namespace dedizo;

namespace {

// Answers the confirmation window with a chosen option and notes what it was shown.
class ScriptedHost final : public GeneratorHost
{
public:
    bool answer = true;
    // Copied into the out-parameter of confirm only when the window is accepted, so it chooses
    // between regenerating every record and filling only empty ones.
    bool reGenAll = true;
    QString caption;
    QString description;
    int busy = 0; // beginBusy minus endBusy

    // Records the caption and description it is shown. On a refusal it returns false and leaves r
    // untouched, so tests can check that a declined run does nothing.
    bool confirm(const QString& c, const QString& d, bool& r) override
    {
        caption = c;
        description = d;
        if (!answer)
            return false;
        r = reGenAll;
        return true;
    }
    // Balanced begin and end calls bring busy back to zero, which tests check after both normal
    // and failing runs.
    void beginBusy() override { ++busy; }
    void endBusy() override { --busy; }
};

// A headless progress service that presses "停止" once `stopAt` records are done
// and remembers the title it was given.
class StoppingProgress final : public ProgressService
{
public:
    // -1 disables stopping. Otherwise, once Position reaches this value, the next event pump
    // requests a stop, so stopAt = 3 ends the run after the third record.
    int stopAt = -1;
    QStringList titles;

protected:
    // Called each time the display is presented, so the list holds one title per presentation.
    // Tests expect exactly one.
    void present() override { titles << Title(); }
    // This hook runs while the generator works, which is the only point where a headless test can
    // act as if stop had been pressed.
    void letEventsRun() override
    {
        if (stopAt >= 0 && Position() >= stopAt)
            stop();
    }
};

// Selects a generator for data-driven rows. It needs Q_DECLARE_METATYPE below before QTest columns
// can hold it.
enum class Gen
{
    BookCodes,
    ReaderCodes,
    PublisherCodes,
    CateNames,
    PublishPlaces,
    Copies,
    CallNumbers
};

// Builds a new generator of the matching class for each call, so no state carries over between
// runs.
std::unique_ptr<BatchGenerator> make(Gen g)
{
    switch (g) {
    case Gen::BookCodes:
        return std::make_unique<BookInputCodeGenerator>();
    case Gen::ReaderCodes:
        return std::make_unique<ReaderInputCodeGenerator>();
    case Gen::PublisherCodes:
        return std::make_unique<PublisherInputCodeGenerator>();
    case Gen::CateNames:
        return std::make_unique<BookCateNameGenerator>();
    case Gen::PublishPlaces:
        return std::make_unique<BookPublishPlaceGenerator>();
    case Gen::Copies:
        return std::make_unique<CopyGenerator>();
    case Gen::CallNumbers:
        return std::make_unique<BookCodeGenerator>();
    }
    // Reached only for a value outside the enumerators, and then yields a null pointer.
    return {};
}

} // namespace

// Registers Gen with Qt's metatype system so that addColumn<Gen> and QFETCH(Gen, ...) compile and
// work.
Q_DECLARE_METATYPE(Gen)

class TestGenerators : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Records the message boxes the code under test shows. It is rebuilt in init, so shown starts
    // empty in every test.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    StoppingProgress m_progress;
    // The service that was installed before init swapped in m_progress. cleanup puts it back so
    // later code does not keep a pointer to this object.
    ProgressService* m_previousProgress = nullptr;
    // Reset in init by assigning a default host, so answer and reGenAll start true and the busy
    // count starts at zero.
    ScriptedHost m_host;

    Connection& c() { return m_db->connection(); }
    // Returns the first column of the first row, which lets single-value checks such as TotalCount
    // be read in one call.
    QVariant value(const QString& sql) { return c().scalar(sql); }
    QString text(const QString& sql) { return c().scalar(sql).toString(); }

    // Inserts a book with an explicit BookID and fixed author and type. A null cateCode is stored
    // as NULL rather than an empty string, so the call-number and class tests can tell "no class"
    // apart from "".
    void addBook(int id, const QString& name, const QVariant& inputCode = {}, const QString& cateCode = {},
                 int totalCount = 0)
    {
        c().execute(
            QStringLiteral("INSERT INTO Books_tab (BookID, BookName, BookInputCode, Author, BookType, "
                           "CateCode, TotalCount) VALUES (?, ?, ?, '作者', '图书', ?, ?)"),
            {id, name, inputCode, cateCode.isNull() ? QVariant() : QVariant(cateCode), totalCount});
        // Runs whatever statements the dialect needs after inserting an explicit value into the
        // BookID identity column. Without them, later inserts that rely on the identity could
        // collide.
        for (const QString& s :
             c().dialect().identityInsertEnd(QStringLiteral("Books_tab"), QStringLiteral("BookID")))
            c().execute(s);
    }
    // Each copy starts as available. An empty bookCode lets the call-number generator fill it
    // later.
    void addCopy(int bookId, const QString& barcode, const QString& bookCode = QString())
    {
        c().execute(QStringLiteral("INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookCode) "
                                   "VALUES (?, ?, '可借', ?)"),
                    {bookId, barcode, bookCode});
    }
    // Ordered by CopyID, so barcodes come back in insertion order, and newly generated copies
    // follow the existing ones.
    QStringList barcodesOf(int bookId)
    {
        QStringList list;
        QueryList(list, QStringLiteral("SELECT BookBarCode FROM Copies_tab WHERE BookID = %1 ORDER BY CopyID")
                            .arg(bookId));
        return list;
    }
    QStringList bookCodesOf(int bookId)
    {
        QStringList list;
        QueryList(
            list,
            QStringLiteral("SELECT BookCode FROM Copies_tab WHERE BookID = %1 ORDER BY CopyID").arg(bookId));
        return list;
    }

    // Runs a generator through Execute with the scripted host; returns it for its count.
    std::unique_ptr<BatchGenerator> run(Gen g, bool reGenAll, int batchSize = 500)
    {
        // The page size decides how many records are processed between commits and event pumps.
        // Tests vary it to cross page boundaries.
        auto gen = make(g);
        gen->setBatchSize(batchSize);
        m_host.reGenAll = reGenAll;
        const bool confirmed = gen->Execute(m_host);
        // The host defaults to confirming, so a refusal here means the setup is broken, and the
        // test process stops rather than checking a run that never happened.
        if (!confirmed)
            qFatal("the scripted host confirms");
        return gen;
    }

private Q_SLOTS:
    // Each test gets a new database and prompt recorder, which keeps row IDs, copies and shown
    // messages independent between tests.
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        m_prompts = std::make_unique<test::ScriptedPrompts>();
        c().execute(QStringLiteral("DELETE FROM Publishers_tab")); // shipped ones
        m_progress.stopAt = -1;
        m_progress.titles.clear();
        // Installed before any generator runs, so every progress display in the test goes to the
        // stoppable headless service.
        m_previousProgress = setProgressService(&m_progress);
        m_host = ScriptedHost();
        // The user is cleared and then given a code. copyDefaults expects that code as the
        // Operator of the new copies.
        currentUser().clear();
        currentUser().UserCode = QStringLiteral("lib1");
    }
    // Undoes init in reverse order: the clock, the user and the progress service are restored
    // before the prompts and the database are dropped.
    void cleanup()
    {
        // Clears the clock that copyDefaults fixes, so other tests use the real time again.
        setClockOverride({});
        currentUser().clear();
        setProgressService(m_previousProgress);
        m_prompts.reset();
        m_db.reset();
    }

    // Texts of each generator as the confirmation window, the progress display
    // and the closing message show them.
    void texts_data()
    {
        QTest::addColumn<Gen>("gen");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("descriptionStart");
        // Each row pairs a generator with its exact window caption and the start of its
        // description. Only the start is compared, because descriptions run on.
        QTest::newRow("book codes") << Gen::BookCodes << QStringLiteral("生成书刊名称输入码")
                                    << QStringLiteral("书刊名称输入码用于快速查询书刊信息");
        QTest::newRow("reader codes") << Gen::ReaderCodes << QStringLiteral("生成读者姓名输入码")
                                      << QStringLiteral("读者姓名输入码用于快速查询读者信息");
        QTest::newRow("publisher codes") << Gen::PublisherCodes << QStringLiteral("生成出版单位名称输入码")
                                         << QStringLiteral("出版单位名称输入码用于快速查询出版单位");
        QTest::newRow("class names") << Gen::CateNames << QStringLiteral("根据分类号生成分类名称")
                                     << QStringLiteral("如果您只输入了分类号，而没有输入分类名称");
        QTest::newRow("places") << Gen::PublishPlaces << QStringLiteral("根据出版单位生成出版地")
                                << QStringLiteral("如果您只输入了出版单位，而没有输入出版地");
        QTest::newRow("copies") << Gen::Copies << QStringLiteral("复本批量生成")
                                << QStringLiteral("请将数量输入或导入到输入码字段里；\r\n不会删除已有复本");
        QTest::newRow("call numbers") << Gen::CallNumbers << QStringLiteral("批量生成索书号")
                                      << QStringLiteral("批量生成“分类号/种次号”形式的索书号。");
    }
    void texts()
    {
        QFETCH(Gen, gen);
        QFETCH(QString, caption);
        QFETCH(QString, descriptionStart);
        // Runs on an empty database, so every generator reports zero records and the test checks
        // only the texts and the lifecycle.
        auto g = run(gen, true);
        QCOMPARE(m_host.caption, caption);
        QVERIFY2(m_host.description.startsWith(descriptionStart), qPrintable(m_host.description));
        // The progress title is built from the caption, so a caption change shows up here as well.
        QCOMPARE(m_progress.titles, QStringList{QStringLiteral("正在%1...").arg(caption)});
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown[0].icon, Prompts::Icon::Information);
        // The closing message has the form caption + "：N 条记录进行了此操作。", with N = 0 here.
        QCOMPARE(m_prompts->lastText(), caption + QStringLiteral("：0 条记录进行了此操作。"));
        QVERIFY(!m_progress.isShown()); // the last step closed the display
        // Proves that beginBusy and endBusy were called in matching pairs.
        QCOMPARE(m_host.busy, 0);
    }

    // A refused confirmation must change nothing: no copies are made, no message appears and no
    // progress display is shown.
    void declinedRunsNothing()
    {
        addBook(1, QStringLiteral("物权法"), QStringLiteral("3"));
        m_host.answer = false;
        CopyGenerator g;
        // Execute reports a refusal by returning false, which is the value run treats as fatal.
        QVERIFY(!g.Execute(m_host));
        QVERIFY(barcodesOf(1).isEmpty());
        QVERIFY(m_prompts->shown.isEmpty());
        QVERIFY(m_progress.titles.isEmpty());
    }

    void inputCodes_data()
    {
        QTest::addColumn<Gen>("gen");
        QTest::addColumn<bool>("reGenAll");
        QTest::addColumn<int>("batchSize");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("count");
        // Names: 物权法 (no code), 科学出版社 (code "OLD"), 李明 (code of blanks), O'Reilly 出版 (code "").
        const QStringList all{QStringLiteral("WQF"), QStringLiteral("KXCBS"), QStringLiteral("LM"),
                              QStringLiteral("OREILLYCB")};
        const QStringList onlyEmpty{QStringLiteral("WQF"), QStringLiteral("OLD"), QStringLiteral("LM"),
                                    QStringLiteral("OREILLYCB")};
        for (Gen g : {Gen::BookCodes, Gen::ReaderCodes, Gen::PublisherCodes}) {
            const char* name = g == Gen::BookCodes     ? "books"
                               : g == Gen::ReaderCodes ? "readers"
                                                       : "publishers";
            // Regenerating everything rewrites all four codes, including "OLD", so the count is 4.
            QTest::addRow("%s, all", name) << g << true << 500 << all << 4;
            // Only-empty mode keeps "OLD" but treats null, blanks and "" as empty, so three codes
            // are written and the count is 3.
            QTest::addRow("%s, only empty", name) << g << false << 500 << onlyEmpty << 3;
            // With pages of 3, the fourth record falls on a second page, which checks that paging
            // neither drops nor repeats records.
            QTest::addRow("%s, all, pages of 3", name) << g << true << 3 << all << 4;
            // Pages of one force a commit after every record, while the skipped "OLD" row still
            // keeps its place in the order.
            QTest::addRow("%s, only empty, pages of 1", name) << g << false << 1 << onlyEmpty << 3;
        }
    }
    // The same names and codes are stored in the generator's own table. The expected codes then
    // follow in id order: 物权法 gives WQF, and O'Reilly 出版 gives OREILLYCB with the apostrophe and
    // blank dropped.
    void inputCodes()
    {
        QFETCH(Gen, gen);
        QFETCH(bool, reGenAll);
        QFETCH(int, batchSize);
        QFETCH(QStringList, expected);
        QFETCH(int, count);

        const QStringList names{QStringLiteral("物权法"), QStringLiteral("科学出版社"),
                                QStringLiteral("李明"), QStringLiteral("O'Reilly 出版")};
        const QVariantList codes{QVariant(), QStringLiteral("OLD"), QStringLiteral("   "),
                                 QStringLiteral("")};
        auto g = make(gen);
        // The table and column names come from the generator itself, so the same insert and query
        // serve books, readers and publishers.
        const InputCodeFields f = static_cast<InputCodeGenerator&>(*g).fields();
        for (int i = 0; i < names.size(); ++i) {
            // Books go through addBook because Books_tab needs more than the name and code
            // columns. The other tables take only those two.
            if (gen == Gen::BookCodes)
                addBook(i + 1, names[i], codes[i]);
            else
                c().execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                                .arg(f.tableName, f.valueField, f.codeField),
                            {names[i], codes[i]});
        }
        // One of the shared list datasets, opened before the run to check how the generator treats
        // a list that is already on screen.
        Dataset& shown = gen == Gen::BookCodes     ? test::tables().BooksQuery
                         : gen == Gen::ReaderCodes ? test::tables().ReadersQuery
                                                   : test::tables().PublishersQuery;
        shown.open();
        // The dataset is placed on the first record, whose code is null before the run.
        QVERIFY(shown.locate(f.valueField, names[0]));

        // Runs after the dataset has been opened, so the later checks show the open dataset was
        // refreshed in place rather than closed or moved.
        auto done = run(gen, reGenAll, batchSize);
        QCOMPARE(done->genCount(), count);
        QStringList got;
        QueryList(got,
                  QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(f.codeField, f.tableName, f.idField));
        QCOMPARE(got, expected);
        QCOMPARE(m_prompts->lastText(),
                 QStringLiteral("%1：%2 条记录进行了此操作。").arg(done->Caption()).arg(count));
        // The list's dataset shows the new codes, still on the same record.
        QVERIFY(shown.isOpen());
        // Still on the same record after the refresh, and now showing the generated code.
        QCOMPARE(shown.text(f.valueField), names[0]);
        QCOMPARE(shown.text(f.codeField), QStringLiteral("WQF"));
        shown.close();
    }

    void classNamesAndPlaces_data()
    {
        QTest::addColumn<Gen>("gen");
        QTest::addColumn<bool>("reGenAll");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("count");
        // Books 1-4: a known key with no value, a known key with a value, a known
        // key with blanks, an unknown key.
        QTest::newRow("class names, all")
            << Gen::CateNames << true
            << QStringList{QStringLiteral("程序设计"), QStringLiteral("程序设计"), QStringLiteral("小说"),
                           QString()}
            << 3;
        // Only-empty mode leaves book 2's existing value, fills the null and the blank ones, and
        // skips the unknown key, so the count is 2.
        QTest::newRow("class names, only empty")
            << Gen::CateNames << false
            << QStringList{QStringLiteral("程序设计"), QStringLiteral("旧值"), QStringLiteral("小说"),
                           QString()}
            << 2;
        QTest::newRow("places, all") << Gen::PublishPlaces << true
                                     << QStringList{QStringLiteral("北京"), QStringLiteral("北京"),
                                                    QStringLiteral("上海"), QString()}
                                     << 3;
        QTest::newRow("places, only empty")
            << Gen::PublishPlaces << false
            << QStringList{QStringLiteral("北京"), QStringLiteral("旧值"), QStringLiteral("上海"), QString()}
            << 2;
    }
    void classNamesAndPlaces()
    {
        QFETCH(Gen, gen);
        QFETCH(bool, reGenAll);
        QFETCH(QStringList, expected);
        QFETCH(int, count);

        // The lookup rows that keys resolve to. X999 and 无此出版社 have no match, so book 4 keeps NULL
        // in both modes.
        c().execute(QStringLiteral("INSERT INTO BookCate_tab (BookCateParentID, BookCateCode, BookCateName) "
                                   "VALUES (0, 'TP311', '程序设计'), (0, 'I247', '小说')"));
        c().execute(QStringLiteral("INSERT INTO Publishers_tab (PublisherName, PublisherPlace) VALUES "
                                   "('科学出版社', '北京'), ('上海译文出版社', '上海')"));
        const bool places = gen == Gen::PublishPlaces;
        const QString keyColumn = places ? QStringLiteral("Publisher") : QStringLiteral("CateCode");
        const QString valueColumn = places ? QStringLiteral("PublishPlace") : QStringLiteral("CateName");
        const QStringList keys =
            places ? QStringList{QStringLiteral("科学出版社"), QStringLiteral("科学出版社"),
                                 QStringLiteral("上海译文出版社"), QStringLiteral("无此出版社")}
                   : QStringList{QStringLiteral("TP311"), QStringLiteral("TP311"), QStringLiteral("I247"),
                                 QStringLiteral("X999")};
        // Per book: null, an existing value, blanks, and null. This lines up with the four cases
        // in the data comment above.
        const QVariantList values{QVariant(), QStringLiteral("旧值"), QStringLiteral("  "), QVariant()};
        for (int i = 0; i < keys.size(); ++i) {
            addBook(i + 1, QStringLiteral("书%1").arg(i + 1));
            c().execute(QStringLiteral("UPDATE Books_tab SET %1 = ?, %2 = ? WHERE BookID = ?")
                            .arg(keyColumn, valueColumn),
                        {keys[i], values[i], i + 1});
        }

        QStringList statements;
        // Captures every statement the connection runs during the generator, so the test can count
        // the UPDATEs it issued.
        c().setStatementObserver([&](const QString& sql) { statements << sql; });
        auto done = run(gen, reGenAll);
        // Cleared right after the run, because the lambda holds a reference to the local list.
        c().setStatementObserver({});

        // One UPDATE does the work.
        const QStringList updates = statements.filter(QRegularExpression(QStringLiteral("^\\s*UPDATE")));
        QCOMPARE(updates.size(), 1);
        // The single UPDATE must be exactly the SQL the generator reports, so the work is
        // set-based rather than done row by row.
        QCOMPARE(updates[0], static_cast<SQLGenerator&>(*done).GetSQL());
        QCOMPARE(done->genCount(), count);
        QStringList got;
        QueryList(got, QStringLiteral("SELECT %1 FROM Books_tab ORDER BY BookID").arg(valueColumn));
        // The comparison ignores surrounding blanks, so the untouched value and the filled ones
        // are compared by their text alone.
        for (QString& s : got)
            s = s.trimmed();
        QCOMPARE(got, expected);
    }

    void copies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("existing"); // copies 12-1 ... 12-existing, TotalCount = existing
        QTest::addColumn<bool>("reGenAll");
        QTest::addColumn<QStringList>("added");

        const QString name = QStringLiteral("物权法");
        const QStringList three{QStringLiteral("12-1"), QStringLiteral("12-2"), QStringLiteral("12-3")};
        // Code "3" on a book with no copies gives barcodes 12-1 to 12-3, built from the BookID and
        // a running number.
        QTest::newRow("three, no copies") << name << QStringLiteral("3") << 0 << true << three;
        QTest::newRow("three, no copies, only empty") << name << QStringLiteral("3") << 0 << false << three;
        QTest::newRow("blanks around the count")
            << name << QStringLiteral(" 2 ") << 0 << true
            << QStringList{QStringLiteral("12-1"), QStringLiteral("12-2")};
        QTest::newRow("leading zeros") << name << QStringLiteral("003") << 0 << true << three;
        // Copies added again continue after the barcodes already taken.
        QTest::newRow("three more, all")
            << name << QStringLiteral("3") << 2 << true
            << QStringList{QStringLiteral("12-3"), QStringLiteral("12-4"), QStringLiteral("12-5")};
        // A book that already has copies and a TotalCount is skipped in only-empty mode, so
        // nothing is added.
        QTest::newRow("has copies, only empty") << name << QStringLiteral("3") << 2 << false << QStringList();
        // Each of the rows from here to "too large" stores a code that is not accepted as a count,
        // so no copies are made.
        QTest::newRow("empty") << name << QString() << 0 << true << QStringList();
        QTest::newRow("zero") << name << QStringLiteral("0") << 0 << true << QStringList();
        QTest::newRow("negative") << name << QStringLiteral("-2") << 0 << true << QStringList();
        QTest::newRow("plus sign") << name << QStringLiteral("+2") << 0 << true << QStringList();
        QTest::newRow("letters") << name << QStringLiteral("WQF") << 0 << true << QStringList();
        QTest::newRow("hex-looking") << name << QStringLiteral("0x3") << 0 << true << QStringList();
        QTest::newRow("decimal point") << name << QStringLiteral("2.5") << 0 << true << QStringList();
        // The value is outside the int range, so it is rejected rather than wrapped or clamped.
        QTest::newRow("too large") << name << QStringLiteral("99999999999") << 0 << true << QStringList();
        // The title's own input code is no count.
        QTest::newRow("title 1984") << QStringLiteral("1984") << QStringLiteral("1984") << 0 << true
                                    << QStringList();
    }
    // Book 12 carries the code under test, and book 13 has a plain input code that must stay
    // untouched.
    void copies()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(int, existing);
        QFETCH(bool, reGenAll);
        QFETCH(QStringList, added);

        // TotalCount starts equal to the number of existing copies, so the expected total is
        // existing plus what was added.
        addBook(12, name, code, QString(), existing);
        QStringList before;
        for (int i = 1; i <= existing; ++i) {
            // Existing barcodes use the same pattern the generator continues. With existing = 2
            // and code "3", the new copies are 12-3, 12-4 and 12-5, and TotalCount becomes 2 + 3 =
            // 5.
            addCopy(12, QStringLiteral("12-%1").arg(i));
            before << QStringLiteral("12-%1").arg(i);
        }
        // A book without a count beside it stays as it is.
        addBook(13, QStringLiteral("三国演义"), QStringLiteral("SGYY"));

        // Pages of one make every book its own page.
        auto g = run(Gen::Copies, reGenAll, 1);
        QCOMPARE(barcodesOf(12), before + added);
        // TotalCount grows by exactly the number of copies inserted, for example 0 + 3 for "three,
        // no copies".
        QCOMPARE(value(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = 12")).toInt(),
                 existing + int(added.size()));
        QCOMPARE(g->genCount(), int(added.size()));
        // Book 13's code "SGYY" is not a count, so it gets no copies and its total stays 0.
        QVERIFY(barcodesOf(13).isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = 13")).toInt(), 0);
        // The shared copies dataset must not be left open by the generator.
        QVERIFY(!test::tables().CopiesQuery.isOpen());
    }

    // The new copies get what the copy rules give a copy added by hand.
    void copyDefaults_data()
    {
        QTest::addColumn<QString>("room");
        QTest::newRow("no book room") << QString();
        QTest::newRow("book room") << QStringLiteral("一室");
    }
    void copyDefaults()
    {
        QFETCH(QString, room);
        // The new copies take their room from the current user, and an empty room must come
        // through as empty.
        currentUser().BookRoom = room;
        // A fixed clock makes RegDate predictable, so it can be compared with the day given here.
        setClockOverride(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        addBook(7, QStringLiteral("物权法"), QStringLiteral("2"));
        // Opened before the run so the test can check that the books list picks up the new
        // TotalCount.
        test::tables().BooksQuery.open();

        run(Gen::Copies, true);
        QSqlQuery q = c().select(
            QStringLiteral("SELECT BookState, RegDate, Operator, BookRoom FROM Copies_tab WHERE BookID = 7"));
        int rows = 0;
        while (q.next()) {
            ++rows;
            QCOMPARE(q.value(0).toString(), QStringLiteral("可借"));
            QCOMPARE(q.value(1).toDate(), QDate(2024, 3, 5));
            QCOMPARE(q.value(2).toString(), QStringLiteral("lib1"));
            QCOMPARE(q.value(3).toString(), room);
        }
        // Code "2" must give exactly two copies, and each of them passes every column check in the
        // loop.
        QCOMPARE(rows, 2);
        // The books list shows the new total.
        QVERIFY(test::tables().BooksQuery.locate(QStringLiteral("BookID"), 7));
        QCOMPARE(test::tables().BooksQuery.value(QStringLiteral("TotalCount")).toInt(), 2);
        test::tables().BooksQuery.close();
    }

    void callNumbers_data()
    {
        QTest::addColumn<QStringList>("books"); // "id|class|copies"
        QTest::addColumn<bool>("reGenAll");
        QTest::addColumn<QStringList>("expected"); // "id|call number of every copy" ("" = untouched)
        QTest::addColumn<int>("count");

        // Titles with the same class are numbered 1, 2, 3 in BookID order, and every copy of a
        // title gets the same call number.
        QTest::newRow("one class") << QStringList{"5|TP311|1", "9|TP311|2", "12|TP311|3"} << true
                                   << QStringList{"5|TP311/1", "9|TP311/2", "12|TP311/3"} << 3;
        // In only-empty mode the same numbers are written, because every copy's code starts empty.
        QTest::newRow("one class, only empty has no effect")
            << QStringList{"5|TP311|1", "9|TP311|2", "12|TP311|3"} << false
            << QStringList{"5|TP311/1", "9|TP311/2", "12|TP311/3"} << 3;
        // Each class keeps its own counter: TP311 books 5 and 9 get /1 and /2, and I247 books 6
        // and 11 get /1 and /2.
        QTest::newRow("classes interleaved")
            << QStringList{"5|TP311|1", "6|I247|1", "9|TP311|1", "11|I247|1"} << true
            << QStringList{"5|TP311/1", "6|I247/1", "9|TP311/2", "11|I247/2"} << 4;
        // Blanks around a code do not split the class: numbers follow BookID.
        QTest::newRow("blanks around the code")
            << QStringList{"5|TP311|1", "9| TP311|1", "12|TP311 |1"} << true
            << QStringList{"5|TP311/1", "9|TP311/2", "12|TP311/3"} << 3;
        // tp311 is a separate class from TP311, so book 12 is the second TP311 and gets TP311/2.
        QTest::newRow("letter case makes another class")
            << QStringList{"5|TP311|1", "9|tp311|1", "12|TP311|1"} << true
            << QStringList{"5|TP311/1", "9|tp311/1", "12|TP311/2"} << 3;
        // A title without copies is not numbered; one without a class is read but skipped.
        QTest::newRow("no copies, no class") << QStringList{"5|TP311|0", "9||1", "12|TP311|1"} << true
                                             << QStringList{"5|", "9|", "12|TP311/1"} << 2;
    }
    // Each row is "id|class|copies". A TotalCount of 0 still gets one copy with the suffix "-x",
    // so every title has at least one copy to check.
    void callNumbers()
    {
        QFETCH(QStringList, books);
        QFETCH(bool, reGenAll);
        QFETCH(QStringList, expected);
        QFETCH(int, count);

        // Book 9 in the last row has an empty class part, which addBook stores as an empty string,
        // not NULL.
        for (const QString& b : books) {
            const QStringList p = b.split(QLatin1Char('|'));
            const int id = p[0].toInt();
            const int copies = p[2].toInt();
            addBook(id, QStringLiteral("书%1").arg(id), QVariant(), p[1], copies);
            for (int k = 1; k <= copies; ++k)
                addCopy(id, QStringLiteral("%1-%2").arg(id).arg(k), QString());
            if (copies == 0) // a copy the TotalCount does not know of keeps its number
                addCopy(id, QStringLiteral("%1-x").arg(id), QString());
        }
        // Pages of two, so titles of the same class are spread over several pages and the
        // per-class counters must carry across commits.
        auto g = run(Gen::CallNumbers, reGenAll, 2);
        for (const QString& e : expected) {
            const int id = e.section(QLatin1Char('|'), 0, 0).toInt();
            const QString code = e.section(QLatin1Char('|'), 1);
            const QStringList got = bookCodesOf(id);
            // Ensures the loop below really compares something. An expectation of "" then means
            // every copy's code is still empty.
            QVERIFY(!got.isEmpty());
            for (const QString& s : got)
                QCOMPARE(s, code);
        }
        // For "no copies, no class" the count is 2 of the three titles set up, so not every title
        // read is counted.
        QCOMPARE(g->genCount(), count);
    }

    // A stop in the progress ends the run after the current record; what was
    // done is committed and counted.
    void stopKeepsWhatWasDone_data()
    {
        QTest::addColumn<Gen>("gen");
        QTest::newRow("input codes") << Gen::BookCodes;
        QTest::newRow("copies") << Gen::Copies;
        QTest::newRow("call numbers") << Gen::CallNumbers;
    }
    void stopKeepsWhatWasDone()
    {
        QFETCH(Gen, gen);
        const QStringList names{QStringLiteral("物权法"), QStringLiteral("红楼梦"), QStringLiteral("西游记"),
                                QStringLiteral("三国演义"), QStringLiteral("聊斋志异")};
        for (int id = 1; id <= 5; ++id) {
            // Every book is in TP311. For the copy generator each gets code "2", and for call
            // numbers each gets TotalCount 1 and one copy.
            addBook(id, names[id - 1], gen == Gen::Copies ? QVariant(QStringLiteral("2")) : QVariant(),
                    QStringLiteral("TP311"), gen == Gen::CallNumbers ? 1 : 0);
            if (gen == Gen::CallNumbers)
                addCopy(id, QString::number(id));
        }
        // The stop is pressed once three records are done. Books 4 and 5 are never processed.
        m_progress.stopAt = 3;
        // Pages are {1,2}, {3,4}, {5}. The stop comes after book 3, partway through the second
        // page, so that page's finished part must still be committed.
        auto g = run(gen, true, 2); // pages of two: the stop falls inside the second page
        QVERIFY(!c().inTransaction());
        QVERIFY(!m_progress.isShown());

        // Read through a second connection: only committed work is seen there.
        ConnectParams p = m_db->params();
        // A separate connection sees only committed rows, so anything left in an open transaction
        // would be missing from the result.
        Connection other(p, QStringLiteral("other-reader"));
        QString error;
        QVERIFY2(other.open(&error), qPrintable(error));
        QStringList done;
        QSqlQuery q(other.database());
        // For copies, the LEFT JOIN with COUNT(CopyID) gives 0 for a book without copies instead
        // of dropping that row.
        const QString sql =
            gen == Gen::BookCodes ? QStringLiteral("SELECT BookInputCode FROM Books_tab ORDER BY BookID")
            : gen == Gen::Copies
                ? QStringLiteral(
                      "SELECT COUNT(CopyID) FROM Books_tab LEFT JOIN Copies_tab ON Copies_tab.BookID = "
                      "Books_tab.BookID GROUP BY Books_tab.BookID ORDER BY Books_tab.BookID")
                : QStringLiteral("SELECT BookCode FROM Copies_tab ORDER BY BookID");
        QVERIFY(q.exec(sql));
        while (q.next())
            done << q.value(0).toString();
        q.finish();
        other.close();

        // Books 1 to 3 are done and books 4 and 5 are untouched, which gives "2" copies each for
        // copies and TP311/1 to TP311/3 for call numbers.
        const QStringList expected = gen == Gen::BookCodes ? QStringList{"WQF", "HLM", "XYJ", "", ""}
                                     : gen == Gen::Copies
                                         ? QStringList{"2", "2", "2", "0", "0"}
                                         : QStringList{"TP311/1", "TP311/2", "TP311/3", "", ""};
        QCOMPARE(done, expected);
        // The copy generator counts copies, not books: 3 books × 2 copies = 6. The other
        // generators count 3 records.
        const int count = gen == Gen::Copies ? 6 : 3;
        QCOMPARE(g->genCount(), count);
        QCOMPARE(m_prompts->lastText(),
                 QStringLiteral("%1：%2 条记录进行了此操作。").arg(g->Caption()).arg(count));
    }

    // A database error undoes only the failing record: the records finished
    // before it, in its page too, are kept (for the copy generator each book
    // is one unit: a book's copies and its count come together or not at
    // all); the window state is restored, the display closed, no result shown.
    void errorKeepsFinishedRows_data()
    {
        QTest::addColumn<Gen>("gen");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("input codes") << Gen::BookCodes << QStringList{"WQF", "HLM", "SHC", "", ""};
        QTest::newRow("copies") << Gen::Copies << QStringList{"2/2", "2/2", "2/2", "0/0", "0/0"};
    }
    void errorKeepsFinishedRows()
    {
        QFETCH(Gen, gen);
        QFETCH(QStringList, expected);
        // Refuses the input code of book 4, or the second copy of book 4.
        const QString table = gen == Gen::Copies ? QStringLiteral("Copies_tab") : QStringLiteral("Books_tab");
        const QString event = gen == Gen::Copies ? QStringLiteral("INSERT") : QStringLiteral("UPDATE");
        const QString test = gen == Gen::Copies ? QStringLiteral("NEW.BookBarCode = '4-2'")
                                                : QStringLiteral("NEW.BookName = '坏'");
        // Installs a trigger that aborts one statement, using trigger syntax for the file database
        // and a plpgsql function otherwise.
        if (m_db->kind() == DbKind::File) {
            c().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 WHEN %3 BEGIN "
                                       "SELECT RAISE(ABORT, 'refused'); END")
                            .arg(event, table, test));
        } else {
            c().execute(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                                       "IF %1 THEN RAISE EXCEPTION 'refused'; END IF; "
                                       "RETURN NEW; END $$ LANGUAGE plpgsql")
                            .arg(test));
            c().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 "
                                       "FOR EACH ROW EXECUTE FUNCTION refuse()")
                            .arg(event, table));
        }
        const QStringList names{QStringLiteral("物权法"), QStringLiteral("红楼梦"), QStringLiteral("水浒传"),
                                QStringLiteral("坏"), QStringLiteral("西游记")};
        // Book 4 is named 坏. For copies, every book asks for two copies, so its second barcode 4-2
        // is the one refused.
        for (int id = 1; id <= 5; ++id)
            addBook(id, names[id - 1], gen == Gen::Copies ? QVariant(QStringLiteral("2")) : QVariant());

        auto g = make(gen);
        // Pages are {1,2}, {3,4}, {5}. Book 3 is done in the same page where book 4 fails, and
        // book 5 is never reached.
        g->setBatchSize(2); // book 3 is finished in the page where book 4 fails
        // The error propagates out of Execute instead of being reported through a message box.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, g->Execute(m_host));
        QCOMPARE(m_host.busy, 0);
        QVERIFY(!m_progress.isShown());
        // No transaction is left open after the failure, so the kept rows are committed and the
        // failing one is rolled back.
        QVERIFY(!c().inTransaction());
        QVERIFY(m_prompts->shown.isEmpty());
        QStringList got;
        // For copies, each book reads as "copies/TotalCount". Book 4's first copy 4-1 is rolled
        // back together with its refused second copy, so it reads 0/0, not 1/0.
        QueryList(got,
                  gen == Gen::Copies
                      ? QStringLiteral("SELECT %1 FROM Books_tab ORDER BY BookID")
                            .arg(QStringLiteral("CAST((SELECT COUNT(*) FROM Copies_tab WHERE "
                                                "Copies_tab.BookID = Books_tab.BookID) AS VARCHAR(9)) ") +
                                 c().dialect().concatOperator() + QStringLiteral(" '/' ") +
                                 c().dialect().concatOperator() +
                                 QStringLiteral(" CAST(TotalCount AS VARCHAR(9))"))
                      : QStringLiteral("SELECT BookInputCode FROM Books_tab ORDER BY BookID"));
        QCOMPARE(got, expected);
    }

    void copyCount_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::newRow("plain") << "3"
                               << "物权法" << 3;
        QTest::newRow("blanks") << "  12\t"
                                << "物权法" << 12;
        // Only ASCII digits count, so a full-width digit gives 0.
        QTest::newRow("full-width digits") << "３"
                                           << "物权法" << 0;
        // The largest int is accepted as it stands, while one more, in the next row, gives 0
        // rather than an overflowed value.
        QTest::newRow("largest int") << "2147483647"
                                     << "物权法" << 2147483647;
        QTest::newRow("int overflow") << "2147483648"
                                      << "物权法" << 0;
        // When the code equals the book's name it is the title's own input code, not a count, so
        // the result is 0.
        QTest::newRow("name's own code") << "2012"
                                         << "2012" << 0;
        // Only a literal match with the name is rejected. A name that spells the same number in
        // other characters leaves the code read as 2012.
        QTest::newRow("name with the digits in letters") << "2012"
                                                         << "二〇一二" << 2012;
    }
    void copyCount()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(int, count);
        // Calls the static parser directly with no database, checking the rule that decides how
        // many copies the generator adds.
        QCOMPARE(CopyGenerator::copyCount(code, name), count);
    }
};

// Runs the tests without a GUI application, which the scripted host and the headless progress
// service make possible.
QTEST_GUILESS_MAIN(TestGenerators)
#include "tst_generators.moc"
