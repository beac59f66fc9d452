#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace dedizo {

// How a roster's pupils are matched to readers.
enum class RosterKey
{
    ReaderCode, // 读者编码: the student number
    CardID,     // 证卡编码
    IDCard,     // 身份证号
};

// The column of a key ("ReaderCode") and its label ("读者编码").
QString rosterKeyField(RosterKey key);
QString rosterKeyLabel(RosterKey key);
// From a column name or its label, any letter case; false when it is none of the three.
bool rosterKeyFromName(const QString& name, RosterKey* key);

// One field a roster row changes on its reader.
struct RosterChange
{
    QString label;
    QString before; // as shown: dates yyyy-MM-dd, 男/女, "（空）" for nothing
    QString after;
};

// What a roster makes of one of its rows, or of one reader of its classes it lacks.
struct RosterLine
{
    enum Kind
    {
        New,       // no reader has the key: inserted
        Changed,   // one reader has it and some fields differ: updated
        Unchanged, // one reader has it with the same values
        Missing,   // a reader of the roster's classes whom no row names
        Error,     // refused, nothing of it written
    };
    Kind kind = New;
    QString row;     // "第 5 行"; empty for Missing
    int source = -1; // the row's index in the table read; -1 for Missing
    int readerId = 0;
    QString key;
    QString name;
    QString dept;
    QList<RosterChange> changes;
    QStringList messages; // why an Error was refused

    // "第 5 行 更新：S002 李四：所在部门 初一(1)班 → 初二(1)班"
    QString text() const;
};

// A roster's preview, or what its application did.
struct RosterOutcome
{
    QList<RosterLine> lines; // rows in file order, then the missing readers
    bool applied = false;

    int count(RosterLine::Kind kind) const;
    // "新增：N", "更新：N", "不在名册：N", "错误：N".
    QStringList summary() const;
    // The lines worth reading: every kind but Unchanged.
    QStringList details() const;
};

} // namespace dedizo
