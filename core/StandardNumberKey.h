#pragma once

#include <QString>

namespace dedizo {

// The duplicate tests compare standard numbers by a key rather than by the
// text as typed, so the ISBN-10 and the ISBN-13 of one book are one book:
// letters in upper case, hyphens and spaces gone; an ISBN-10 becomes "978"
// and its first nine digits, an ISBN-13 (978/979) its first twelve (the
// check digit, which differs between the two forms, is left out), both
// marked with a "#" so that no shorter number shares their key; any other
// number stays as it is. The stored text is never changed.
QString standardNumberKey(const QString& text);

// The same key computed by the database: standardNumberKeySql() in
// core/SqlDialects.h.

// Empty when `text` is no ISBN or its check digit is right; otherwise a
// warning naming the check digit it should have ("ISBN 校验位不正确，应为 4。").
QString isbnCheckDigitWarning(const QString& text);

} // namespace dedizo
