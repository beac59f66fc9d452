/*
 * Edits the readers of chosen departments in bulk: it can set their category, move their codes
 * into the memo and clear them, or rename the departments. The department list comes from the
 * DeptName dictionary, and every statement is limited by DepartmentCondition. RunReaderBatchEdit
 * first checks that no memo would outgrow its column, then makes all changes in one transaction.
 */
#include "readers/records/ReaderBatchEdit.h"

#include "catalogue/refdata/DataDictionary.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/DbUtils.h"
#include "core/UserInfo.h"
#include "schema/ColumnCatalog.h"

#include <QSqlQuery>

namespace dedizo {

QList<DepartmentRow> LoadDepartments()
{
    QStringList values;
    DictionaryValues(QStringLiteral("DeptName"), values);
    QList<DepartmentRow> rows;
    // Walks the dictionary values backwards, so the rows come in reverse list order.
    for (auto it = values.crbegin(); it != values.crend(); ++it)
        rows.append({false, *it, QString()});
    return rows;
}

QString DepartmentCondition(const QString& deptName)
{
    QString where = QStringLiteral(" WHERE DeptName = ") + QuoteSQL(deptName);
    // A user with a book room sees only readers whose HomePhone holds that room; this code stores
    // the book room in HomePhone.
    if (HasBookRoom())
        where += QStringLiteral(" AND HomePhone = ") + QuoteSQL(currentUser().BookRoom);
    return where;
}

namespace {

// The memo a reader gets when the codes are cleared: the old one, then the
// old code and card number (as the UPDATE below writes it).
QString memoWithCodes(const QString& memo, const QString& code, const QString& card)
{
    // Example: memo "abc", code "R01" and card "C9" give "abc 原读者编码\证卡编码：R01\C9"; it must build
    // the same text as keepCodes in RunReaderBatchEdit.
    return memo + QStringLiteral(" 原读者编码\\证卡编码：") + code + QLatin1Char('\\') + card;
}

// Refuses the whole batch, naming the readers (card and name) whose memo
// would outgrow its column, rather than the database's bare length check.
void checkMemosHoldTheCodes(Connection& c, const QList<DepartmentRow>& departments)
{
    const ColumnDef* memo = ColumnCatalog::column(QStringLiteral("Readers_tab"), QStringLiteral("Memo"));
    // Falls back to 50 characters when the catalogue has no Memo column.
    const int limit = memo ? memo->size : 50;
    QStringList blocking;
    int count = 0;
    for (const DepartmentRow& row : departments) {
        if (!row.Selected)
            continue;
        QSqlQuery q =
            c.select(QStringLiteral("SELECT ReaderCode, CardID, ReaderName, Memo FROM Readers_tab") +
                     DepartmentCondition(row.DeptName) + QStringLiteral(" ORDER BY ReaderID"));
        while (q.next()) {
            const QString text =
                memoWithCodes(q.value(3).toString(), q.value(0).toString(), q.value(1).toString());
            // Counted in code points, so a character outside the BMP counts once, not as two
            // UTF-16 units.
            if (text.toUcs4().size() <= limit)
                continue;
            // Every reader over the limit is counted, but only the first ten are named; the
            // message then adds the full count.
            if (++count <= 10)
                blocking << QStringLiteral("%1 %2").arg(q.value(1).toString(), q.value(2).toString());
        }
    }
    if (count == 0)
        return;
    QString message =
        QStringLiteral("清空读者编码\\证卡编码后，以下 %1 位读者的备注将超过 %2 个字符（原编码保存在备注），"
                       "未做任何修改。请先缩短他们的备注：\n")
            .arg(count)
            .arg(limit) +
        blocking.join(QLatin1Char('\n'));
    if (count > blocking.size())
        message += QStringLiteral("\n……等 %1 位").arg(count);
    // Thrown before the transaction starts, so a refused batch changes nothing.
    throw FieldValueError(QStringLiteral("Memo"), message);
}

} // namespace

int RunReaderBatchEdit(const QList<DepartmentRow>& departments, const ReaderBatchEdit& edit)
{
    Connection& c = mainConnection();
    const SqlDialect& d = c.dialect();
    // The dialect's concatenation operator with a space on each side.
    const QString cat = QLatin1Char(' ') + d.concatOperator() + QLatin1Char(' ');
    // The old code and card number go behind the old memo; a missing value
    // counts as empty so that the memo is never lost to a null.
    const QString keepCodes =
        QStringLiteral("UPDATE Readers_tab SET Memo = ") + d.nullToEmpty(QStringLiteral("Memo")) + cat +
        QStringLiteral("' 原读者编码\\证卡编码：'") + cat + d.nullToEmpty(QStringLiteral("ReaderCode")) +
        cat + QStringLiteral("'\\'") + cat + d.nullToEmpty(QStringLiteral("CardID")) +
        QStringLiteral(", ReaderCode = NULL, CardID = NULL");
    int affected = 0;
    if (edit.clearCodes)
        checkMemosHoldTheCodes(c, departments);
    inTransaction(c, [&] {
        for (const DepartmentRow& row : departments) {
            if (!row.Selected)
                continue;
            const QString where = DepartmentCondition(row.DeptName);
            // Counted before any update, and counted even when no option touches these readers, so
            // the result is the department's size.
            const int n = c.scalar(QStringLiteral("SELECT COUNT(ReaderID) FROM Readers_tab") + where).toInt();
            // The category is changed only when one was chosen; a readerCateId of 0 or less skips
            // it.
            if (edit.changeCategory && edit.readerCateId > 0)
                c.execute(QStringLiteral("UPDATE Readers_tab SET ReaderCateID = %1").arg(edit.readerCateId) +
                          where);
            affected += n;
            if (edit.clearCodes)
                c.execute(keepCodes + where);
        }
        // Renames run after all other updates, so the old-name conditions above still match every
        // reader even when a new name equals another selected department's old name.
        if (edit.renameDepartments) {
            for (const DepartmentRow& row : departments) {
                const QString newName = row.DeptNameNew.trimmed();
                if (!row.Selected || newName.isEmpty())
                    continue;
                c.execute(QStringLiteral("UPDATE Readers_tab SET DeptName = ") + QuoteSQL(newName) +
                          DepartmentCondition(row.DeptName));
                // Renames the department's value in the DeptName pick list too, found by the
                // dictionary's category index.
                c.execute(
                    QStringLiteral("UPDATE Items_tab SET ItemName = %1 WHERE ItemCate = %2 AND ItemName = %3")
                        .arg(QuoteSQL(newName),
                             QString::number(DictionaryCategoryIndex(QStringLiteral("DeptName"))),
                             QuoteSQL(row.DeptName)));
            }
        }
    });
    return affected;
}

} // namespace dedizo
