/*
 * Gathers the four counts shown before a restore: titles, copies, readers and unreturned loans.
 * They come from the live database or from a backup file opened read-only, and the confirmation
 * text compares the two. summaryOf runs the counts in a fixed order and sets read only when all
 * four succeed. countText then shows a dash in place of every number of a summary that was not
 * read.
 */
#include "admin/RestoreSummary.h"

#include "core/Connection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace dedizo {

namespace {

const char* const kCounts[] = {"SELECT COUNT(*) FROM Books_tab", "SELECT COUNT(*) FROM Copies_tab",
                               "SELECT COUNT(*) FROM Readers_tab",
                               "SELECT COUNT(*) FROM LoanList_tab WHERE IsReturn = 0"};

DatabaseSummary summaryOf(const QSqlDatabase& db)
{
    DatabaseSummary s;
    // targets[i] receives the result of kCounts[i], so the two arrays must keep the same order.
    qint64* targets[] = {&s.titles, &s.copies, &s.readers, &s.openLoans};
    QSqlQuery q(db);
    for (int i = 0; i < 4; ++i) {
        // The first failed query returns with read still false; counts already filled stay in the
        // struct but are never shown.
        if (!q.exec(QString::fromLatin1(kCounts[i])) || !q.next())
            return s;
        *targets[i] = q.value(0).toLongLong();
    }
    s.read = true;
    return s;
}

QString countText(const DatabaseSummary& s, qint64 value)
{
    return s.read ? QString::number(value) : QStringLiteral("—");
}

} // namespace

QDateTime BackupDate(const QString& file)
{
    // Matches a dash, eight digits, a dash and six digits placed right before the file name's last
    // extension, e.g. "name-YYYYMMDD-HHMMSS.ext".
    static const QRegularExpression suffix(QStringLiteral("-(\\d{8}-\\d{6})\\.[^.]+$"));
    const QRegularExpressionMatch m = suffix.match(QFileInfo(file).fileName());
    if (m.hasMatch()) {
        const QDateTime named = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        // Digits that form no real date or time give an invalid QDateTime, so the file's
        // modification time is used instead.
        if (named.isValid())
            return named;
    }
    return QFileInfo(file).lastModified();
}

DatabaseSummary ReadDatabaseSummary(Connection& connection)
{
    return summaryOf(connection.database());
}

DatabaseSummary ReadFileBackupSummary(const QString& file)
{
    DatabaseSummary s;
    // A fresh connection name on each call keeps this read-only connection apart from every other
    // one registered with Qt.
    const QString name = QStringLiteral("restore-summary-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The handle lives only in this block, so no copy of it is alive when removeDatabase runs
        // below, as Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open())
            s = summaryOf(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The date is set even when the file could not be opened or counted.
    s.taken = BackupDate(file);
    return s;
}

QString RestoreQuestion(const QString& backupFile, const DatabaseSummary& backup,
                        const DatabaseSummary& current, const QString& keptFile)
{
    // Each row is three tab-separated cells ending in CRLF; the heading row leaves its first cell
    // empty.
    const QString row = QStringLiteral("%1\t%2\t%3\r\n");
    QString text = QStringLiteral("即将用备份文件 %1 替换当前数据库中的全部数据。\r\n\r\n")
                       .arg(QDir::toNativeSeparators(backupFile));
    text += row.arg(
        QString(),
        QStringLiteral("备份（%1）").arg(backup.taken.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))),
        QStringLiteral("当前数据库"));
    const std::pair<QString, std::pair<qint64, qint64>> lines[] = {
        {QStringLiteral("书刊种数"), {backup.titles, current.titles}},
        {QStringLiteral("复本数"), {backup.copies, current.copies}},
        {QStringLiteral("读者数"), {backup.readers, current.readers}},
        {QStringLiteral("未还借阅"), {backup.openLoans, current.openLoans}},
    };
    for (const auto& [label, values] : lines)
        text += row.arg(label, countText(backup, values.first), countText(current, values.second));
    text += QStringLiteral("\r\n恢复前的数据库将保存为 %1（保留最近三份）。\r\n确定要恢复吗？")
                .arg(QDir::toNativeSeparators(keptFile));
    return text;
}

} // namespace dedizo
