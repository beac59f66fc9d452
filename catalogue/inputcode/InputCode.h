#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

namespace dedizo {

// The input code of a name: the upper-case pinyin initials of its Chinese
// characters, with letters, digits and a few signs kept (物权法 -> WQF,
// Windows 7 教程 -> WINDOWS7JC). Characters outside GBK give "?".
QString InputCode(const QString& text);

// The input code of a title: a title without Chinese (or other non-Latin)
// characters gives the initials of its words and its numbers whole (Gone
// with the Wind -> GWTW, Catch-22 -> C22), since the whole title in capitals is no code to type;
// any other title gives InputCode().
QString TitleInputCode(const QString& title);

// The same over text already in GBK (code page 936) bytes.
QString InputCodeOfGbk(QByteArrayView gbk);

// The text in GBK bytes as code page 936 writes it (private-use characters in the
// user-defined areas); a character without a GBK form becomes "?".
QByteArray ToGbk(const QString& text);

// What one GBK character (one byte, or a lead and a trail byte) transcribes
// to before its first letter is taken: a syllable ("zhong"), the number of an
// enumerated symbol ("10"), a Greek letter's transliteration ("th"), the
// character itself ("a", "("), or nothing.
QLatin1StringView GbkTranscription(QByteArrayView character);

// The reading table's syllable of a double-byte cell (empty when none).
QLatin1StringView GbkCellReading(unsigned char lead, unsigned char trail);

} // namespace dedizo
