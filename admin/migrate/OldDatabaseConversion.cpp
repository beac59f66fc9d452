/*
 * Detects a Jet file where the file database should be and, if the user agrees, converts it
 * through DatabaseMigration. found() locates the file and contents() reads its counts before
 * anything is asked. offer() then renames the original aside, migrates from the renamed file into
 * the configured path, and renames it back if the migration does not succeed. The source opener
 * can be passed in; by default it opens a JetMigrationSource.
 */
#include "admin/migrate/OldDatabaseConversion.h"

#include "admin/migrate/DatabaseMigration.h"
#include "admin/migrate/JetMigrationSource.h"
#include "core/DatabaseError.h"
#include "core/ProgressService.h"
#include "core/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dedizo {

namespace {

// Table names are matched case-insensitively; a table the source lacks counts as 0 rows.
qint64 rowsOf(MigrationSource& source, const QString& table)
{
    for (const QString& t : source.tableNames())
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return source.rowCount(t);
    return 0;
}

QString contents(MigrationSource& source)
{
    const QStringList tables = source.tableNames();
    // A file lacking the title or the copy table is refused before any count is read.
    if (!tables.contains(QStringLiteral("Books_tab"), Qt::CaseInsensitive) ||
        !tables.contains(QStringLiteral("Copies_tab"), Qt::CaseInsensitive))
        throw DatabaseError(QStringLiteral("其中没有本系统的数据表（书目、副本），不是本系统的数据库。"));
    return QStringLiteral("其中有书目 %1 种、副本 %2 册、读者 %3 名、借阅记录 %4 条。")
        .arg(rowsOf(source, QStringLiteral("Books_tab")))
        .arg(rowsOf(source, QStringLiteral("Copies_tab")))
        .arg(rowsOf(source, QStringLiteral("Readers_tab")))
        .arg(rowsOf(source, QStringLiteral("LoanList_tab")));
}

} // namespace

OldDatabaseConversion::OldDatabaseConversion(QString databaseFile, SourceOpener open)
    : m_database(std::move(databaseFile)), m_open(std::move(open))
{
    if (!m_open)
        m_open = [](const QString& file) { return std::make_unique<JetMigrationSource>(file); };
}

QString OldDatabaseConversion::found() const
{
    // When the configured file exists, only that file is considered: it is returned if it is a Jet
    // file, and no MDB beside it is looked for.
    if (QFileInfo::exists(m_database))
        return isJetFile(m_database) ? m_database : QString();
    const QString mdb = QFileInfo(m_database).absolutePath() + QStringLiteral("/DedIzo.MDB");
    return isJetFile(mdb) ? mdb : QString();
}

QString OldDatabaseConversion::keptName(const QDate& day) const
{
    const QString folder = QFileInfo(m_database).absolutePath();
    const QString stem = QStringLiteral("DedIzo-Jet-") + day.toString(QStringLiteral("yyyyMMdd"));
    QString name = QDir(folder).filePath(stem + QStringLiteral(".DB"));
    // Tries the plain name first, then the suffixes -2, -3 and so on until one is free: if the
    // plain name and -2 are taken, the result ends in -3.DB.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = QDir(folder).filePath(QStringLiteral("%1-%2.DB").arg(stem).arg(n));
    return name;
}

bool OldDatabaseConversion::offer(const QDate& today)
{
    const QString old = found();
    if (old.isEmpty())
        return true;
    const QString shownOld = QDir::toNativeSeparators(old);
    const QString kept = keptName(today);
    QString counts;
    // The file is read once before asking, so an unreadable file is reported and nothing is
    // renamed.
    try {
        counts = contents(*m_open(old));
    } catch (const DatabaseError& e) {
        ShowError(QStringLiteral("找到了旧版（Windows 版）的数据库文件 %1，但无法读取它：\n%2")
                      .arg(shownOld, e.message()));
        return false;
    }
    if (!Confirm(Caption::question(),
                 QStringLiteral("找到了旧版（Windows 版）的数据库文件：\n%1\n%2\n\n"
                                "本程序不能直接使用这种文件，需要先把它转换为本系统的数据库。现在转换吗？\n"
                                "原文件不会改动，将保留为 %3。")
                     .arg(shownOld, counts, QFileInfo(kept).fileName()))) {
        ShowInfo(Caption::info(),
                 QStringLiteral("未转换旧版的数据库文件，程序无法使用它，现在退出。\n"
                                "以后再次启动本程序即可转换，也可以使用 dedizo-cli migrate。"));
        return false;
    }
    // The original must leave the configured path before the migration writes the new database
    // there. A failed rename stops here with both files untouched.
    if (!QFile::rename(old, kept)) {
        ShowError(
            QStringLiteral("无法把 %1 改名为 %2，未转换。").arg(shownOld, QDir::toNativeSeparators(kept)));
        return false;
    }
    MigrationEndpoint target;
    target.kind = MigrationEndpoint::Kind::FileDatabase;
    target.params.kind = DbKind::File;
    target.params.database = m_database;
    MigrationReport report;
    try {
        const std::unique_ptr<MigrationSource> source = m_open(kept);
        ProgressService& progress = progressService();
        progress.setTitle(QStringLiteral("正在转换旧版的数据库"));
        progress.setMax(1000);
        progress.Start();
        // Progress runs from 0 to 999 while tables are written and reaches 1000 at the end: 500 of
        // 2000 rows shows 249.
        report = DatabaseMigration::run(*source, QDir::toNativeSeparators(kept), target, {},
                                        [&](const QString& table, qint64 written, qint64 total) {
                                            progress.setTitle(
                                                QStringLiteral("正在转换旧版的数据库：%1").arg(table));
                                            progress.setPosition(total > 0 ? int(written * 999 / total) : 0);
                                        });
        progress.setPosition(1000);
    } catch (const DatabaseError& e) {
        report.error = e.message();
    }
    // report.ok stays false when run throws, so both ways of failing restore the original name.
    if (!report.ok) {
        QFile::rename(kept, old);
        ShowError(QStringLiteral("转换旧版的数据库没有成功，原文件未改动。\n\n") + report.text());
        return false;
    }
    ShowInfo(Caption::info(),
             QStringLiteral("旧版的数据库已转换为本系统的数据库 %1。\n%2\n原文件保留为 %3。")
                 .arg(QDir::toNativeSeparators(m_database), counts, QDir::toNativeSeparators(kept)));
    return true;
}

} // namespace dedizo
