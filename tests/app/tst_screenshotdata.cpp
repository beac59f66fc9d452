/*
 * Creates a fresh database with the command-line tool in a temporary data folder, then records its
 * SHA-256 digest and the folder's listing. It then runs the GUI program offscreen in screenshot
 * mode, naming that same folder both in DEDIZO_HOME and with --data-dir. Once the run succeeds and
 * writes a non-empty main-window image, the test checks that the digest, the listing and the
 * program's output all show the folder was neither changed nor shown.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// "dedizo --screenshots DIR" fills a database with sample titles and logs in
// as the administrator: it must do so in a throw-away data folder, never in
// the database the configuration names.
class TestScreenshotData : public QObject
{
    Q_OBJECT

    static QByteArray digestOf(const QString& path)
    {
        QFile f(path);
        // A missing or unreadable file yields an empty digest, so a database that disappeared
        // afterwards compares unequal.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

private Q_SLOTS:
    void screenshotsLeaveTheConfiguredDatabaseAlone()
    {
        QTemporaryDir data, shots;
        QProcess init;
        init.start(QStringLiteral(DEDIZO_CLI),
                   {QStringLiteral("init-db"), QStringLiteral("--data-dir"), data.path()});
        QVERIFY(init.waitForFinished(60000));
        QCOMPARE(init.exitCode(), 0);
        const QString database = data.filePath(QStringLiteral("DedIzo.DB"));
        const QByteArray before = digestOf(database);
        // Listing folders as well as files catches anything new left beside the database, not just
        // changes to it.
        const QStringList filesBefore =
            QDir(data.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The folder is named by both the environment and the option, so neither route may lead
        // the screenshot run into it.
        env.insert(QStringLiteral("DEDIZO_HOME"), data.path());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DEDIZO_BIN), {QStringLiteral("--screenshots"), shots.path(),
                                                   QStringLiteral("--data-dir"), data.path()});
        QVERIFY(program.waitForFinished(300000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFileInfo(shots.filePath(QStringLiteral("TMainForm.png"))).size() > 0);

        QCOMPARE(digestOf(database), before);
        QCOMPARE(QDir(data.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), filesBefore);
        // The main window showed where it worked: a temporary folder.
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        // The output is attached to the failure so the path it printed can be seen.
        QVERIFY2(!output.contains(data.path()), qPrintable(output));
    }
};

// A GUI-less main is enough because only the child process shows windows.
QTEST_GUILESS_MAIN(TestScreenshotData)
#include "tst_screenshotdata.moc"
