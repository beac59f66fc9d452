#pragma once

#include <QString>
#include <QStringList>

namespace dedizo::printing {

// Splits a call number into its parts: at "/" and at runs of blanks and
// control characters (codes 1-32), which are ignored around parts. A part
// beginning with a double quote is a quoted string (a doubled quote stands for
// one). A "/" at the very end adds an empty last part.
QStringList bookCodeParts(const QString& bookCode);

// Part number partIndex (from 1) of the call number, or an empty text when
// there is no such part.
QString getBookCodePart(const QString& bookCode, int partIndex);

} // namespace dedizo::printing
