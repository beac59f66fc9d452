/*
 * Reads and writes settings in an INI-style text file, reading the whole file again on every call
 * so that no parsed state is kept between calls. A lookup scans the lines for a matching section
 * header and key, both compared without case, and takes the first match in file order; the typed
 * readers parse that text and fall back to the caller's default. Every write or removal reads all
 * lines, replaces, inserts or deletes one line, and saves the whole file through QSaveFile with
 * CRLF line ends and owner-only permissions. The typed writers turn their value into text and go
 * through writeString.
 */
#include "core/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace dedizo {

namespace {

QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    // Every byte-order mark at the start: a file saved by editors that add one each time
    // would otherwise read differently after each write (which writes none).
    while (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // CRLF becomes LF so that one split on '\n' handles files with either line end.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A file ending in a line break splits into a last empty element; dropping it keeps the line
    // count stable, since setValue always writes a final CRLF.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Expects text that is already trimmed; "[ Main ]" gives the name "Main". The name is set only
// when true is returned.
bool isSectionLine(const QString& trimmed, QString* name)
{
    if (!trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']')))
        return false;
    *name = trimmed.mid(1, trimmed.size() - 2).trimmed();
    return true;
}

// Splits "Key=Value"; false for comments and lines without '='.
bool splitKeyValue(const QString& line, QString* key, QString* value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
        return false;
    // The first '=' is searched in the untrimmed line, so a value may itself hold '=': "a = b=c"
    // gives key "a" and value "b=c".
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    return true;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path))
{
}

// Lines before the first header never match, since inSection starts false. A section header that
// appears again later turns matching back on, so its keys are searched too.
bool IniFile::findValue(const QString& section, const QString& key, QString* value) const
{
    bool inSection = false;
    for (const QString& line : readLines(m_path)) {
        QString name, k, v;
        if (isSectionLine(line.trimmed(), &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
        } else if (inSection && splitKeyValue(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            *value = v;
            return true;
        }
    }
    return false;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    QString v;
    return findValue(section, key, &v);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    QString v;
    return findValue(section, key, &v) ? v : defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    QString v;
    if (!findValue(section, key, &v))
        return defaultValue;
    bool ok = false;
    // Decimal first; "0x1F" fails that parse, and its part after the prefix, "1F", is read in base
    // 16 as 31.
    int n = v.toInt(&ok);
    if (!ok && v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = v.mid(2).toInt(&ok, 16);
    return ok ? n : defaultValue;
}

double IniFile::readFloat(const QString& section, const QString& key, double defaultValue) const
{
    QString v;
    if (!findValue(section, key, &v))
        return defaultValue;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : defaultValue;
}

bool IniFile::readBoolean(const QString& section, const QString& key, bool defaultValue) const
{
    // Any nonzero integer is true; text that is not an integer, such as "true", gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // Values are single lines; a line break would end the value early.
    QString clean = value;
    // Each CR and LF becomes one space, so "a\r\nb" is stored as "a  b".
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return setValue(section, key, &clean);
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeFloat(const QString& section, const QString& key, double value)
{
    // Fifteen significant digits in 'g' form, so for example 0.1 is written as "0.1".
    return writeString(section, key, QString::number(value, 'g', 15));
}

bool IniFile::writeBoolean(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::remove(const QString& section, const QString& key)
{
    return setValue(section, key, nullptr);
}

// A null value removes the key. A new key goes after the last non-blank line of the matching
// section, ahead of any blank lines that follow it: with "[A]", "x=1", "", "[B]", setting y in A
// gives "[A]", "x=1", "y=2", "", "[B]". Only the first matching key line is changed or removed.
bool IniFile::setValue(const QString& section, const QString& key, const QString* value)
{
    QStringList lines = readLines(m_path);
    int sectionStart = -1;
    int sectionEnd = -1; // index after the last key line of the section
    int keyLine = -1;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString name, k, v;
        if (isSectionLine(lines[i].trimmed(), &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection && sectionStart < 0) {
                sectionStart = i;
                sectionEnd = i + 1;
            }
        } else if (inSection) {
            // Comment lines also count as non-blank, so the new key goes after a comment that ends
            // the section.
            if (!lines[i].trimmed().isEmpty())
                sectionEnd = i + 1;
            if (keyLine < 0 && splitKeyValue(lines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
                keyLine = i;
        }
    }
    if (!value) {
        // Removing a key that is not there succeeds without writing the file.
        if (keyLine < 0)
            return true;
        lines.removeAt(keyLine);
    } else {
        const QString entry = key + QLatin1Char('=') + *value;
        if (keyLine >= 0) {
            lines[keyLine] = entry;
        } else if (sectionStart >= 0) {
            lines.insert(sectionEnd, entry);
        } else {
            // Keeps one blank line between the last section and the one added, using the caller's
            // spelling of the section name.
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(entry);
        }
    }
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // write leaves the previous file whole.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The file may hold passwords (scrambled, not protected): only its
    // owner reads it.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(lines.join(QLatin1String("\r\n")).toUtf8());
    // Final line break; readLines drops the empty line it leaves.
    f.write("\r\n");
    return f.commit();
}

} // namespace dedizo
