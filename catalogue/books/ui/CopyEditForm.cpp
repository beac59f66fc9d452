/*
 * Modal editor for the current row of a copies dataset. The constructor builds the fields, fills
 * them from that row and records each field's displayed text in m_loaded. save writes only the
 * fields that differ from that record into the dataset, opening an edit if none is open, and hands
 * the row to SaveCopyEdit. done cancels that edit whenever the dialog closes without being
 * accepted.
 */
#include "catalogue/books/ui/CopyEditForm.h"

#include "catalogue/books/CopyCreator.h"
#include "catalogue/refdata/DataDictionary.h"
#include "core/Dataset.h"
#include "core/Prompts.h"
#include "core/UserInfo.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

CopyEditForm::CopyEditForm(Dataset* copies, QWidget* parent) : RecordEditor(parent), m_copies(copies)
{
    setWindowTitle(QStringLiteral("修改复本信息"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const auto line = [this] {
        auto* e = new QLineEdit(this);
        e->setMaxLength(40);
        watchEnter(e);
        return e;
    };
    // Editable combo offering the dictionary values of the category. NoInsert keeps typed text out
    // of the list, so a value typed here is saved without adding to the choices.
    const auto combo = [this](const QString& category) {
        auto* c = new QComboBox(this);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->lineEdit()->setMaxLength(40);
        watchEnter(c->lineEdit());
        QStringList values;
        DictionaryValues(category, values);
        c->addItems(values);
        return c;
    };
    EditBarCode = line();
    auto* barcodeRow = new QHBoxLayout;
    barcodeRow->addWidget(EditBarCode, 1);
    auto* star = new QLabel(QStringLiteral("*"), this);
    star->setStyleSheet(QStringLiteral("color: red"));
    star->setToolTip(QStringLiteral("必填项目"));
    barcodeRow->addWidget(star);
    form->addRow(QStringLiteral("书刊条码\n(自编号):"), barcodeRow);
    EditBookCode = line();
    form->addRow(QStringLiteral("索书号:"), EditBookCode);
    CboBookRoom = combo(QStringLiteral("BookRoom"));
    // The room can be chosen only when HasBookRoom() returns false.
    CboBookRoom->setEnabled(!HasBookRoom());
    form->addRow(QStringLiteral("所在书室:"), CboBookRoom);
    CboBookPos = combo(QStringLiteral("BookPos"));
    form->addRow(QStringLiteral("书刊架位:"), CboBookPos);
    EditVolumeInfo = line();
    form->addRow(QStringLiteral("卷册期信息:"), EditVolumeInfo);
    EditPrice = line();
    auto* price = new QDoubleValidator(0, 99999999, 4, EditPrice);
    price->setNotation(QDoubleValidator::StandardNotation);
    price->setLocale(QLocale::c());
    EditPrice->setValidator(price);
    form->addRow(QStringLiteral("卷册期价格:"), EditPrice);
    CboState = new QComboBox(this);
    watchEnter(CboState);
    form->addRow(QStringLiteral("状态:"), CboState);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    // With autoDefault off, Enter never presses either button through QDialog's default-button
    // handling; Enter in the fields goes through watchEnter.
    for (QPushButton* b : {BtnSave, BtnCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(BtnSave, &QPushButton::clicked, this, &CopyEditForm::save);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load the current row.
    m_otherBarcodes = CopyBarcodes(*m_copies, m_copies->currentRow());
    const QString state = m_copies->text(QStringLiteral("BookState"));
    CboState->addItems(CopyStates(state));
    CboState->setCurrentText(state);
    EditBarCode->setText(m_copies->text(QStringLiteral("BookBarCode")));
    EditBookCode->setText(m_copies->text(QStringLiteral("BookCode")));
    CboBookRoom->setEditText(m_copies->text(QStringLiteral("BookRoom")));
    CboBookPos->setEditText(m_copies->text(QStringLiteral("BookPos")));
    EditVolumeInfo->setText(m_copies->text(QStringLiteral("VolumeInfo")));
    const QVariant p = m_copies->value(QStringLiteral("Price"));
    // A null price shows as an empty field, e.g. 12.50 shows as "12.5" with QString::number's
    // default format.
    EditPrice->setText(p.isNull() ? QString() : QString::number(p.toDouble()));
    // The record is read back through fieldText after loading, so it holds the text as displayed
    // (formatted price, combo text). save then sees no change unless the user edits.
    for (const char* f :
         {"BookBarCode", "BookCode", "BookRoom", "BookPos", "VolumeInfo", "Price", "BookState"})
        m_loaded.append({QString::fromLatin1(f), fieldText(QString::fromLatin1(f))});
    resize(400, 300);
}

// Maps a field name to its widget's text. Any name not listed, BookState included, falls through
// to the state combo.
QString CopyEditForm::fieldText(const QString& field) const
{
    if (field == QLatin1String("BookBarCode"))
        return EditBarCode->text();
    if (field == QLatin1String("BookCode"))
        return EditBookCode->text();
    if (field == QLatin1String("BookRoom"))
        return CboBookRoom->currentText();
    if (field == QLatin1String("BookPos"))
        return CboBookPos->currentText();
    if (field == QLatin1String("VolumeInfo"))
        return EditVolumeInfo->text();
    if (field == QLatin1String("Price"))
        return EditPrice->text();
    return CboState->currentText();
}

void CopyEditForm::save()
{
    BtnSave->setFocus();
    bool changed = false;
    for (const auto& [field, text] : std::as_const(m_loaded))
        changed = changed || fieldText(field) != text;
    // Nothing differs from the record: the dialog closes accepted without putting the dataset into
    // edit mode.
    if (!changed) {
        accept();
        return;
    }
    if (!m_copies->isEditing())
        m_copies->edit();
    for (const auto& [field, text] : std::as_const(m_loaded)) {
        const QString now = fieldText(field);
        if (now == text)
            continue;
        if (field == QLatin1String("Price"))
            m_copies->setValue(field, now.trimmed().isEmpty() ? QVariant() : QVariant(now.toDouble()));
        else
            m_copies->setValue(field, now);
    }
    try {
        // On AbortSilently the dialog stays open with the new values still in the dataset's open
        // edit. Focus goes to the barcode, or to the state combo when focusField() names
        // BookState.
        SaveCopyEdit(*m_copies, m_otherBarcodes);
    } catch (const AbortSilently&) {
        EditBarCode->setFocus();
        if (m_copies->focusField() == QLatin1String("BookState"))
            CboState->setFocus();
        return;
    }
    accept();
}

void CopyEditForm::done(int result)
{
    // Cancel, Esc and closing the window all arrive here not accepted, discarding any edit save
    // left open after an AbortSilently.
    if (result != Accepted && m_copies->isEditing())
        m_copies->cancel();
    QDialog::done(result);
}

} // namespace dedizo
