/*
 * Builds a list of filter conditions in a dialog and hands it back. A shared QLDBFilterDialog
 * keeps that list between runs and turns it into filter text. Picking a field refills the operator
 * combo and switches the value pane to a text, yes/no or date editor according to the field type.
 * Add appends a condition and redraws the list; double-clicking a row loads it back into the
 * editors. OK needs at least one condition, while Show all empties the list and accepts. Execute
 * copies the form's list back only on acceptance, and GetFilter feeds each condition in order to a
 * DBFilterBuilder.
 */
#include "core/ui/QLDBFilterForm.h"

#include "core/Prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// The same format both shows dates and stores them in condition values, so loadCondition can parse
// back what currentValue wrote.
const QString kDateFormat = QStringLiteral("yyyy/MM/dd");

// Page indexes of the value stack; the constructor inserts the editors at exactly these positions.
enum ValuePage
{
    TextPage = 0,
    BoolPage = 1,
    DatePage = 2,
};

// Every type other than boolean, date and datetime, numeric types included, uses the free text
// editor.
ValuePage pageFor(FilterFieldType type)
{
    switch (type) {
    case FilterFieldType::Boolean:
        return BoolPage;
    case FilterFieldType::Date:
    case FilterFieldType::DateTime:
        return DatePage;
    default:
        return TextPage;
    }
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Enter is handled by the window (next control), never by a default button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

QLDBFilterForm::QLDBFilterForm(const QList<FilterField>& fields, const QList<FilterCondition>& conditions,
                               const QString& title, QWidget* parent)
    : QDialog(parent), m_fields(fields), m_conditions(conditions)
{
    setObjectName(QStringLiteral("QLDBFilterForm"));
    setWindowTitle(title);

    // --- 定义条件 ---
    auto* define = new QGroupBox(QStringLiteral("定义条件"), this);
    CboField = new QComboBox(define);
    CboField->setObjectName(QStringLiteral("CboField"));
    // The field name is stored as item data; loadCondition finds a saved condition's field by it.
    for (const FilterField& f : m_fields)
        CboField->addItem(f.label, f.name);
    auto* lblField = new QLabel(QStringLiteral("项目(&I):"), define);
    lblField->setBuddy(CboField);

    RbAnd = new QRadioButton(QStringLiteral("并且(&N)"), define);
    RbAnd->setObjectName(QStringLiteral("RbAnd"));
    RbAnd->setChecked(true);
    RbOr = new QRadioButton(QStringLiteral("或者(&R)"), define);
    RbOr->setObjectName(QStringLiteral("RbOr"));

    CboCondition = new QComboBox(define);
    CboCondition->setObjectName(QStringLiteral("CboCondition"));
    auto* lblCondition = new QLabel(QStringLiteral("条件(&C):"), define);
    lblCondition->setBuddy(CboCondition);

    PanValue = new QStackedWidget(define);
    PanValue->setObjectName(QStringLiteral("PanValue"));
    EditValue = new QLineEdit;
    EditValue->setObjectName(QStringLiteral("EditValue"));
    CboBoolValue = new QComboBox;
    CboBoolValue->setObjectName(QStringLiteral("CboBoolValue"));
    // Index 0 is "是" and index 1 is "否"; loadCondition depends on this order.
    CboBoolValue->addItems({QStringLiteral("是"), QStringLiteral("否")});
    EditDateValue = new QDateEdit(QDate::currentDate());
    EditDateValue->setObjectName(QStringLiteral("EditDateValue"));
    EditDateValue->setDisplayFormat(kDateFormat);
    EditDateValue->setCalendarPopup(true);
    PanValue->insertWidget(TextPage, EditValue);
    PanValue->insertWidget(BoolPage, CboBoolValue);
    PanValue->insertWidget(DatePage, EditDateValue);
    // The height is fixed from the line edit, so the pane keeps one height whichever page is
    // shown.
    PanValue->setFixedHeight(EditValue->sizeHint().height() + 4);
    auto* lblValue = new QLabel(QStringLiteral("值(&V):"), define);
    lblValue->setBuddy(EditValue);

    BtnAdd = button(QStringLiteral("添加至条件列表(&A)"), "BtnAdd", define);

    auto* conj = new QHBoxLayout;
    conj->addWidget(RbAnd);
    conj->addWidget(RbOr);
    conj->addStretch();
    auto* grid = new QGridLayout(define);
    grid->addWidget(lblField, 0, 0);
    grid->addWidget(CboField, 0, 1);
    grid->addLayout(conj, 1, 1);
    grid->addWidget(lblCondition, 2, 0);
    grid->addWidget(CboCondition, 2, 1);
    grid->addWidget(lblValue, 3, 0);
    grid->addWidget(PanValue, 3, 1);
    auto* addRow = new QHBoxLayout;
    addRow->addStretch();
    addRow->addWidget(BtnAdd);
    grid->addLayout(addRow, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    // --- 条件列表 ---
    auto* listGroup = new QGroupBox(QStringLiteral("条件列表"), this);
    auto* lblList = new QLabel(QStringLiteral("将按以下条件进行筛选："), listGroup);
    LstConditions = new QListWidget(listGroup);
    LstConditions->setObjectName(QStringLiteral("LstConditions"));
    BtnDelete = button(QStringLiteral("删除(&D)"), "BtnDelete", listGroup);
    BtnClear = button(QStringLiteral("清空(&W)"), "BtnClear", listGroup);
    auto* listButtons = new QHBoxLayout;
    listButtons->addStretch();
    listButtons->addWidget(BtnDelete);
    listButtons->addWidget(BtnClear);
    auto* listLayout = new QVBoxLayout(listGroup);
    listLayout->addWidget(lblList);
    listLayout->addWidget(LstConditions);
    listLayout->addLayout(listButtons);

    BtnOK = button(QStringLiteral("确定(&O)"), "BtnOK", this);
    BtnShowAll = button(QStringLiteral("显示全部(&L)"), "BtnShowAll", this);
    BtnCancel = button(QStringLiteral("取消(&N)"), "BtnCancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnShowAll);
    buttons->addWidget(BtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(define);
    layout->addWidget(listGroup, 1);
    layout->addLayout(buttons);
    resize(460, 480);

    connect(CboField, &QComboBox::currentIndexChanged, this, &QLDBFilterForm::fieldChanged);
    connect(BtnAdd, &QPushButton::clicked, this, &QLDBFilterForm::addCondition);
    connect(LstConditions, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { loadCondition(LstConditions->row(item)); });
    connect(BtnDelete, &QPushButton::clicked, this, &QLDBFilterForm::deleteCondition);
    connect(BtnClear, &QPushButton::clicked, this, &QLDBFilterForm::clearConditions);
    connect(BtnOK, &QPushButton::clicked, this, &QLDBFilterForm::confirm);
    connect(BtnShowAll, &QPushButton::clicked, this, &QLDBFilterForm::showAll);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Fills the operators for the first field before the list is drawn; refreshList then selects
    // the last condition passed in, or nothing when there are none (size 0 gives -1).
    fieldChanged();
    refreshList(m_conditions.size() - 1);
}

const FilterField* QLDBFilterForm::currentField() const
{
    const int i = CboField->currentIndex();
    // nullptr when the combo is empty (index -1), e.g. when no fields are offered.
    return i >= 0 && i < m_fields.size() ? &m_fields.at(i) : nullptr;
}

void QLDBFilterForm::fieldChanged()
{
    CboCondition->clear();
    const FilterField* f = currentField();
    // With no field the operator list is empty, which disables both the condition combo and Add.
    const QList<FilterOperator> ops = f ? DBFilterBuilder::operatorsFor(f->type) : QList<FilterOperator>{};
    for (FilterOperator op : ops)
        CboCondition->addItem(DBFilterBuilder::operatorText(op), int(op));
    CboCondition->setEnabled(!ops.isEmpty());
    BtnAdd->setEnabled(!ops.isEmpty());
    if (!f)
        return;
    // Preselects the type's default operator, or the first entry when that default is not among
    // the offered operators.
    const int preselected = CboCondition->findData(int(DBFilterBuilder::defaultOperator(f->type)));
    CboCondition->setCurrentIndex(preselected >= 0 ? preselected : 0);
    PanValue->setCurrentIndex(pageFor(f->type));
    // Each switch to a date field resets the value to today, so a date picked for an earlier field
    // does not carry over.
    if (pageFor(f->type) == DatePage)
        EditDateValue->setDate(QDate::currentDate());
}

QString QLDBFilterForm::currentValue(const FilterField& field) const
{
    // The value is read from the page that matches the field's type, not from the page currently
    // shown.
    switch (pageFor(field.type)) {
    case BoolPage:
        return CboBoolValue->currentText();
    case DatePage:
        return EditDateValue->date().toString(kDateFormat);
    case TextPage:
        break;
    }
    return EditValue->text();
}

void QLDBFilterForm::addCondition()
{
    const FilterField* f = currentField();
    if (!f || CboCondition->currentIndex() < 0)
        return;
    const QString value = currentValue(*f);
    // Numeric values are checked before anything is stored; a rejected value leaves the list
    // unchanged and moves focus to the text editor.
    if (DBFilterBuilder::isNumeric(f->type) && !DBFilterBuilder::isAcceptableNumber(value)) {
        ShowWarning(Caption::hint(), QStringLiteral("请输入正确的") + f->label + QStringLiteral("。"));
        EditValue->setFocus();
        return;
    }
    FilterCondition c;
    // Or only when that button is checked; otherwise And, which is also the initial choice.
    c.conjunction = RbOr->isChecked() ? FilterConjunction::Or : FilterConjunction::And;
    c.op = FilterOperator(CboCondition->currentData().toInt());
    c.value = value;
    // The field is copied into the condition, so the condition keeps its name and type even when a
    // later form offers other fields.
    c.field = *f;
    m_conditions.append(c);
    // The new condition becomes the current row, e.g. the third condition added selects row 2.
    refreshList(m_conditions.size() - 1);
    LstConditions->setFocus();
}

void QLDBFilterForm::loadCondition(int row)
{
    if (row < 0 || row >= m_conditions.size())
        return;
    const FilterCondition& c = m_conditions.at(row);
    const int fieldIndex = CboField->findData(c.field.name);
    // A condition whose field is not among the offered fields is not loaded at all.
    if (fieldIndex < 0)
        return;
    CboField->setCurrentIndex(fieldIndex); // refills the operators
    (c.conjunction == FilterConjunction::Or ? RbOr : RbAnd)->setChecked(true);
    // Set only after the field change, because that change rebuilds the combo and resets it to the
    // default operator.
    const int opIndex = CboCondition->findData(int(c.op));
    if (opIndex >= 0)
        CboCondition->setCurrentIndex(opIndex);
    switch (pageFor(c.field.type)) {
    case BoolPage:
        // Any stored value other than "是" selects "否".
        CboBoolValue->setCurrentIndex(c.value == QStringLiteral("是") ? 0 : 1);
        break;
    case DatePage: {
        const QDate d = QDate::fromString(c.value, kDateFormat);
        // A stored date that does not parse leaves the editor's date unchanged.
        if (d.isValid())
            EditDateValue->setDate(d);
        break;
    }
    case TextPage:
        EditValue->setText(c.value);
        break;
    }
}

void QLDBFilterForm::deleteCondition()
{
    const int row = LstConditions->currentRow();
    if (row < 0 || row >= m_conditions.size())
        return;
    m_conditions.removeAt(row);
    // Selects the row that moved into the removed row's place, or the new last row. Deleting row 2
    // of 3 gives qMin(2, 1) = 1; deleting the only row passes -1 and selects nothing.
    refreshList(qMin(row, int(m_conditions.size()) - 1));
}

void QLDBFilterForm::clearConditions()
{
    m_conditions.clear();
    refreshList(-1);
}

void QLDBFilterForm::confirm()
{
    // OK with an empty list is refused; Show all is the only button that accepts with no
    // conditions.
    if (m_conditions.isEmpty()) {
        ShowInfo(Caption::info(), QStringLiteral("请先定义查询条件。"));
        return;
    }
    accept();
}

void QLDBFilterForm::showAll()
{
    // Accepts with an empty list, so Execute stores no conditions and GetFilter builds from none.
    m_conditions.clear();
    refreshList(-1);
    accept();
}

void QLDBFilterForm::refreshList(int select)
{
    LstConditions->clear();
    for (int i = 0; i < m_conditions.size(); ++i)
        LstConditions->addItem(DBFilterBuilder::displayText(m_conditions.at(i), i == 0));
    if (select >= 0 && select < LstConditions->count())
        LstConditions->setCurrentRow(select);
}

void QLDBFilterForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Enter with Shift, Ctrl or Alt acts as OK from any control, so the empty-list check in
    // confirm still applies.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        BtnOK->click();
        return;
    }
    // Enter on a button presses it; anywhere else it moves on to the next control.
    if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
        b->click();
        return;
    }
    // Plain Enter outside a button moves focus on, in the same way as Tab.
    focusNextChild();
}

// --- QLDBFilterDialog ---

QLDBFilterDialog::QLDBFilterDialog() : m_title(QStringLiteral("查询"))
{
}

QLDBFilterDialog& QLDBFilterDialog::shared()
{
    // Constructed on first call and kept for the rest of the run, so the conditions survive
    // between Execute calls.
    static QLDBFilterDialog instance;
    return instance;
}

bool QLDBFilterDialog::Execute(QWidget* parent)
{
    // The form works on a copy of the stored conditions; Cancel drops its edits and leaves the
    // stored list as it was.
    QLDBFilterForm form(DBFilterBuilder::offeredFields(m_dataSetFields, m_filterFields), m_conditions,
                        m_title, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    m_conditions = form.conditions();
    return true;
}

QString QLDBFilterDialog::GetFilter() const
{
    DBFilterBuilder b(FilterLiterals::current());
    // Conditions are added in list order, the order they were defined, loaded or kept after
    // deletions.
    for (const FilterCondition& c : m_conditions)
        b.add(c);
    return b.GetFilter();
}

} // namespace dedizo
