/*
 * A dialog that collects barcodes and shared fields for new copies of one title and adds them to a
 * copies dataset. A single shared instance is created on first use and deleted when the
 * application quits. run calls prepare, which resets the fields, fills the room and shelf
 * drop-downs from the dictionary and applies CopyCreatorDefaults for the dataset and class code,
 * and then shows the dialog modally. Barcodes are either generated from a start code and a count
 * into the memo, or typed one per line. save passes the memo's lines to CopyCreator::addCopies and
 * needs the dataset that prepare stored.
 */
#include "catalogue/books/ui/CopyCreatorForm.h"

#include "catalogue/books/BarCode.h"
#include "catalogue/books/CopyCreator.h"
#include "catalogue/refdata/DataDictionary.h"
#include "core/Dataset.h"
#include "core/Prompts.h"
#include "core/UserInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace dedizo {

namespace {
// An editable combo whose typed text is not added as an item, limited to 40 characters.
QComboBox* freeTextCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setMaxLength(40);
    return combo;
}
QLabel* requiredMark(QWidget* parent)
{
    auto* star = new QLabel(QStringLiteral("*"), parent);
    star->setStyleSheet(QStringLiteral("color: red"));
    star->setToolTip(QStringLiteral("必填项目"));
    return star;
}
} // namespace

CopyCreatorForm::CopyCreatorForm(QWidget* parent) : RecordEditor(parent)
{
    setWindowTitle(QStringLiteral("添加复本条形码"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditStartBarCode = new QLineEdit(this);
    EditStartBarCode->setMaxLength(40);
    EditStartBarCode->setToolTip(QStringLiteral(
        "一书多册且条码连续：\r\n扫描或输入起始条码和数量，书刊条码将自动生成。\r\n比如第一个条码为 "
        "000001，共 3 册，将自动生成 000001，000002，000003。"));
    // Between 1 and 100 copies can be generated at once.
    SpinCount = new QSpinBox(this);
    SpinCount->setRange(1, 100);
    SpinCount->setValue(1);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(EditStartBarCode, 1);
    startRow->addWidget(new QLabel(QStringLiteral("数量:"), this));
    startRow->addWidget(SpinCount);
    form->addRow(QStringLiteral("起始条码:"), startRow);
    form->addRow(QString(), new QLabel(QStringLiteral("根据以上信息批量生成递增条码到下方"), this));
    MemoBarCodes = new QPlainTextEdit(this);
    MemoBarCodes->setToolTip(
        QStringLiteral("一书多册或条码不连续：\r\n逐个扫描或输入每本书的条码，一行一个。\r\n"
                       "书刊条码是指新贴到书上的条码标签，不是 ISBN。"));
    MemoBarCodes->setMinimumHeight(150);
    LblCount = new QLabel(this);
    LblCount->setStyleSheet(QStringLiteral("color: blue"));
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(MemoBarCodes, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(requiredMark(this));
    side->addStretch(1);
    side->addWidget(LblCount);
    listRow->addLayout(side);
    form->addRow(QStringLiteral("书刊条码:"), listRow);
    EditBookCode = new QLineEdit(this);
    EditBookCode->setMaxLength(40);
    form->addRow(QStringLiteral("索书号:"), EditBookCode);
    CboBookRoom = freeTextCombo(this);
    form->addRow(QStringLiteral("所在书室:"), CboBookRoom);
    CboBookPos = freeTextCombo(this);
    form->addRow(QStringLiteral("书刊架位:"), CboBookPos);
    EditVolumeInfo = new QLineEdit(this);
    EditVolumeInfo->setMaxLength(40);
    form->addRow(QStringLiteral("卷册期信息:"), EditVolumeInfo);
    EditPrice = new QLineEdit(this);
    // Prices run from 0 to 99999999 with up to 4 decimals. The C locale makes '.' the decimal
    // point whatever the system locale, and standard notation rejects exponents.
    auto* price = new QDoubleValidator(0, 99999999, 4, EditPrice);
    price->setNotation(QDoubleValidator::StandardNotation);
    price->setLocale(QLocale::c());
    EditPrice->setValidator(price);
    form->addRow(QStringLiteral("卷册期价格:"), EditPrice);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    // The buttons do not act as defaults, so Enter in the watched fields is left to watchEnter
    // instead of clicking Save.
    for (QPushButton* b : {BtnSave, BtnCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(BtnSave, &QPushButton::clicked, this, &CopyCreatorForm::save);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Changing the start code or the count rewrites the memo; typing in the memo only updates the
    // count.
    connect(EditStartBarCode, &QLineEdit::textChanged, this, &CopyCreatorForm::generate);
    connect(SpinCount, &QSpinBox::valueChanged, this, &CopyCreatorForm::generate);
    connect(MemoBarCodes, &QPlainTextEdit::textChanged, this, &CopyCreatorForm::updateCount);
    for (QWidget* w : {static_cast<QWidget*>(EditStartBarCode), static_cast<QWidget*>(SpinCount),
                       static_cast<QWidget*>(EditBookCode), static_cast<QWidget*>(CboBookRoom->lineEdit()),
                       static_cast<QWidget*>(CboBookPos->lineEdit()), static_cast<QWidget*>(EditVolumeInfo),
                       static_cast<QWidget*>(EditPrice)})
        watchEnter(w);
    resize(460, 480);
    // Sets the initial label to "共 0 册".
    updateCount();
}

CopyCreatorForm& CopyCreatorForm::instance()
{
    // After aboutToQuit deletes the form the pointer is reset, so a later call would build a new
    // one.
    static CopyCreatorForm* form = nullptr;
    if (!form) {
        form = new CopyCreatorForm;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            delete form;
            form = nullptr;
        });
    }
    return *form;
}

void CopyCreatorForm::prepare(Dataset* copies, const QString& classCode)
{
    m_copies = copies;
    MemoBarCodes->clear();
    // Signals are blocked so that clearing the start code does not call generate.
    EditStartBarCode->blockSignals(true);
    EditStartBarCode->clear();
    EditStartBarCode->blockSignals(false);
    updateCount();
    QStringList values;
    DictionaryValues(QStringLiteral("BookRoom"), values);
    CboBookRoom->clear();
    CboBookRoom->addItems(values);
    DictionaryValues(QStringLiteral("BookPos"), values);
    CboBookPos->clear();
    CboBookPos->addItems(values);
    const CopyFields d = CopyCreatorDefaults(*copies, classCode);
    EditBookCode->setText(d.BookCode);
    CboBookRoom->setEditText(d.BookRoom);
    CboBookPos->setEditText(d.BookPos);
    EditVolumeInfo->clear();
    EditPrice->clear();
    // With book rooms in use, the room is fixed to the current user's room and cannot be changed,
    // replacing the default from CopyCreatorDefaults.
    const bool room = HasBookRoom();
    CboBookRoom->setEnabled(!room);
    if (room)
        CboBookRoom->setEditText(currentUser().BookRoom);
    EditStartBarCode->setFocus();
}

int CopyCreatorForm::run(Dataset* copies, const QString& classCode, QWidget* over)
{
    prepare(copies, classCode);
    if (over)
        move(over->geometry().center() - rect().center());
    // The result is Accepted only when save added at least one copy.
    return exec();
}

void CopyCreatorForm::generate()
{
    try {
        // As in the tooltip, start 000001 with count 3 fills the memo with 000001, 000002 and
        // 000003, one per line.
        MemoBarCodes->setPlainText(
            BarCodeSeries(EditStartBarCode->text(), SpinCount->value()).join(QLatin1Char('\n')));
    } catch (const BarCodeError& e) {
        // On a barcode error the memo is emptied and the error's message shown.
        MemoBarCodes->clear();
        ShowError(e.message());
    }
}

void CopyCreatorForm::updateCount()
{
    const QString text = MemoBarCodes->toPlainText();
    // Empty text counts 0. Otherwise each line counts, blank ones included: "000001\n000002" gives
    // 2, and a trailing newline adds 1.
    const int lines = text.isEmpty() ? 0 : int(text.split(QLatin1Char('\n')).size());
    LblCount->setText(QStringLiteral("共 %1 册").arg(lines));
}

void CopyCreatorForm::save()
{
    // Before prepare has stored a dataset there is nothing to save to.
    if (!m_copies)
        return;
    CopyFields fields{EditBookCode->text(), CboBookRoom->currentText(), CboBookPos->currentText(),
                      EditVolumeInfo->text(), EditPrice->text()};
    CopyCreator::Result result;
    QStringList lines = MemoBarCodes->toPlainText().split(QLatin1Char('\n'));
    try {
        result = CopyCreator::addCopies(*m_copies, lines, fields);
    } catch (const AbortSilently&) {
        return;
    }
    // Blank lines go; what is left stays for another try.
    lines.removeIf([](const QString& l) { return l.trimmed().isEmpty(); });
    MemoBarCodes->setPlainText(lines.join(QLatin1Char('\n')));
    // When nothing was added the dialog stays open.
    if (result.added > 0)
        accept();
}

} // namespace dedizo
