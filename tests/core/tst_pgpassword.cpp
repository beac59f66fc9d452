// The PostgreSQL password taken from the user's ~/.pgpass or from a service of
// pg_service.conf instead of Config.ini, against a throw-away cluster of its own that
// asks every connection for a password (the shared test server trusts everyone, so a
// password read from anywhere would pass there).
#include "core/ConfigManager.h"
#include "core/Connection.h"
#include "core/DatabaseSettings.h"
#include "core/Scramble.h"
#include "tests/support/RequiredTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

using namespace dedizo;

namespace {

// The password mixes ASCII and CJK characters. It must survive UTF-8 in the initdb password file,
// in a pgpass line and in a service file alike.
const QString kPassword = QStringLiteral("s3cret-书库");

// The newest PostgreSQL server programs of the machine, or an empty text.
QString pgBin()
{
    // Each entry of /usr/lib/postgresql is taken as a version folder. They are sorted numerically
    // with toInt, so "16" comes after "9", and a name that is not a number counts as 0.
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    // Walks from the highest version down and returns the first whose initdb is executable. With
    // 14 and 16 installed but initdb only under 14, the 14 bin folder is returned.
    for (auto v = versions.crbegin(); v != versions.crend(); ++v) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*v);
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable())
            return bin;
    }
    return {};
}

// A cluster on a free loopback port whose superuser "postgres" has kPassword, with
// password authentication for every connection; stopped and removed at the end.
class PasswordCluster
{
public:
    ~PasswordCluster()
    {
        // Only a server that pg_ctl started is stopped. Immediate mode does not wait for clients,
        // and the QTemporaryDir member then removes data, log and password file.
        if (m_started)
            run(m_bin + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                 QStringLiteral("immediate"), QStringLiteral("stop")});
    }

    // Missing temp dir, missing server programs, no free port, an unwritable password file or a
    // missing postgres account return false with error untouched. Only initdb and pg_ctl failures
    // fill error with their output.
    bool start(QString* error)
    {
        m_bin = pgBin();
        if (!m_dir.isValid() || m_bin.isEmpty())
            return false;
        // Listening on port 0 lets the system pick a free loopback port. The port is read and the
        // probe closed so the server can take it.
        QTcpServer probe; // a port nobody listens on
        if (!probe.listen(QHostAddress::LocalHost))
            return false;
        m_port = probe.serverPort();
        probe.close();
        QFile pw(m_dir.filePath(QStringLiteral("pw")));
        if (!pw.open(QIODevice::WriteOnly))
            return false;
        // initdb reads the superuser's password from this file through --pwfile.
        pw.write(kPassword.toUtf8() + '\n');
        pw.close();
        // As root, the temp dir and the password file go to the postgres account, because run()
        // executes initdb and pg_ctl as that user.
        if (geteuid() == 0) { // the server refuses to run as root
            const passwd* postgres = getpwnam("postgres");
            if (!postgres)
                return false;
            for (const QString& path : {m_dir.path(), pw.fileName()})
                if (chown(QFile::encodeName(path).constData(), postgres->pw_uid, postgres->pw_gid) != 0)
                    return false;
        }
        const QString data = m_dir.filePath(QStringLiteral("data"));
        // -A scram-sha-256 makes the cluster demand a password on every connection, local and TCP.
        // -E UTF8 with C.UTF-8 keeps the cluster independent of the machine's locale.
        if (!run(m_bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
                  QStringLiteral("-A"), QStringLiteral("scram-sha-256"),
                  QStringLiteral("--pwfile=") + pw.fileName(), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C.UTF-8")},
                 error))
            return false;
        m_started =
            run(m_bin + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), data, QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")),
                 QStringLiteral("-w"), QStringLiteral("-o"),
                 QStringLiteral("-k %1 -h 127.0.0.1 -p %2 -c fsync=off").arg(m_dir.path()).arg(m_port),
                 QStringLiteral("start")},
                error);
        return m_started;
    }
    int port() const { return m_port; }
    QString path() const { return m_dir.path(); }

private:
    // args is taken by value so it can be prefixed. As root, the four prepends, done in reverse
    // order, turn the call into "runuser -u postgres -- program args…".
    bool run(const QString& program, QStringList args, QString* error = nullptr)
    {
        QString exe = program;
        if (geteuid() == 0) {
            args.prepend(program);
            args.prepend(QStringLiteral("--"));
            args.prepend(QStringLiteral("postgres"));
            args.prepend(QStringLiteral("-u"));
            exe = QStringLiteral("runuser");
        }
        QProcess p;
        // Standard output and error are merged, so a failure message holds both.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe, args);
        // Success needs a normal exit with code 0 within two minutes. A timeout, a crash or a
        // nonzero code all count as failure.
        const bool ok =
            p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok && error)
            *error = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    // Holds the data folder, the server log, the password file and the server's socket.
    QTemporaryDir m_dir;
    QString m_bin;
    int m_port = 0;
    // Set only when pg_ctl start succeeded; the destructor stops the server only then.
    bool m_started = false;
};

// A file of the test's own folder holding `text`, readable by its owner only (libpq
// ignores a password file others may read).
QString privateFile(const QTemporaryDir& dir, const QString& name, const QString& text)
{
    // Returns an empty path if the file cannot be created. An empty text gives an empty password
    // file with no line for any server.
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(text.toUtf8());
    // Permissions are limited to the owner after writing, since libpq ignores a password file that
    // others may read.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

} // namespace

// Every test writes its own Config.ini and connects through ConfigManager and Connection to the
// one cluster that initTestCase started. PGPASSFILE and PGSERVICEFILE point at files made here for
// one test and are unset after it.
class TestPgPassword : public QObject
{
    Q_OBJECT

    std::unique_ptr<PasswordCluster> m_cluster;
    // Holds the ini, password and service files of all tests for the life of the test object.
    QTemporaryDir m_files;

    // Connects as Config.ini says; the driver's message when it fails.
    static bool connectThrough(const QString& iniPath, QString* error)
    {
        ConfigManager config(iniPath);
        // The ini's current DB info becomes ConnectParams as the application builds them. The
        // connection is closed at once because only whether it opened matters.
        Connection c(ConnectParams::fromDBInfo(config.ReadCurrentDBInfo(QDir::tempPath() + u'/')),
                     QStringLiteral("pgpassword"));
        const bool ok = c.open(error);
        c.close();
        return ok;
    }

    QString iniWith(const QString& name, const DatabaseSettings& s)
    {
        const QString path = m_files.filePath(name);
        // Removes any earlier file of that name so no key from a previous write remains. Returns
        // an empty path if the settings cannot be written.
        QFile::remove(path);
        ConfigManager config(path);
        if (!s.write(config))
            return {};
        return path;
    }

    // Points at the test cluster with the right database and user but a wrong stored password. A
    // connection opens only when a test sets the right password or the password comes from
    // elsewhere.
    DatabaseSettings settingsFor(PgPasswordSource source) const
    {
        DatabaseSettings s;
        s.kind = DbKind::PostgreSql;
        s.server = QStringLiteral("127.0.0.1");
        s.port = m_cluster->port();
        s.database = QStringLiteral("postgres");
        s.user = QStringLiteral("postgres");
        s.password = QStringLiteral("not the password");
        s.passwordSource = source;
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every test needs the password cluster, so it is started once here and its failure output
        // is shown.
        DEDIZO_REQUIRE_TOOL(!pgBin().isEmpty(), QStringLiteral("the PostgreSQL server (postgresql)"));
        m_cluster = std::make_unique<PasswordCluster>();
        QString error;
        QVERIFY2(m_cluster->start(&error), qPrintable(error));
    }

    void cleanup()
    {
        // cleanup runs after each test function, so one test's password or service file cannot
        // serve the next.
        qunsetenv("PGPASSFILE");
        qunsetenv("PGSERVICEFILE");
    }

    // The cluster asks for the password: the one stored in Config.ini opens it, a wrong one not.
    void storedPassword()
    {
        DatabaseSettings s = settingsFor(PgPasswordSource::Stored);
        // An empty private PGPASSFILE keeps any pgpass file of the user running the tests from
        // supplying the password.
        qputenv("PGPASSFILE", QFile::encodeName(privateFile(m_files, QStringLiteral("empty"), QString())));
        QString error;
        // The stored password is wrong, so the server refuses, and the driver's message is
        // expected to mention "password".
        QVERIFY(!connectThrough(iniWith(QStringLiteral("wrong.ini"), s), &error));
        QVERIFY2(error.contains(QLatin1String("password")), qPrintable(error));
        s.password = kPassword;
        const QString ini = iniWith(QStringLiteral("stored.ini"), s);
        QVERIFY2(connectThrough(ini, &error), qPrintable(error));
        // Once the right password is stored, the ini must grant no read or write access to group
        // or others.
        QCOMPARE(QFile(ini).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    // From the password file: Config.ini holds no password (a stored one is removed).
    void passwordFromPgPass()
    {
        // Starts from a stored password, then switches the source to PgPass. Writing again must
        // drop the Password key and record PasswordFrom=PgPass.
        const QString ini = iniWith(QStringLiteral("pgpass.ini"), settingsFor(PgPasswordSource::Stored));
        {
            ConfigManager config(ini);
            DatabaseSettings s = DatabaseSettings::read(config);
            QCOMPARE(s.password, QStringLiteral("not the password"));
            s.passwordSource = PgPasswordSource::PgPass;
            QVERIFY(s.write(config));
        }
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(!text.contains("Password="), text.constData());
        QVERIFY2(text.contains("PasswordFrom=PgPass"), text.constData());

        QString error;
        qputenv("PGPASSFILE", QFile::encodeName(privateFile(m_files, QStringLiteral("empty"), QString())));
        // The empty password file has no line for this server, so no password is sent and the
        // connection fails.
        QVERIFY(!connectThrough(ini, &error)); // no line for the server: no password
        // A pgpass line is host:port:database:user:password, with * matching any database.
        qputenv("PGPASSFILE",
                QFile::encodeName(privateFile(
                    m_files, QStringLiteral("pgpass"),
                    QStringLiteral("127.0.0.1:%1:*:postgres:%2\n").arg(m_cluster->port()).arg(kPassword))));
        QVERIFY2(connectThrough(ini, &error), qPrintable(error));
    }

    // From a service: server, port, user and password come from pg_service.conf, the
    // settings of Config.ini for them are not used.
    void passwordFromService()
    {
        DatabaseSettings s = settingsFor(PgPasswordSource::Service);
        // Server, port and user are set to values that cannot connect. Success therefore shows
        // they were taken from the service file, not from Config.ini.
        s.server = QStringLiteral("nowhere.invalid");
        s.port = 1;
        s.user = QStringLiteral("nobody");
        s.service = QStringLiteral("dedizo-test");
        const QString ini = iniWith(QStringLiteral("service.ini"), s);
        {
            ConfigManager config(ini);
            const CurrentDBInfo info = config.ReadCurrentDBInfo(QDir::tempPath() + u'/');
            QCOMPARE(info.pgPasswordSource, PgPasswordSource::Service);
            // With the Service source no password is read back, and the driver options must end
            // with the service name.
            QVERIFY(info.password.isEmpty());
            const ConnectParams p = ConnectParams::fromDBInfo(info);
            QCOMPARE(p.service, QStringLiteral("dedizo-test"));
            QVERIFY2(PgConnectOptions(p).endsWith(QLatin1String(";service=dedizo-test")),
                     qPrintable(PgConnectOptions(p)));
        }
        // The pgpass file is empty again, so the password can only come from the service file's
        // password= line.
        qputenv("PGPASSFILE", QFile::encodeName(privateFile(m_files, QStringLiteral("empty"), QString())));
        qputenv("PGSERVICEFILE",
                QFile::encodeName(privateFile(m_files, QStringLiteral("services"),
                                              QStringLiteral("[dedizo-test]\nhost=127.0.0.1\nport=%1\n"
                                                             "user=postgres\npassword=%2\n")
                                                  .arg(m_cluster->port())
                                                  .arg(kPassword))));
        QString error;
        QVERIFY2(connectThrough(ini, &error), qPrintable(error));
        // Another service name is not found.
        s.service = QStringLiteral("other");
        // An unknown service name fails the connection, and the driver's message names it.
        QVERIFY(!connectThrough(iniWith(QStringLiteral("other.ini"), s), &error));
        QVERIFY2(error.contains(QLatin1String("other")), qPrintable(error));
    }

    void settingsThatCannotBeSaved_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("problem");
        // An empty name, or one with characters other than letters, digits, "_", "-" and ".", is
        // refused with a message. Space-separated key=value text fails the same way.
        QTest::newRow("no service") << int(PgPasswordSource::Service) << ""
                                    << "请输入 PostgreSQL 服务名。";
        QTest::newRow("service with a space") << int(PgPasswordSource::Service) << "a b"
                                              << "服务名只能由字母、数字、“_”、“-”和“.”组成。";
        QTest::newRow("service with options") << int(PgPasswordSource::Service) << "x host=evil"
                                              << "服务名只能由字母、数字、“_”、“-”和“.”组成。";
        // With the PgPass source no service name is needed, so problem() is expected to return an
        // empty text.
        QTest::newRow("pgpass") << int(PgPasswordSource::PgPass) << ""
                                << "";
    }
    void settingsThatCannotBeSaved()
    {
        QFETCH(int, source);
        QFETCH(QString, service);
        QFETCH(QString, problem);
        DatabaseSettings s = settingsFor(PgPasswordSource(source));
        s.service = service;
        // problem() returns the message that stops the settings from being saved, or an empty text
        // when they can be saved.
        QCOMPARE(s.problem(), problem);
    }
};

QTEST_GUILESS_MAIN(TestPgPassword)
#include "tst_pgpassword.moc"
