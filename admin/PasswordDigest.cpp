/*
 * Turns operator passwords into stored digests and checks a password against either of two stored
 * forms. New digests use libsodium's Argon2id string form with fixed interactive costs. A digest
 * without that form's prefix is treated as the old form and is checked by computing
 * LegacyPasswordDigest again. sodiumReady is checked before each libsodium call.
 */
#include "admin/PasswordDigest.h"

#include <QCryptographicHash>

#include <sodium.h>

namespace dedizo {

namespace {
// Never change these: existing databases hold digests made with them.
constexpr char16_t kPrefix[] = u"~";
constexpr char16_t kSuffix[] = u"Dz9";
constexpr QChar kReplacedDigit = u'7';
constexpr QChar kReplacement = u'E';

// The cost of a login on a workstation: about a tenth of a second and 64 MB.
const unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
const size_t kMemory = crypto_pwhash_MEMLIMIT_INTERACTIVE;

bool isSlowForm(const QString& digest)
{
    return digest.startsWith(QLatin1String(crypto_pwhash_STRPREFIX));
}

bool sodiumReady()
{
    // sodium_init gives 0 on first success and 1 when already done, so only a negative result
    // counts as failure; the answer is worked out once and then reused.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

QString LegacyPasswordDigest(const QString& password)
{
    const QString framed = QString::fromUtf16(kPrefix) + password + QString::fromUtf16(kSuffix);
    QString hex = QString::fromLatin1(
        QCryptographicHash::hash(framed.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
    hex.replace(kReplacedDigit, kReplacement);
    // The 32 uppercase hex digits, with each '7' made an 'E', are cut to positions 4 through 23,
    // giving 20 characters.
    return hex.mid(4, 20);
}

QString PasswordDigest(const QString& password)
{
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // A failed hash ends the process instead of returning an empty or partial digest.
    if (!sodiumReady() || crypto_pwhash_str(out, bytes.constData(), bytes.size(), kOps, kMemory) != 0)
        qFatal("crypto_pwhash_str failed (out of memory?)");
    return QString::fromLatin1(out);
}

bool PasswordMatches(const QString& password, const QString& digest)
{
    if (!isSlowForm(digest))
        return LegacyPasswordDigest(password) == digest;
    const QByteArray bytes = password.toUtf8();
    const QByteArray stored = digest.toLatin1();
    // If libsodium cannot start, a slow-form digest never matches.
    return sodiumReady() &&
           crypto_pwhash_str_verify(stored.constData(), bytes.constData(), bytes.size()) == 0;
}

bool PasswordNeedsRenewal(const QString& digest)
{
    if (!isSlowForm(digest))
        return true;
    const QByteArray stored = digest.toLatin1();
    // If libsodium cannot start, a slow-form digest is not reported as needing renewal.
    return sodiumReady() && crypto_pwhash_str_needs_rehash(stored.constData(), kOps, kMemory) != 0;
}

QString EmptyPasswordDigest()
{
    return PasswordDigest(QString());
}

} // namespace dedizo
