/*
 * Builds a record editor whose fields are added in order. Each field is bound to a column by a
 * dynamic property, labelled with the dataset's display label, and indexed by lower-case name.
 * showEvent loads the current row into the widgets. save writes them back and posts through the
 * overridable postRecord, then accepts, appends another row, or stays open when the post is
 * refused or fails. open wraps a creation function in a FunctionWindow and passes it to
 * OpenFunctionWindow.
 */
#include "catalogue/refdata/ui/RecordEditForm.h"

#include "core/DatabaseError.h"
#include "core/Dataset.h"
#include "core/Prompts.h"
#include "core/ui/ActionTags.h"
#include "core/ui/FunctionWindows.h"

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

void setBoundField(QWidget* widget, const QString& field)
{
    widget->setProperty("dataField", field);
}

QString boundField(const QWidget* widget)
{
    return widget->property("dataField").toString();
}

RecordEditForm::RecordEditForm(Dataset* dataset, const QString& caption, QWidget* parent)
    : RecordEditor(parent), m_dataset(dataset), m_form(new QFormLayout)
{
    // Shift/Ctrl/Alt+Enter that a control other than a field let through
    // (a check box, a button) saves as well.
    setEnterFromWindow(true, false);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(m_form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    setActionTag(BtnSave, TagOperate);
    for (QPushButton* b : {BtnSave, BtnCancel}) {
        // Neither button is default, so Enter in the dialog does not click Save or Cancel.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    layout->addStretch(1);
    layout->addLayout(buttons);
    connect(BtnSave, &QPushButton::clicked, this, &RecordEditForm::save);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(380);
}

QWidget* RecordEditForm::addField(const QString& field, QWidget* widget)
{
    setBoundField(widget, field);
    // For field F the label reads "<display label of F>:".
    m_form->addRow(m_dataset->displayLabel(field) + QLatin1Char(':'), widget);
    m_order.append(widget);
    // The lower-case key makes fieldWidget case-insensitive. Binding a field twice replaces its
    // hash entry, but both widgets stay in m_order.
    m_widgets.insert(field.toLower(), widget);
    watchEnter(widget);
    return widget;
}

QLineEdit* RecordEditForm::addTextEdit(const QString& field, int maxLength)
{
    auto* edit = new QLineEdit(this);
    // A length of 0 or less leaves QLineEdit's own limit in place.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    addField(field, edit);
    return edit;
}

QLineEdit* RecordEditForm::addNumberEdit(const QString& field, int minimum, int maximum)
{
    auto* edit = new QLineEdit(this);
    edit->setValidator(new QIntValidator(minimum, maximum, edit));
    // writeFields reads this flag to store the text as an int.
    edit->setProperty("numeric", true);
    addField(field, edit);
    return edit;
}

QComboBox* RecordEditForm::addComboBox(const QString& field, int maxLength)
{
    auto* combo = new QComboBox(this);
    combo->setEditable(true);
    // Typed text is not added to the list; writeFields reads it through currentText.
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (maxLength > 0)
        combo->lineEdit()->setMaxLength(maxLength);
    // Keys go to the combo's inner line edit, so that is the widget watched for Enter.
    watchEnter(combo->lineEdit());
    addField(field, combo);
    return combo;
}

QPlainTextEdit* RecordEditForm::addMemoEdit(const QString& field)
{
    auto* memo = new QPlainTextEdit(this);
    memo->setTabChangesFocus(true);
    memo->setMinimumHeight(140);
    addField(field, memo);
    return memo;
}

QCheckBox* RecordEditForm::addAddNewCheck()
{
    ChkAddNew = new QCheckBox(QStringLiteral("保存后新增(&A)"), this);
    // This takes the last item of the outer layout as the button row, which the constructor adds
    // last, and places the check box left of the buttons.
    auto* buttons = qobject_cast<QHBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout());
    buttons->insertWidget(0, ChkAddNew);
    return ChkAddNew;
}

void RecordEditForm::loadFields()
{
    if (!m_dataset->isOpen())
        return;
    // isLoading reports this flag, so change handlers can tell loaded values from typing.
    m_loading = true;
    for (QWidget* w : std::as_const(m_order)) {
        const QVariant v = m_dataset->value(boundField(w));
        // A null column shows as empty text.
        const QString text = v.isNull() ? QString() : v.toString();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(text);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setEditText(text);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            memo->setPlainText(text);
    }
    m_loading = false;
}

void RecordEditForm::writeFields()
{
    for (QWidget* w : std::as_const(m_order)) {
        QString text;
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            text = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            text = combo->currentText();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            text = memo->toPlainText();
        QVariant value;
        if (!text.isEmpty())
            value = w->property("numeric").toBool() ? QVariant(text.toInt()) : QVariant(text);
        const QString field = boundField(w);
        const QVariant old = m_dataset->value(field);
        // An untouched empty field keeps its null; so does an unchanged value its type.
        if (value.isNull() && (old.isNull() || old.toString().isEmpty()))
            continue;
        // Example: an old int 5 with the text "5" is skipped and stays an int; an old null with
        // the text "abc" is written.
        if (!value.isNull() && !old.isNull() && old.toString() == text)
            continue;
        m_dataset->setValue(field, value);
    }
}

void RecordEditForm::postRecord()
{
    m_dataset->post();
}

void RecordEditForm::focusField(const QString& field)
{
    if (QWidget* w = fieldWidget(field))
        w->setFocus();
}

void RecordEditForm::save()
{
    BtnSave->setFocus();
    // A save with the row not in insert or edit state puts it into edit state, so posting has
    // something to post.
    if (!m_dataset->isEditing())
        m_dataset->edit();
    writeFields();
    try {
        postRecord();
    } catch (const AbortSilently&) {
        // A refused record rule puts focus on the field the dataset names and keeps the editor
        // open.
        focusField(m_dataset->focusField());
        return;
    } catch (const DatabaseError& e) {
        // The database message is shown and the row stays in its insert or edit state.
        ShowError(e.message());
        return;
    }
    if (ChkAddNew && ChkAddNew->isChecked()) {
        // With "save and add new" ticked, a fresh row is appended and loaded, focus returns to the
        // first field, and the dialog stays open.
        m_dataset->append();
        loadFields();
        if (!m_order.isEmpty())
            m_order.first()->setFocus();
        return;
    }
    accept();
}

void RecordEditForm::showEvent(QShowEvent* event)
{
    // Fields are reloaded each time the editor is shown, so they always reflect the current row.
    loadFields();
    if (!m_order.isEmpty())
        m_order.first()->setFocus();
    QDialog::showEvent(event);
}

int RecordEditForm::open(const QString& className, const QString& caption,
                         const std::function<QDialog*(QWidget*)>& create, QWidget* parent)
{
    FunctionWindow window;
    // Key -1 means the window has no function key of its own.
    window.key = -1;
    window.className = className;
    window.caption = caption;
    window.create = [create](QWidget* p, const QString&) { return create(p); };
    return OpenFunctionWindow(window, QString(), parent);
}

} // namespace dedizo
