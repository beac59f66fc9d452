/*
 * Renders a MigrationReport as terminal text: a title line, a table of per-table counts, the
 * notes, each broken rule with its named rows, and a closing verdict.
 */
#include "admin/migrate/MigrationReport.h"

namespace dedizo {

QString MigrationReport::text() const
{
    QStringList lines;
    lines << QStringLiteral("迁移：%1 → %2").arg(from, to);
    if (!tables.isEmpty()) {
        // Width -20 left-aligns the table name in 20 columns, and width 10 right-aligns each
        // count, so the header and the rows line up.
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(QStringLiteral("数据表"), -20)
                     .arg(QStringLiteral("源行数"), 10)
                     .arg(QStringLiteral("已写入"), 10)
                     .arg(QStringLiteral("目标行数"), 10);
        // A target count still at -1, never counted, prints as "-".
        for (const MigratedTable& t : tables)
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(t.table, -20)
                         .arg(t.sourceRows, 10)
                         .arg(t.written, 10)
                         .arg(t.targetRows < 0 ? QStringLiteral("-") : QString::number(t.targetRows), 10);
    }
    for (const QString& note : notes)
        lines << QStringLiteral("注意：") + note;
    for (const InvariantBreach& b : breaches) {
        lines << QStringLiteral("不一致：%1（%2 处）").arg(b.rule).arg(b.count);
        for (const QString& row : b.rows)
            lines << QStringLiteral("    ") + row;
        // When more rows broke the rule than were named, for example count 25 with 20 rows, one
        // extra line gives the remaining 5.
        if (b.count > b.rows.size())
            lines << QStringLiteral("    ……另有 %1 处").arg(b.count - b.rows.size());
    }
    // A failure verdict wins over a dry run.
    if (!ok) {
        lines << QStringLiteral("迁移失败：%1").arg(error);
        lines << QStringLiteral("目标数据库未做任何更改。");
    } else if (dryRun) {
        lines << QStringLiteral("试运行完成：各表行数一致，数据检查通过；目标数据库未做任何更改。");
    } else {
        lines << QStringLiteral(
            "迁移完成：各表行数一致；总册数、借出册数、副本状态与借阅记录一致，每个副本都有书目。");
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace dedizo
