#pragma once

#include "core/CliCommand.h"

#include <QByteArray>
#include <QString>

namespace dedizo {

// The text of a page's bytes: a byte order mark or the page's charset declaration decides
// (the GB2312/GBK family read as GB18030); an undeclared page is UTF-8 when its bytes are
// valid UTF-8, else GB18030.
QString decodeHtmlPage(const QByteArray& bytes);

// dedizo-cli html FILE SELECTOR: prints the text of every element of the page
// that the selector matches, one per line.
int htmlCliCommand(const QStringList& args, cli::CliStreams& io);

} // namespace dedizo
