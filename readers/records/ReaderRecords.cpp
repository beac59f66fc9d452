/*
 * Builds the reader tree, conditions and checks used for reader records, and saves a reader with
 * its photo. Tree nodes carry a caption and an SQL condition, with children built from
 * ReaderCate_tab and the pick lists. SaveReader posts the dataset and updates the photo in one
 * transaction, and puts the typed values back if that transaction fails after the post.
 * ReaderValueWarnings returns warnings rather than throwing, so the caller decides whether to save
 * anyway.
 */
#include "readers/records/ReaderRecords.h"

#include "catalogue/refdata/DataDictionary.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/UserInfo.h"
#include "readers/pictures/PicManager.h"

#include <QSqlQuery>

namespace dedizo {

namespace {

ReaderTreeNode valueGroup(const QString& caption, const QString& listName, const QString& column)
{
    ReaderTreeNode group{caption, {}, {}};
    QStringList values;
    DictionaryValues(listName, values);
    for (const QString& v : std::as_const(values))
        group.children.append({v, column + QStringLiteral(" = ") + QuoteSQL(v), {}});
    return group;
}

} // namespace

ReaderTreeNode BuildReaderTree()
{
    ReaderTreeNode root{QStringLiteral("全部读者"), {}, {}};
    ReaderTreeNode categories{QStringLiteral("读者类别"), {}, {}};
    QSqlQuery q = mainConnection().select(
        QStringLiteral("SELECT ReaderCateID, ReaderCateName FROM ReaderCate_tab ORDER BY ReaderCateID"));
    while (q.next())
        categories.children.append(
            {q.value(1).toString(), QStringLiteral("ReaderCateID = %1").arg(q.value(0).toInt()), {}});
    root.children.append(categories);
    root.children.append(
        valueGroup(QStringLiteral("工作单位"), QStringLiteral("CorpName"), QStringLiteral("CorpName")));
    root.children.append(
        valueGroup(QStringLiteral("所在部门"), QStringLiteral("DeptName"), QStringLiteral("DeptName")));
    // A user with a book room is already limited to it, so the book room group is offered only to
    // other users; it filters on HomePhone.
    if (!HasBookRoom())
        root.children.append(
            valueGroup(QStringLiteral("所在书室"), QStringLiteral("BookRoom"), QStringLiteral("HomePhone")));
    return root;
}

QString ReaderCardCondition(const QString& cardId)
{
    // Blanks around the card number are ignored.
    return QStringLiteral("CardID = ") + QuoteSQL(cardId.trimmed());
}

bool ReaderHasOpenLoans(int readerId)
{
    // Only loans not yet returned (IsReturn = 0) count.
    return ValueExists(QString::number(readerId), QStringLiteral("ReaderID"), QStringLiteral("LoanList_tab"),
                       QStringLiteral("IsReturn = 0"), false);
}

void DeleteReaderDependents(int readerId)
{
    Connection& c = mainConnection();
    // Removes the reader's photos and all loan rows, returned or not; the reader row itself is
    // left to the caller.
    c.execute(QStringLiteral("DELETE FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID = %1")
                  .arg(readerId));
    c.execute(QStringLiteral("DELETE FROM LoanList_tab WHERE ReaderID = %1").arg(readerId));
}

void SaveReader(Dataset& readers, PicManager* photo)
{
    const bool inserting = readers.state() == Dataset::State::Insert;
    // The values as typed, to put the row back if the transaction fails after the post.
    QList<QPair<QString, QVariant>> typed;
    // Only writable fields are kept, since only those can be set again by setValue.
    for (int i = 0; i < readers.fieldCount(); ++i)
        if (readers.field(i).writable)
            typed.append({readers.field(i).name, readers.value(readers.field(i).name)});
    // The key before posting, used to find the row again when an edit is rolled back.
    const QVariant oldKey = readers.currentKey();
    // Asked before the transaction: no question waits while it holds the database.
    readers.confirmNoConcurrentChange();

    bool posted = false;
    try {
        inTransaction(readers.connection(), [&] {
            readers.post();
            posted = true;
            // The photo is stored under the posted ReaderID, so an inserted reader's new ID is
            // known by then.
            if (photo)
                photo->Update(readers.value(QStringLiteral("ReaderID")).toInt());
        });
    } catch (...) {
        // A failure before the post leaves the dataset as it was, so nothing is restored; in every
        // case the error is rethrown.
        if (posted) {
            // The row the dataset shows as saved was rolled back: read the
            // table again and restore the editing state.
            readers.refresh();
            if (inserting) {
                // An insert that was rolled back becomes a new appended row again, while an edit
                // relocates the old key and reopens editing.
                readers.append();
            } else {
                readers.locate(readers.keyColumn(), oldKey);
                readers.edit();
            }
            for (const auto& [name, value] : typed)
                readers.setValue(name, value);
        }
        throw;
    }
}

QStringList ReaderValueWarnings(const QString& idCard, const QDate& birthDate, const QDate& today)
{
    QStringList warnings;
    // Upper-cased so that a lower-case x in the last place matches; numbers of any other length
    // are not checked.
    const QString id = idCard.trimmed().toUpper();
    if (id.size() == 18) {
        static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
        int sum = 0;
        bool digits = true;
        for (int i = 0; i < 17 && digits; ++i) {
            // The code-point check keeps out digits of other scripts that isDigit also accepts;
            // the loop stops at the first non-digit.
            digits = id.at(i).isDigit() && id.at(i).unicode() < 0x80;
            sum += digits ? kWeights[i] * id.at(i).digitValue() : 0;
        }
        // The weighted sum of the first 17 digits modulo 11 picks the check character, for example
        // a sum of 33 gives index 0, which is '1'.
        const QChar expected = QLatin1Char("10X98765432"[sum % 11]);
        if (!digits)
            warnings << QStringLiteral("身份证号的前 17 位应为数字。");
        else if (id.at(17) != expected)
            warnings << QStringLiteral("身份证号的校验位不正确，应为 %1。").arg(expected);
    }
    // Skipped when either date is invalid; a birth date equal to today gives no warning.
    if (birthDate.isValid() && today.isValid() && birthDate > today)
        warnings
            << QStringLiteral("出生日期 %1 晚于今天。").arg(birthDate.toString(QStringLiteral("yyyy/MM/dd")));
    return warnings;
}

} // namespace dedizo
