#pragma once

#include <QString>

namespace dedizo::pdf {

// Qt's PDF writer maps each glyph of an embedded font back to the first character that the
// font draws with it. CJK fonts draw a radical and its ideograph with one glyph, and the
// radicals come first: text copied or extracted from the PDF reads "⻘岛市第⼀" for
// "青岛市第一". This rewrites those maps (ToUnicode) to the ideographs, as an update appended
// to the file (PDF's incremental update); only the file's tail is read, so a PDF of any size
// costs the same. A file with nothing to mend is left as it is.
bool mendPdfTextMaps(const QString& pdfPath, QString* error = nullptr);

} // namespace dedizo::pdf
