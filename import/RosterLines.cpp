/*
 * Maps each roster key to its column name and its label through one table, and turns lines and
 * outcomes into the text the preview and the command print.
 */
#include "import/RosterLines.h"

namespace dedizo {

namespace {

struct KeyName
{
    RosterKey key;
    const char* field;
    const char* label;
};

// The single table that the field, label and name lookups all read; a key missing from it gives
// empty text.
const KeyName kKeys[] = {
    {RosterKey::ReaderCode, "ReaderCode", "读者编码"},
    {RosterKey::CardID, "CardID", "证卡编码"},
    {RosterKey::IDCard, "IDCard", "身份证号"},
};

QString kindWord(RosterLine::Kind kind)
{
    switch (kind) {
    case RosterLine::New:
        return QStringLiteral("新增");
    case RosterLine::Changed:
        return QStringLiteral("更新");
    case RosterLine::Unchanged:
        return QStringLiteral("未变");
    case RosterLine::Missing:
        return QStringLiteral("不在名册");
    case RosterLine::Error:
        return QStringLiteral("错误");
    }
    return {};
}

} // namespace

QString rosterKeyField(RosterKey key)
{
    for (const KeyName& k : kKeys)
        if (k.key == key)
            return QString::fromLatin1(k.field);
    return {};
}

QString rosterKeyLabel(RosterKey key)
{
    for (const KeyName& k : kKeys)
        if (k.key == key)
            return QString::fromUtf8(k.label);
    return {};
}

// Accepts the trimmed name as the column in any letter case or as the exact label; *key is left
// unchanged when false is returned.
bool rosterKeyFromName(const QString& name, RosterKey* key)
{
    for (const KeyName& k : kKeys)
        if (name.trimmed().compare(QLatin1String(k.field), Qt::CaseInsensitive) == 0 ||
            name.trimmed() == QString::fromUtf8(k.label)) {
            *key = k.key;
            return true;
        }
    return false;
}

// Empty parts are skipped, and a line with no row name has no leading space, e.g. a Missing line
// reads "不在名册：S003 王五 初一(1)班". Changes come first, then messages, all joined by "；".
QString RosterLine::text() const
{
    QStringList who;
    for (const QString& part : {key, name, dept})
        if (!part.isEmpty())
            who << part;
    QString line = (row.isEmpty() ? QString() : row + QLatin1Char(' ')) + kindWord(kind) +
                   QStringLiteral("：") + who.join(QLatin1Char(' '));
    QStringList details;
    for (const RosterChange& c : changes)
        details << QStringLiteral("%1 %2 → %3").arg(c.label, c.before, c.after);
    details << messages;
    if (!details.isEmpty())
        line += QStringLiteral("：") + details.join(QStringLiteral("；"));
    return line;
}

int RosterOutcome::count(RosterLine::Kind kind) const
{
    int n = 0;
    for (const RosterLine& line : lines)
        n += line.kind == kind ? 1 : 0;
    return n;
}

QStringList RosterOutcome::summary() const
{
    return {QStringLiteral("新增：%1").arg(count(RosterLine::New)),
            QStringLiteral("更新：%1").arg(count(RosterLine::Changed)),
            QStringLiteral("不在名册：%1").arg(count(RosterLine::Missing)),
            QStringLiteral("错误：%1").arg(count(RosterLine::Error))};
}

// Unchanged lines are counted in count() but never printed.
QStringList RosterOutcome::details() const
{
    QStringList out;
    for (const RosterLine& line : lines)
        if (line.kind != RosterLine::Unchanged)
            out << line.text();
    return out;
}

} // namespace dedizo
