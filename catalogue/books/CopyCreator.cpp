/*
 * Prepares and checks copies in the book editor's copies dataset: default fields for the copy
 * creator, the suggested call number, batch addition of barcodes and the save of a single edited
 * copy. Barcode uniqueness is checked in two places, against stored copies through ValueExists and
 * against the dataset's own rows through CopyBarcodes, with letter case ignored for the dataset
 * rows. addCopies and SaveCopyEdit post rows into the dataset only; nothing is written to the
 * database here.
 */
#include "catalogue/books/CopyCreator.h"

#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"

namespace dedizo {

namespace {
const QString kBarCode = QStringLiteral("BookBarCode");

bool containsNoCase(const QStringList& list, const QString& text)
{
    return list.contains(text, Qt::CaseInsensitive);
}

// The barcode is used by a stored copy other than `copyId`.
bool barcodeStored(const QString& barcode, const QVariant& copyId)
{
    // A null key, as on a copy not yet stored, is sent as id 0.
    const QString id = copyId.isNull() ? QStringLiteral("0") : QString::number(copyId.toLongLong());
    return ValueExists(barcode, kBarCode, QStringLiteral("Copies_tab"), QStringLiteral("CopyID <> ") + id);
}
} // namespace

QString SuggestCallNumber(const QString& classCode)
{
    const QString code = classCode.trimmed();
    if (code.isEmpty())
        return {};
    const QString sql = mainConnection().dialect().callNumberMaxQuery(code);
    bool ok = false;
    // ok is false when the query yields no number, for example when no call number has this
    // prefix, and the sequence then starts at 1. With code "K825" and a maximum of 12 the result
    // is "K825/13".
    const qint64 max = QueryValue(sql).toLongLong(&ok);
    const qint64 next = ok ? max + 1 : 1;
    return code + QLatin1Char('/') + QString::number(next);
}

CopyFields CopyCreatorDefaults(Dataset& copies, const QString& classCode)
{
    CopyFields f;
    // An unopened or empty dataset has no last copy to copy from, so only the suggested call
    // number is filled in.
    if (!copies.isOpen() || copies.isEmpty()) {
        f.BookCode = SuggestCallNumber(classCode);
        return f;
    }
    // Fetching every row first makes recordCount the true count, so `last` is the final copy and
    // not just the last one loaded.
    copies.fetchAll();
    const int last = copies.recordCount() - 1;
    const auto at = [&](const char* name) {
        return copies.value(last, copies.fieldIndex(QString::fromLatin1(name))).toString();
    };
    f.BookCode = at("BookCode");
    f.BookRoom = at("BookRoom");
    f.BookPos = at("BookPos");
    return f;
}

QStringList CopyBarcodes(Dataset& copies, int exceptRow)
{
    QStringList list;
    if (!copies.isOpen())
        return list;
    // Fetched in full so that rows not yet loaded are still checked for duplicates.
    copies.fetchAll();
    const int column = copies.fieldIndex(kBarCode);
    for (int row = 0; row < copies.recordCount(); ++row)
        if (row != exceptRow)
            list << copies.value(row, column).toString().trimmed();
    return list;
}

CopyCreator::Result CopyCreator::addCopies(Dataset& copies, const QStringList& lines,
                                           const CopyFields& fields)
{
    Result result;
    QStringList barcodes;
    // Lines are trimmed and blank lines dropped before any check, so " B1 " and "B1" are the same
    // barcode.
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            barcodes << line.trimmed();
    if (barcodes.isEmpty()) {
        ShowError(QStringLiteral("书刊条码不能为空。"));
        return result;
    }
    QStringList taken = CopyBarcodes(copies);
    for (const QString& b : std::as_const(barcodes)) {
        // The id 0 excludes no stored copy, so any stored copy with this barcode counts. `taken`
        // grows with each barcode added, so "B1" followed by "b1" in one input adds only the
        // first.
        if (barcodeStored(b, 0) || containsNoCase(taken, b)) {
            result.ignored << b;
            continue;
        }
        copies.append();
        copies.setValue(kBarCode, b);
        copies.setValue(QStringLiteral("BookCode"), fields.BookCode);
        copies.setValue(QStringLiteral("BookRoom"), fields.BookRoom);
        copies.setValue(QStringLiteral("BookPos"), fields.BookPos);
        copies.setValue(QStringLiteral("VolumeInfo"), fields.VolumeInfo);
        // A blank price leaves the field untouched; a non-numeric text converts to 0.
        if (!fields.Price.trimmed().isEmpty())
            copies.setValue(QStringLiteral("Price"), fields.Price.trimmed().toDouble());
        copies.post();
        taken << b;
        ++result.added;
    }
    if (!result.ignored.isEmpty())
        ShowInfo(summary(result));
    return result;
}

QString CopyCreator::summary(const Result& result)
{
    return QStringLiteral("%1 个条码添加成功。\r\n%2 个条码因重复被忽略：\r\n%3")
        .arg(result.added)
        .arg(result.ignored.size())
        .arg(result.ignored.join(QStringLiteral("\r\n")));
}

QStringList CopyStates(const QString& currentState)
{
    // A lent copy can only stay lent; its state changes through loans, not through this editor.
    if (currentState == QStringLiteral("借出"))
        return {QStringLiteral("借出")};
    return {QStringLiteral("可借"), QStringLiteral("破损"), QStringLiteral("遗失"), QStringLiteral("保留"),
            QStringLiteral("注销")};
}

void SaveCopyEdit(Dataset& copies, const QStringList& otherBarcodes)
{
    CheckNotEmpty(copies, kBarCode);
    CheckNotEmpty(copies, QStringLiteral("BookState"));
    const QString barcode = copies.text(kBarCode).trimmed();
    // The trimmed barcode is written back before the uniqueness check, so the value checked is the
    // value posted.
    copies.setValue(kBarCode, barcode);
    // The copy's own CopyID is excluded, so saving a copy without changing its barcode does not
    // clash with itself.
    if (barcodeStored(barcode, copies.value(QStringLiteral("CopyID"))) ||
        containsNoCase(otherBarcodes, barcode)) {
        copies.requestFocus(kBarCode);
        ShowError(QStringLiteral("书刊条码已存在。"), true);
    }
    copies.post();
}

} // namespace dedizo
