/*
 * Tests SQLServerSpider against a catalogue database with a BookInfo table, on whichever database
 * kind TestDatabase provides. init() opens or creates the catalogue and its table before each
 * test, and cleanup() closes the catalogue before the test database. Helpers insert rows, search
 * through a new spider each time, and run the dedizo-cli commands in this process against a
 * Config.ini written into the test's temporary folder. The checks cover the fifty-row cap, ISBN
 * and ISSN normalisation, how a row maps to a Resource, the price rule, failures, creating a
 * missing catalogue, and the CLI load and search.
 */
#include "acquisition/spiders/CatalogCli.h"
#include "acquisition/spiders/CatalogueDatabase.h"
#include "acquisition/spiders/SQLServerSpider.h"
#include "core/ConfigManager.h"
#include "core/Scramble.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <nlohmann/json.hpp>

using namespace dedizo;
using namespace dedizo::test;

// The catalogue database source ("服务器 D") on both kinds: the catalogue is
// "tempdbs.DB" beside the file database, or the derived server database.
class TestCatalogDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Open between init() and cleanup(); the CLI tests reset it first so the command works through
    // its own connection alone.
    std::unique_ptr<Connection> m_catalogue;

    // Derived from the test database's parameters on every call, so it follows whichever kind
    // TestDatabase chose.
    ConnectParams catalogueParams() const { return catalogueDatabaseParams(m_db->params()); }

    // Only IsbnNo, Title and Price are given; every other column takes what the table gives it.
    void addRow(const QString& isbn, const QString& title, const QString& price = QString())
    {
        m_catalogue->execute(QStringLiteral("INSERT INTO BookInfo (IsbnNo, Title, Price) VALUES (?, ?, ?)"),
                             {isbn, title, price});
    }

    // A new spider for each call, so nothing carries over from one search to the next within a
    // test.
    Resources search(int field, const QString& text)
    {
        SQLServerSpider spider(catalogueParams());
        Resources hits;
        spider.Search(field, text, hits);
        return hits;
    }

    // dedizo-cli run in this process against a Config.ini naming the test database.
    int cli(int (*command)(const QStringList&, cli::CliStreams&), QStringList args, QString* out,
            QString* err)
    {
        // The Config.ini sits in the test's temporary folder, and --data-dir below points the
        // command at that folder.
        const QString folder = m_db->tempPath();
        ConfigManager config(folder + QStringLiteral("/Config.ini"));
        // The file kind writes DBType 0 and the database file name; any other kind writes DBType 2
        // with the PostgreSQL section.
        if (m_db->kind() == DbKind::File) {
            config.WriteInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 0);
            config.WriteString(QStringLiteral("Access"), QStringLiteral("FileName"), m_db->params().database);
        } else {
            const ConnectParams& p = m_db->params();
            config.WriteInteger(QStringLiteral("Database"), QStringLiteral("DBType"), 2);
            config.WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("Server"), p.server);
            config.WriteInteger(QStringLiteral("PostgreSQL"), QStringLiteral("Port"), p.port);
            config.WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("DBName"), p.database);
            config.WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("User"), p.user);
            // The password goes into the file through scramble(), not as plain text.
            config.WriteString(QStringLiteral("PostgreSQL"), QStringLiteral("Password"),
                               scramble(p.password));
        }
        QTextStream in(stdin);
        QTextStream o(out), e(err);
        cli::CliStreams io{in, o, e};
        // --data-dir is appended after the caller's arguments, so every command reads the
        // Config.ini just written.
        args << QStringLiteral("--data-dir") << folder;
        const int code = command(args, io);
        // Flushing before returning makes sure out and err hold everything the command wrote.
        o.flush();
        e.flush();
        return code;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_catalogue = CatalogueDatabase::openOrCreate(catalogueParams(), &m_db->connection());
        // Runs before every test, so each one starts with the BookInfo table in place.
        CatalogueDatabase::createBookInfo(*m_catalogue);
    }
    void cleanup()
    {
        m_catalogue.reset();
        m_db.reset();
    }

    void titleSearchIsCappedAtFifty()
    {
        // Zero-padded numbers give sixty ISBNs, from 9787111000000 to 9787111000059, each with a
        // title that starts with the search words. A title that only contains the words and a
        // title with a quote are added after them.
        inTransaction(*m_catalogue, [&] {
            for (int i = 0; i < 60; ++i)
                addRow(QStringLiteral("97871110000%1").arg(i, 2, 10, QLatin1Char('0')),
                       QStringLiteral("数据结构 第%1版").arg(i));
            addRow(QStringLiteral("9787111999999"), QStringLiteral("实用数据结构"));
            addRow(QStringLiteral("9787111999998"), QStringLiteral("O'Reilly 数据"));
        });
        // Sixty rows match, but only fifty come back.
        QCOMPARE(search(sfTitle, QStringLiteral("数据结构")).size(), 50);
        // A prefix search: the title that only contains the words is not found.
        for (const Resource& r : search(sfTitle, QStringLiteral("数据结构")))
            QVERIFY(r.title.startsWith(QStringLiteral("数据结构")));
        // "实用" matches the start of "实用数据结构", so the prefix rule finds exactly that row.
        QCOMPARE(search(sfTitle, QStringLiteral("实用")).size(), 1);
        // Quotes in the text are quoted, not an error.
        QCOMPARE(search(sfTitle, QStringLiteral("O'Reilly")).size(), 1);
        // Blank text: the statement that finds nothing.
        QCOMPARE(search(sfTitle, QStringLiteral("   ")).size(), 0);
        // The keys are the row numbers of the result.
        const Resources hits = search(sfTitle, QStringLiteral("数据结构"));
        // With the cap, the keys run from "0" to "49" rather than following the ISBNs.
        QCOMPARE(hits.first().url, QStringLiteral("0"));
        QCOMPARE(hits.last().url, QStringLiteral("49"));
    }

    void standardNumberIsComparedNormalised_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("hits");
        const QString isbn13 = QStringLiteral("9787503717444");
        const QString isbn10 = QStringLiteral("7503717440"); // as older catalogues keep it
        // Every typed form is tried against a row kept as ISBN-13 and one kept as ISBN-10. Both
        // hyphenated forms of the same book must reach either stored form, while 7-5037-1745-9
        // must find nothing.
        for (const QString& stored : {isbn13, isbn10}) {
            const char* in = stored == isbn13 ? "stored 13: " : "stored 10: ";
            QTest::addRow("%sisbn10 hyphens", in) << stored << QStringLiteral("7-5037-1744-0") << 1;
            QTest::addRow("%sisbn13 hyphens", in) << stored << QStringLiteral("978-7-5037-1744-4") << 1;
            QTest::addRow("%swith prefix", in) << stored << QStringLiteral("ISBN 7-5037-1744-0") << 1;
            QTest::addRow("%sbare isbn10", in) << stored << QStringLiteral("7503717440") << 1;
            QTest::addRow("%sbare isbn13", in) << stored << QStringLiteral("9787503717444") << 1;
            QTest::addRow("%sissn", in) << stored << QStringLiteral("1000-0135") << 1;
            QTest::addRow("%sother number", in) << stored << QStringLiteral("7-5037-1745-9") << 0;
        }
    }
    void standardNumberIsComparedNormalised()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(int, hits);
        addRow(stored, QStringLiteral("'94中国发展报告"));
        // The ISSN row is present in every case, so the count also shows that an ISBN search does
        // not pick it up and an ISSN search finds only that row.
        addRow(QStringLiteral("10000135"), QStringLiteral("情报学报"));
        QCOMPARE(search(sfStandardNumber, typed).size(), hits);
    }

    void rowBecomesAResource()
    {
        m_catalogue->execute(
            QStringLiteral("INSERT INTO BookInfo (IsbnNo, Title, OtherTitle, Fjtitle, Fctitle, Author, "
                           "Publisher, Pubdate, PubPlace, "
                           "Price, Page, BindingMode, ClassCode, Size, Language, SeriesName, Abstract, "
                           "Keywords) VALUES ('9787111407010', "
                           "'算法导论', '第3版', '', ' ', '殷建平等译', '机械工业出版社', '2013', '北京', "
                           "'cnyCNY128.00', '780页', "
                           "'平装', 'TP301.6', '26cm', 'chi', '计算机科学丛书', '经典教材。', '算法分析')"));
        const Resources hits = search(sfStandardNumber, QStringLiteral("978-7-111-40701-0"));
        QCOMPARE(hits.size(), 1);
        const Resource& r = hits.first();
        // Title and OtherTitle are joined with a space. The empty Fjtitle and the one-space
        // Fctitle add nothing to it.
        QCOMPARE(r.title, QStringLiteral("算法导论 第3版"));
        QCOMPARE(r.standardNumber, QStringLiteral("9787111407010"));
        // No column in the insert gives a type, yet the hit is expected to read as 图书.
        QCOMPARE(r.resourceType, QStringLiteral("图书"));
        QCOMPARE(r.responsibility, QStringLiteral("殷建平等译"));
        QCOMPARE(r.publisher, QStringLiteral("机械工业出版社"));
        QCOMPARE(r.publicationPlace, QStringLiteral("北京"));
        QCOMPARE(r.publicationDate, QStringLiteral("2013"));
        // Page and Size are joined: "780页" and "26cm" give "780页 26cm".
        QCOMPARE(r.physical, QStringLiteral("780页 26cm"));
        // edition is taken from BindingMode.
        QCOMPARE(r.edition, QStringLiteral("平装"));
        QCOMPARE(r.classNumber, QStringLiteral("TP301.6"));
        QCOMPARE(r.language, QStringLiteral("chi"));
        QCOMPARE(r.series, QStringLiteral("计算机科学丛书"));
        QCOMPARE(r.summary, QStringLiteral("经典教材。"));
        QCOMPARE(r.subjects, QStringLiteral("算法分析"));
        // Only the first "CNY" goes: "cnyCNY128.00" keeps one and reads as nothing.
        QCOMPARE(r.price, Currency());
    }

    void priceRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amount");
        // CNY in either case and ￥ are dropped before the amount is read, so "CNY￥12.30" loses
        // both and reads 12.3. Text that is still not a number, such as "38元", reads as zero, and
        // so does empty text.
        QTest::newRow("cny") << QStringLiteral("CNY38.00") << QStringLiteral("38");
        QTest::newRow("lower case") << QStringLiteral("cny38.5") << QStringLiteral("38.5");
        QTest::newRow("yuan sign") << QStringLiteral("￥25") << QStringLiteral("25");
        QTest::newRow("both") << QStringLiteral("CNY￥12.30") << QStringLiteral("12.3");
        QTest::newRow("unreadable") << QStringLiteral("38元") << QStringLiteral("0");
        QTest::newRow("empty") << QString() << QStringLiteral("0");
    }
    void priceRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, amount);
        // Both sides are Currency values, so "38" is expected to equal what priceOf reads from
        // "CNY38.00".
        QCOMPARE(SQLServerSpider::priceOf(text), Currency::fromText(amount).value());
    }

    void missingCatalogueSaysConnectionFailed()
    {
        ScriptedPrompts prompts;
        ConnectParams p = catalogueParams();
        // For the file kind the folder does not exist; for the server kind the database name is
        // unknown.
        p.database = p.kind == DbKind::File ? m_db->tempPath() + QStringLiteral("/nothing/tempdbs.DB")
                                            : QStringLiteral("dedizo_no_such_catalogue");
        SQLServerSpider spider(p);
        // The list starts with one entry, so the check proves that Search empties it, not merely
        // that it adds nothing.
        Resources hits{Resource()};
        spider.Search(sfTitle, QStringLiteral("数据"), hits);
        QVERIFY(hits.isEmpty());
        // A missing catalogue does not throw; it is reported through an error prompt, which
        // ScriptedPrompts captures.
        QCOMPARE(prompts.lastText(), QStringLiteral("连接服务器失败。"));
        QCOMPARE(prompts.shown.last().icon, Prompts::Icon::Error);
    }

    // catalogue-db load on a workstation whose catalogue does not exist yet.
    void catalogueDatabaseIsCreatedWhenMissing()
    {
        ConnectParams p = catalogueParams();
        p.database = p.kind == DbKind::File ? m_db->tempPath() + QStringLiteral("/new/tempdbs.DB")
                                            : m_db->params().database + QStringLiteral("_cat");
        // The folder is made for the file kind, so only the database itself is missing.
        if (p.kind == DbKind::File)
            QVERIFY(QDir().mkpath(m_db->tempPath() + QStringLiteral("/new")));
        {
            // The inner scope closes this connection before the spider below opens its own.
            auto created = CatalogueDatabase::openOrCreate(p, &m_db->connection());
            CatalogueDatabase::createBookInfo(*created);
            Resource r;
            r.title = QStringLiteral("新书");
            r.standardNumber = QStringLiteral("7-5037-1744-0");
            r.price = Currency::fromText(u"12.5").value();
            // The record is stored from the hyphenated ISBN-10 and found below by its ISBN-13,
            // 9787503717444.
            QCOMPARE(CatalogueDatabase::addRecords(*created, {r}), 1);
            CatalogueDatabase::createBookInfo(*created); // a second call leaves the table alone
        }
        Resources hits;
        {
            SQLServerSpider spider(p);
            spider.Search(sfStandardNumber, QStringLiteral("9787503717444"), hits);
        }
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].title, QStringLiteral("新书"));
        QCOMPARE(hits[0].price, Currency::fromText(u"12.5").value());
        // The server-kind catalogue is a separate database. FORCE drops it even if connections are
        // still open.
        if (p.kind != DbKind::File) {
            m_db->connection().execute(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(p.database));
        }
    }

    void topFiftyThroughTheDialect()
    {
        // The statement is checked as text: a title search must carry the fifty cap in the
        // dialect's form, and blank text gives a statement that matches nothing.
        const QString sql =
            SQLServerSpider::searchStatement(m_catalogue->dialect(), sfTitle, QStringLiteral("红"));
        QVERIFY2(sql.contains(QLatin1String("50")), qPrintable(sql));
        QCOMPARE(SQLServerSpider::searchStatement(m_catalogue->dialect(), sfTitle, QStringLiteral(" ")),
                 QStringLiteral("SELECT * FROM BookInfo WHERE 1=0"));
        // An ISBN is looked up in both forms: 7-5037-1744-0 gives 9787503717444 and 7503717440. An
        // ISSN is looked up by its eight digits alone.
        QCOMPARE(SQLServerSpider::searchStatement(m_catalogue->dialect(), sfStandardNumber,
                                                  QStringLiteral("7-5037-1744-0")),
                 QStringLiteral("SELECT * FROM BookInfo WHERE IsbnNo IN ('9787503717444', '7503717440')"));
        QCOMPARE(SQLServerSpider::searchStatement(m_catalogue->dialect(), sfStandardNumber,
                                                  QStringLiteral("1000-0135")),
                 QStringLiteral("SELECT * FROM BookInfo WHERE IsbnNo = '10000135'"));
    }

    // dedizo-cli catalogue-db load fills BookInfo from real CNMARC records, and
    // dedizo-cli catalogue search --server D finds them.
    void cliLoadsRecordsAndServerDFindsThem()
    {
        m_catalogue.reset(); // the command makes its own connection
        QString out, err;
        const QString file = QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/bnu_cnmarc.utf8.iso");
        QCOMPARE(cli(catalogueDbCliCommand, {QStringLiteral("load"), file}, &out, &err), 0);
        // The output starts with the count of records loaded; for the file kind it ends with the
        // path of the catalogue written.
        QVERIFY2(out.startsWith(QLatin1String("10 records loaded")), qPrintable(out + err));
        if (m_db->kind() == DbKind::File) {
            // The file database's catalogue is tempdbs.DB beside it.
            const QString beside =
                QFileInfo(m_db->params().database).dir().filePath(QStringLiteral("tempdbs.DB"));
            QVERIFY2(out.trimmed().endsWith(beside), qPrintable(out));
            QVERIFY(QFileInfo::exists(beside));
        }

        out.clear();
        QCOMPARE(cli(catalogueCliCommand,
                     {QStringLiteral("search"), QStringLiteral("--server"), QStringLiteral("D"),
                      QStringLiteral("--isbn"), QStringLiteral("7-5037-1744-0")},
                     &out, &err),
                 0);
        // The search prints a JSON array of hits with capitalised field names and Price as a
        // number, so 68 compares as 68.0.
        const auto json = nlohmann::json::parse(out.toStdString());
        QCOMPARE(int(json.size()), 1);
        QCOMPARE(QString::fromStdString(json[0]["Title"].get<std::string>()),
                 QStringLiteral("'94中国发展报告"));
        QCOMPARE(QString::fromStdString(json[0]["StandardNumber"].get<std::string>()),
                 QStringLiteral("9787503717444"));
        QCOMPARE(QString::fromStdString(json[0]["ClassNumber"].get<std::string>()), QStringLiteral("F124"));
        QCOMPARE(json[0]["Price"].get<double>(), 68.0);

        // An unknown server is refused with the list of the valid ones.
        err.clear();
        // An unknown server letter gives exit code 2, with the reason on err.
        QCOMPARE(cli(catalogueCliCommand,
                     {QStringLiteral("search"), QStringLiteral("--server"), QStringLiteral("Q"),
                      QStringLiteral("--title"), QStringLiteral("x")},
                     &out, &err),
                 2);
        QVERIFY2(err.contains(QLatin1String("unknown server")), qPrintable(err));
    }

    // A MARC 21 record whose title MARC-8 cannot decode is loaded with U+FFFD in its place,
    // and the warning names the record and the field.
    void cliLoadsUndecodableMarc8WithAWarning()
    {
        m_catalogue.reset();
        QString out, err;
        const QString file = QStringLiteral(DEDIZO_TEST_DATA_DIR "/marc/marc8-damaged.mrc");
        // The load still exits with 0. The decoding problem shows only on err, as "file: record N
        // field NNN: ...".
        QCOMPARE(cli(catalogueDbCliCommand, {QStringLiteral("load"), file}, &out, &err), 0);
        QVERIFY2(out.startsWith(QLatin1String("2 records loaded")), qPrintable(out + err));
        QVERIFY2(err.startsWith(file + QStringLiteral(": record 1 field 245: ")), qPrintable(err));
        QVERIFY2(err.contains(QLatin1String("U+FFFD")), qPrintable(err));
    }
};

QTEST_MAIN(TestCatalogDb)
#include "tst_catalogdb.moc"
