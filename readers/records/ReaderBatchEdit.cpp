#include "readers/records/ReaderBatchEdit.h"

#include "catalogue/refdata/DataDictionary.h"
#include "core/DataModule.h"
#include "core/DbUtils.h"
#include "core/UserInfo.h"

namespace dedizo {

QList<DepartmentRow> LoadDepartments()
{
    QStringList values;
    DictionaryValues(QStringLiteral("DeptName"), values);
    QList<DepartmentRow> rows;
    for (auto it = values.crbegin(); it != values.crend(); ++it)
        rows.append({false, *it, QString()});
    return rows;
}

QString DepartmentCondition(const QString& deptName)
{
    QString where = QStringLiteral(" WHERE DeptName = ") + QuoteSQL(deptName);
    if (HasBookRoom())
        where += QStringLiteral(" AND HomePhone = ") + QuoteSQL(currentUser().BookRoom);
    return where;
}

int RunReaderBatchEdit(const QList<DepartmentRow>& departments, const ReaderBatchEdit& edit)
{
    Connection& c = mainConnection();
    const SqlDialect& d = c.dialect();
    const QString cat = QLatin1Char(' ') + d.concatOperator() + QLatin1Char(' ');
    // The old code and card number go behind the old memo; a missing value
    // counts as empty so that the memo is never lost to a null.
    const QString keepCodes =
        QStringLiteral("UPDATE Readers_tab SET Memo = ") + d.nullToEmpty(QStringLiteral("Memo")) + cat +
        QStringLiteral("' 原读者编码\\证卡编码：'") + cat + d.nullToEmpty(QStringLiteral("ReaderCode")) +
        cat + QStringLiteral("'\\'") + cat + d.nullToEmpty(QStringLiteral("CardID")) +
        QStringLiteral(", ReaderCode = NULL, CardID = NULL");
    int affected = 0;
    inTransaction(c, [&] {
        for (const DepartmentRow& row : departments) {
            if (!row.Selected)
                continue;
            const QString where = DepartmentCondition(row.DeptName);
            const int n = c.scalar(QStringLiteral("SELECT COUNT(ReaderID) FROM Readers_tab") + where).toInt();
            if (edit.changeCategory && edit.readerCateId > 0)
                c.execute(QStringLiteral("UPDATE Readers_tab SET ReaderCateID = %1").arg(edit.readerCateId) +
                          where);
            affected += n;
            if (edit.clearCodes)
                c.execute(keepCodes + where);
        }
        if (edit.renameDepartments) {
            for (const DepartmentRow& row : departments) {
                const QString newName = row.DeptNameNew.trimmed();
                if (!row.Selected || newName.isEmpty())
                    continue;
                c.execute(QStringLiteral("UPDATE Readers_tab SET DeptName = ") + QuoteSQL(newName) +
                          DepartmentCondition(row.DeptName));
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
