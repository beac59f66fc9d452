/*
 * Checks the password digest functions against fixed expectations: legacy digests pinned for known
 * inputs, the Argon2id form that PasswordDigest produces, exact matching and the empty-password
 * digest. Each data-driven slot receives its rows through QFETCH from the matching _data slot.
 * PasswordMatches is tried against both the new and the legacy form of the same password.
 * PasswordNeedsRenewal is what separates the two forms: it is true for a legacy digest and false
 * for an Argon2id one.
 */
#include "admin/PasswordDigest.h"

#include <QRegularExpression>
#include <QtTest>

using namespace dedizo;

class TestPasswordDigest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Older databases' digests depend on the fixed framing and digit swap:
    // these values must never change, or those passwords stop matching.
    void pinnedValues_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest");
        // A null QString is the empty password here, and its legacy digest is still a full
        // 20-character value, not an empty string.
        QTest::newRow("empty") << QString() << QStringLiteral("C5E60C90324EE98B4EEE");
        QTest::newRow("ascii") << QStringLiteral("secret") << QStringLiteral("5C2DA633DB8CDF56C8BF");
        // UTF-8 bytes of the framed text, not a local code page.
        QTest::newRow("chinese") << QStringLiteral("图书馆2021") << QStringLiteral("C511632E484085B65CCF");
    }
    void pinnedValues()
    {
        QFETCH(QString, password);
        QFETCH(QString, digest);
        QCOMPARE(LegacyPasswordDigest(password), digest);
        QVERIFY(PasswordMatches(password, digest));
        // Every pinned legacy digest must report that it needs renewal while it still matches its
        // password.
        QVERIFY(PasswordNeedsRenewal(digest));
    }

    void form_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("secret");
        QTest::newRow("chinese") << QStringLiteral("图书馆2021");
        QTest::newRow("quote") << QStringLiteral("it's");
        QTest::newRow("long") << QString(300, QLatin1Char('x'));
    }
    void form()
    {
        QFETCH(QString, password);
        const QString d = PasswordDigest(password);
        // Argon2id with its salt and parameters, salted afresh each time.
        QVERIFY2(d.startsWith(QStringLiteral("$argon2id$v=19$m=")), qPrintable(d));
        // The 300-character row shows that the digest length does not grow with the password.
        QVERIFY(d.size() <= 128); // Users_tab.UserPwd
        QVERIFY(PasswordDigest(password) != d);
        QVERIFY(PasswordMatches(password, d));
        // A password with one extra character must fail, so matching is not a prefix test.
        QVERIFY(!PasswordMatches(password + QLatin1Char('x'), d));
        QVERIFY(!PasswordNeedsRenewal(d));
        // The old form of the same password is recognised too.
        const QString old = LegacyPasswordDigest(password);
        // The legacy form is exactly 20 uppercase hex digits, and the next check adds that no
        // digit 7 ever appears in it.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{20}$")).match(old).hasMatch(), qPrintable(old));
        QVERIFY(!old.contains(QLatin1Char('7')));
        QVERIFY(PasswordMatches(password, old));
    }

    void matchIsExact_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << QStringLiteral("Abc") << QStringLiteral("Abc") << true;
        QTest::newRow("other case") << QStringLiteral("Abc") << QStringLiteral("abc") << false;
        QTest::newRow("trailing blank") << QStringLiteral("Abc") << QStringLiteral("Abc ") << false;
        QTest::newRow("empty vs blank") << QString() << QStringLiteral(" ") << false;
        QTest::newRow("unicode") << QStringLiteral("密码") << QStringLiteral("密码") << true;
    }
    void matchIsExact()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        // Each row is checked against both forms, so case, a trailing blank and non-ASCII text are
        // compared the same way by either.
        QCOMPARE(PasswordMatches(typed, PasswordDigest(stored)), matches);
        QCOMPARE(PasswordMatches(typed, LegacyPasswordDigest(stored)), matches);
        // An old digest in lower case is not the stored form.
        QVERIFY(!PasswordMatches(stored, LegacyPasswordDigest(stored).toLower()) ||
                LegacyPasswordDigest(stored) == LegacyPasswordDigest(stored).toLower());
    }

    void emptyPassword()
    {
        // An empty typed password matches EmptyPasswordDigest and a single blank does not; an
        // empty stored value matches nothing, not even an empty password.
        QVERIFY(PasswordMatches(QString(), EmptyPasswordDigest()));
        QVERIFY(!PasswordMatches(QStringLiteral(" "), EmptyPasswordDigest()));
        QVERIFY(!PasswordMatches(QString(), QString()));
    }
};

// QTEST_APPLESS_MAIN runs the slots without a QApplication, which suffices because no widget is
// created.
QTEST_APPLESS_MAIN(TestPasswordDigest)
#include "tst_passworddigest.moc"
