#pragma once

#include <QString>

namespace dedizo {

// Operator passwords as kept in Users_tab.UserPwd. New and changed passwords
// are stored as a salted, slow Argon2id digest (libsodium's crypto_pwhash_str,
// text beginning "$argon2id$"). Databases of older versions hold a 20-digit
// unsalted digest; it is still accepted, and replaced by the slow form at the
// operator's next successful login (PasswordNeedsRenewal).
QString PasswordDigest(const QString& password);
// Whether `password` is the one `digest` was made from, in either form.
// Exact and case-sensitive.
bool PasswordMatches(const QString& password, const QString& digest);
// True for a digest of the old form (or slow parameters below today's).
bool PasswordNeedsRenewal(const QString& digest);
// New users, reset passwords and the built-in administrator start with it.
QString EmptyPasswordDigest();

// The old 20-character digest. Its framing and digit swap are fixed for
// good: the stored passwords of older databases depend on them.
QString LegacyPasswordDigest(const QString& password);

} // namespace dedizo
