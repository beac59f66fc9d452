/*
 * Runs the database start-up on a temporary data folder. The folder holds a file that begins with
 * a Jet header, named DedIzo.DB or DedIzo.MDB. The legacy rows come from the test's LegacySource
 * and not from that file. Scripted prompts answer the questions. The tests check what was asked
 * and said, which DedIzo files remain and how many rows the converted DedIzo.DB holds. The cases
 * are an accepted conversion followed by a start that finds nothing, a declined conversion, an
 * Access file of another program, and a conversion whose check fails.
 */
#include "app/StartDatabase.h"
#include "core/ConfigManager.h"
#include "core/Connection.h"
#include "tests/admin/migrate/LegacyLibrary.h"
#include "tests/support/ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace dedizo;

namespace {

// A fixed day, from which the backup name DedIzo-Jet-20250301.DB is built.
const QDate kToday(2025, 3, 1);

QString dataFile(const QString& name)
{
    return QDir(QStringLiteral(DEDIZO_TEST_DATA_DIR)).filePath(name);
}

// A file that starts as a Jet database does: what the start looks at.
QByteArray jetHeader()
{
    // 4096 zero bytes whose first 19 are replaced by four bytes and the text; the explicit length
    // 19 keeps the leading zero byte from cutting the copy short.
    QByteArray bytes(4096, '\0');
    bytes.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    return bytes;
}

} // namespace

// The program started on a data folder that holds the older edition's Jet
// file database: it says what it found and converts it when asked to.
class TestOldDatabase : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // The folder path with a trailing slash; it serves as the application folder and as the base
    // of the Config.ini path.
    QString app() const { return m_dir->path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return m_dir->filePath(name); }
    void place(const QString& name, const QByteArray& bytes)
    {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytesOf(const QString& name) const
    {
        QFile f(file(name));
        // A missing or unreadable file gives an empty array, which never equals the 4096-byte
        // header.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Starting as the program starts, the old file read as the legacy library.
    bool start(QString* error)
    {
        ConfigManager config(app() + QStringLiteral("Config.ini"));
        // The reader factory ignores the path it is given and returns the legacy library, so the
        // outcome does not depend on the header-only file's contents.
        return prepareConfiguredDatabase(config, app(), kToday, error, [](const QString&) {
            return std::make_unique<test::LegacySource>(test::legacyLibrary());
        });
    }
    // Opens DedIzo.DB under its own connection name "look" and returns -1 if it cannot be opened,
    // a value no test expects.
    int rows(const QString& table)
    {
        ConnectParams p;
        p.database = file(QStringLiteral("DedIzo.DB"));
        Connection c(p, QStringLiteral("look"));
        QString error;
        if (!c.open(&error))
            return -1;
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }

    void convertsWhenAsked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("DedIzo.DB") << "DedIzo.DB";
        QTest::newRow("DedIzo.MDB") << "DedIzo.MDB";
    }
    void convertsWhenAsked()
    {
        QFETCH(QString, name);
        place(name, jetHeader());
        test::ScriptedPrompts prompts;
        QString error;
        // On failure the message shows the error and the last prompt's text.
        QVERIFY2(start(&error), qPrintable(error + prompts.lastText()));
        // After a yes, two prompts come up. The question names the found file, the legacy counts
        // and the backup name. The closing message says the file was converted. The backup keeps
        // the original bytes, DedIzo.DB holds the converted rows, and no .MDB file remains.
        QCOMPARE(prompts.shown.size(), 2);
        const QString question = prompts.shown.first().text;
        QVERIFY2(question.contains(QStringLiteral("找到了旧版（Windows 版）的数据库文件")),
                 qPrintable(question));
        QVERIFY2(question.contains(QDir::toNativeSeparators(file(name))), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("书目 2 种、副本 3 册、读者 1 名、借阅记录 2 条")),
                 qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("DedIzo-Jet-20250301.DB")), qPrintable(question));
        QCOMPARE(prompts.shown.first().caption, QStringLiteral("询问"));
        QVERIFY2(prompts.lastText().contains(QStringLiteral("已转换")), qPrintable(prompts.lastText()));
        QCOMPARE(bytesOf(QStringLiteral("DedIzo-Jet-20250301.DB")), jetHeader());
        QCOMPARE(rows(QStringLiteral("Books_tab")), 2);
        QCOMPARE(rows(QStringLiteral("LoanList_tab")), 2);
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("DedIzo.MDB"))));
        // Started again: nothing more to find, nothing asked.
        prompts.clear();
        // A second start finds no old file and asks nothing.
        QVERIFY2(start(&error), qPrintable(error));
        QVERIFY(prompts.shown.isEmpty());
    }

    void declinedLeavesTheFile()
    {
        place(QStringLiteral("DedIzo.DB"), jetHeader());
        test::ScriptedPrompts prompts;
        // A queued false answers the question with no. The start then fails with an empty error,
        // the message names dedizo-cli migrate, and the file stays unchanged as the only DedIzo
        // file.
        prompts.confirmAnswers.enqueue(false);
        QString error;
        QVERIFY(!start(&error));
        QVERIFY(error.isEmpty());
        QVERIFY2(prompts.lastText().contains(QStringLiteral("dedizo-cli migrate")),
                 qPrintable(prompts.lastText()));
        QCOMPARE(bytesOf(QStringLiteral("DedIzo.DB")), jetHeader());
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("DedIzo*")}, QDir::Files),
                 QStringList{QStringLiteral("DedIzo.DB")});
    }

    // An Access file that is not the library's (the real file of another
    // program) is named and left alone.
    void accessFileOfAnotherProgram()
    {
        QFile::copy(dataFile(QStringLiteral("import/access/V2003-empty.mdb")),
                    file(QStringLiteral("DedIzo.DB")));
        const QByteArray before = bytesOf(QStringLiteral("DedIzo.DB"));
        test::ScriptedPrompts prompts;
        ConfigManager config(app() + QStringLiteral("Config.ini"));
        QString error;
        // No reader factory is passed here; the start fails after a single message and leaves the
        // file's bytes as they were.
        QVERIFY(!prepareConfiguredDatabase(config, app(), kToday, &error));
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY2(prompts.lastText().contains(QStringLiteral("不是本系统的数据库")),
                 qPrintable(prompts.lastText()));
        QCOMPARE(bytesOf(QStringLiteral("DedIzo.DB")), before);
    }

    // A conversion that fails puts the old file back under its name.
    void failedConversionPutsTheFileBack()
    {
        place(QStringLiteral("DedIzo.DB"), jetHeader());
        test::ScriptedPrompts prompts;
        ConfigManager config(app() + QStringLiteral("Config.ini"));
        QString error;
        QVERIFY(!prepareConfiguredDatabase(config, app(), kToday, &error, [](const QString&) {
            test::LegacySource s = test::legacyLibrary();
            // Setting the sixth cell of the first book row to 9 makes the book's total disagree
            // with its copies, so the conversion reports 总册数与副本数不符.
            s.tables[QStringLiteral("Books_tab")].rows[0][5] = QStringLiteral("9");
            return std::make_unique<test::LegacySource>(s);
        }));
        QVERIFY2(prompts.lastText().contains(QStringLiteral("总册数与副本数不符")),
                 qPrintable(prompts.lastText()));
        QCOMPARE(bytesOf(QStringLiteral("DedIzo.DB")), jetHeader());
        // Neither a backup nor a new database is left: DedIzo.DB, with its header bytes, is the
        // only DedIzo file.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("DedIzo*")}, QDir::Files),
                 QStringList{QStringLiteral("DedIzo.DB")});
    }
};

QTEST_MAIN(TestOldDatabase)
#include "tst_olddatabase.moc"
