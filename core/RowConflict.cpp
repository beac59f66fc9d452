/*
 * Builds the texts shown when a save meets a row that another workstation changed or deleted
 * meanwhile.
 */
#include "core/RowConflict.h"

namespace dedizo::RowConflict {

namespace {

QString shown(const QString& value)
{
    // An empty value gets a fixed placeholder and any other value is quoted, so an empty column
    // reads differently from a blank one.
    return value.isEmpty() ? QStringLiteral("（空）") : QStringLiteral("“%1”").arg(value);
}

} // namespace

QString changedMessage(const QList<Change>& changes)
{
    QString text = QStringLiteral("您编辑期间，其他工作站已修改并保存了这条记录。");
    // With no changes, the per-column block and its blank line are left out, and the message stays
    // general.
    if (!changes.isEmpty()) {
        text += QStringLiteral("\n");
        for (const Change& c : changes)
            text += QStringLiteral("\n%1：读取时为%2，现在为%3，您要保存为%4。")
                        .arg(c.label, shown(c.read), shown(c.stored), shown(c.mine));
    }
    text += QStringLiteral("\n\n选“是”用您的修改覆盖；选“否”放弃您的修改，重新读取这条记录。");
    return text;
}

QString deletedMessage()
{
    return QStringLiteral("您编辑期间，其他工作站已删除了这条记录，您的修改无法保存。");
}

QString changedJustNowMessage()
{
    return QStringLiteral("其他工作站刚刚修改或删除了这条记录，您的修改没有保存。请再保存一次。");
}

} // namespace dedizo::RowConflict
