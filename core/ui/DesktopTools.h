#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace dedizo {

// Desktop stand-ins for the Windows tools the program offers.
// RunProgram: open a file, program or web address with the desktop. When
// nothing can open it (no browser, no program for the document) the user is
// told so and the result is false.
bool RunProgram(const QString& target, const QString& parameters = QString());
// The desktop's calculator / text editor; false (after an error box) when none is installed.
bool runCalculator();
bool runTextEditor();
// The user manual: LibHelp.doc beside the program in OEM mode, else the online documentation.
void ShowHelp(const QString& topic = QString());
// The online documentation page of a topic: the query key "topic" is always
// there, empty for the manual as a whole.
QUrl helpUrl(const QString& topic);
// The supplier's web site.
void openSupplierSite();

// How addresses and documents are handed to the desktop (QDesktopServices by
// default); tests install their own. Returns the previous one; an empty
// function restores the default.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener setUrlOpener(UrlOpener opener);

} // namespace dedizo
