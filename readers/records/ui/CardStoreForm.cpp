/*
 * Dialog that manages the card store through CardStore's static calls and lists its numbers in a
 * grid over a Dataset on the CardStore table. Every change goes through CardStore rather than the
 * grid's dataset and is followed by reopen, which reruns the query and refreshes the state line
 * and its count. setControls ties the dialog to CardStore::isEnabled. While the store is enabled,
 * the editing buttons work and the dataset is open; while it is disabled, only the enable button
 * works and the dataset is closed.
 */
#include "readers/records/ui/CardStoreForm.h"

#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/Dataset.h"
#include "core/Prompts.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"
#include "readers/records/CardStore.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace dedizo {

CardStoreForm::CardStoreForm(QWidget* parent) : QDialog(parent), m_cards(new Dataset(nullptr, this))
{
    setWindowTitle(QStringLiteral("卡库管理"));
    resize(460, 520);
    m_cards->setSql(QStringLiteral("SELECT * FROM CardStore"));
    // CardID is the key the dataset identifies rows by.
    m_cards->setUpdateTable(QStringLiteral("CardStore"), QStringLiteral("CardID"));
    m_cards->setFieldLabel(QStringLiteral("CardID"), QStringLiteral("卡号"));
    LblState = new QLabel(this);
    LblState->setWordWrap(true);
    GridCards = new DataGrid(m_cards, this);
    GridCards->setMultiSelect(false);

    BtnEnable = new QPushButton(QStringLiteral("启用卡库"), this);
    BtnDisable = new QPushButton(QStringLiteral("禁用卡库"), this);
    BtnClear = new QPushButton(QStringLiteral("清空"), this);
    BtnClear->setVisible(false);
    BtnPaste = new QPushButton(QStringLiteral("粘贴"), this);
    BtnAdd = new QPushButton(QStringLiteral("新增"), this);
    BtnModify = new QPushButton(QStringLiteral("修改"), this);
    BtnDelete = new QPushButton(QStringLiteral("删除"), this);
    auto* navigator = new QHBoxLayout;
    for (QPushButton* b : {BtnAdd, BtnModify, BtnDelete})
        navigator->addWidget(b);
    navigator->addStretch(1);
    auto* buttons = new QHBoxLayout;
    // autoDefault is off, so pressing Enter in the dialog does not click enable, disable, clear or
    // paste.
    for (QPushButton* b : {BtnEnable, BtnDisable, BtnClear, BtnPaste}) {
        setActionTag(b, TagOperate);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblState);
    layout->addWidget(GridCards, 1);
    layout->addLayout(navigator);
    layout->addLayout(buttons);

    connect(BtnEnable, &QPushButton::clicked, this, &CardStoreForm::enableStore);
    connect(BtnDisable, &QPushButton::clicked, this, &CardStoreForm::disableStore);
    connect(BtnClear, &QPushButton::clicked, this, &CardStoreForm::clearStore);
    connect(BtnPaste, &QPushButton::clicked, this, &CardStoreForm::paste);
    connect(BtnAdd, &QPushButton::clicked, this, &CardStoreForm::addCard);
    connect(BtnModify, &QPushButton::clicked, this, &CardStoreForm::modifyCard);
    connect(BtnDelete, &QPushButton::clicked, this, &CardStoreForm::deleteCard);
    setControls();
}

CardStoreForm::~CardStoreForm() = default;

void CardStoreForm::setControls()
{
    const bool on = CardStore::isEnabled();
    // The hidden BtnClear is enabled and disabled along with the others.
    for (QWidget* w :
         {static_cast<QWidget*>(BtnDisable), static_cast<QWidget*>(BtnClear), static_cast<QWidget*>(BtnPaste),
          static_cast<QWidget*>(GridCards), static_cast<QWidget*>(BtnAdd), static_cast<QWidget*>(BtnModify),
          static_cast<QWidget*>(BtnDelete)})
        w->setEnabled(on);
    BtnEnable->setEnabled(!on);
    if (on)
        reopen();
    else
        m_cards->close();
    showState();
}

void CardStoreForm::showState()
{
    // The count shows 0 while the dataset is closed.
    LblState->setText(CardStore::isEnabled()
                          ? QStringLiteral("卡库已启用：读者的证卡编码必须是卡库中的卡号（共 %1 个）。")
                                .arg(m_cards->isOpen() ? m_cards->recordCount() : 0)
                          : QStringLiteral("卡库未启用：读者的证卡编码不受卡库限制。"));
}

void CardStoreForm::reopen()
{
    // Closing first makes open() run the query again, so changes made through CardStore appear.
    m_cards->close();
    m_cards->open();
    showState();
}

void CardStoreForm::enableStore()
{
    if (!Confirm(QStringLiteral("要启用卡库管理吗？")))
        return;
    CardStore::enable();
    setControls();
}

void CardStoreForm::disableStore()
{
    if (!Confirm(QStringLiteral("禁用卡库管理将清空卡号表，确定吗？")))
        return;
    // The dataset is closed before the store is disabled, so it is not open on the table while the
    // table goes away.
    m_cards->close();
    CardStore::disable();
    setControls();
}

void CardStoreForm::clearStore()
{
    if (!Confirm(QStringLiteral("要清空卡库吗？")))
        return;
    CardStore::clear();
    reopen();
}

void CardStoreForm::paste()
{
    const QString text = QApplication::clipboard()->text();
    try {
        CardStore::paste(text);
    } catch (const DatabaseError& e) {
        reopen(); // the numbers before the failing one stay
        ShowError(e.message());
        return;
    }
    reopen();
}

void CardStoreForm::addCard()
{
    QString card;
    // Cancel or a blank entry adds nothing; spaces around the number are removed before adding and
    // before locating it.
    if (!InputText(QStringLiteral("卡库管理"), QStringLiteral("卡号："), card) || card.trimmed().isEmpty())
        return;
    try {
        CardStore::add(card.trimmed());
    } catch (const DatabaseError& e) {
        ShowError(e.message());
        return;
    }
    reopen();
    // The added number's row is selected after the reload; if locate finds nothing, the selection
    // is left as reopen left it.
    if (m_cards->locate(QStringLiteral("CardID"), card.trimmed()))
        GridCards->view()->selectRow(m_cards->currentRow());
}

void CardStoreForm::modifyCard()
{
    // Needs an open, non-empty dataset with a current row.
    if (!m_cards->isOpen() || m_cards->isEmpty() || m_cards->currentRow() < 0)
        return;
    const QString old = m_cards->text(QStringLiteral("CardID"));
    QString card = old;
    // A number that is unchanged after trimming is not renamed.
    if (!InputText(QStringLiteral("卡库管理"), QStringLiteral("卡号："), card) || card.trimmed().isEmpty() ||
        card.trimmed() == old)
        return;
    try {
        CardStore::rename(old, card.trimmed());
    } catch (const DatabaseError& e) {
        ShowError(e.message());
        return;
    }
    reopen();
}

void CardStoreForm::deleteCard()
{
    // Same guard as modifyCard: an open, non-empty dataset with a current row.
    if (!m_cards->isOpen() || m_cards->isEmpty() || m_cards->currentRow() < 0)
        return;
    const QString card = m_cards->text(QStringLiteral("CardID"));
    if (!Confirm(QStringLiteral("确定要删除卡号 %1 吗？").arg(card)))
        return;
    CardStore::remove(card);
    reopen();
}

} // namespace dedizo
