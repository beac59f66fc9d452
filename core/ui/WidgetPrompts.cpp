/*
 * Builds the program's prompts from Qt widgets: message boxes, a one-line text window, a date
 * window and the desktop's file dialogs. Every box and window is parented through dialogParent.
 * Each message box and input window runs through execGivingBackKeyboard. The two input windows get
 * their buttons from okCancel; WidgetPrompts fills their label and editor before running them and
 * copies the value back only when the window is accepted. qtFilter rewrites "description|patterns"
 * filters into Qt's form before they reach the open and save dialogs.
 */
#include "core/ui/WidgetPrompts.h"

#include "core/AppInfo.h"
#include "core/FileDialogFolder.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// Prefers an open modal widget, so a box raised from inside a dialog stacks on that dialog; with
// neither a modal nor an active window the result is null and the box has no parent.
QWidget* dialogParent()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

// OK and cancel with the program's own texts.
QDialogButtonBox* okCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel)
{
    auto* box = new QDialogButtonBox(dialog);
    ok = box->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    // As the default button, OK takes Enter, so Enter in the editor accepts the window.
    ok->setDefault(true);
    cancel = box->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

InputDialogForm::InputDialogForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TInputDialogForm"));
    setWindowTitle(QStringLiteral("输入"));
    LblPrompt = new QLabel(QStringLiteral("请输入内容："), this);
    LblPrompt->setObjectName(QStringLiteral("LblPrompt"));
    LblPrompt->setWordWrap(true);
    EditValue = new QLineEdit(this);
    EditValue->setObjectName(QStringLiteral("EditValue"));
    LblPrompt->setBuddy(EditValue);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblPrompt);
    layout->addWidget(EditValue);
    layout->addWidget(okCancel(this, BtnOK, BtnCancel));
    setMinimumWidth(360);
}

InputDateForm::InputDateForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TInputDateForm"));
    setWindowTitle(QStringLiteral("选择日期"));
    LblPrompt = new QLabel(this);
    LblPrompt->setObjectName(QStringLiteral("LblPrompt"));
    LblPrompt->setWordWrap(true);
    EditDate = new QDateEdit(this);
    EditDate->setObjectName(QStringLiteral("EditDate"));
    EditDate->setCalendarPopup(true);
    EditDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    LblPrompt->setBuddy(EditDate);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblPrompt);
    layout->addWidget(EditDate);
    layout->addWidget(okCancel(this, BtnOK, BtnCancel));
    setMinimumWidth(300);
}

int execGivingBackKeyboard(QDialog& box)
{
    // Taken before exec and held in a QPointer: if that window is destroyed while the box runs,
    // the pointer turns null and nothing is activated afterwards.
    const QPointer<QWidget> under = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    const int result = box.exec();
    QWidget* modal = QApplication::activeModalWidget();
    // Only when no modal is left open, or the open modal is that very window; otherwise another
    // dialog still over it keeps the keyboard.
    if (under && under->isVisible() && (!modal || modal == under))
        under->activateWindow();
    return result;
}

namespace {

QString boxCaption(const QString& caption)
{
    return caption.isEmpty() ? AppInfo::title() : caption;
}

} // namespace

void WidgetPrompts::message(Icon icon, const QString& text)
{
    message(icon, text, QString());
}

bool WidgetPrompts::confirm(const QString& text)
{
    return confirm(text, QString());
}

void WidgetPrompts::message(Icon icon, const QString& text, const QString& caption)
{
    // Any Icon value not named here gets the information icon.
    const auto i = icon == Icon::Error      ? QMessageBox::Critical
                   : icon == Icon::Warning  ? QMessageBox::Warning
                   : icon == Icon::Question ? QMessageBox::Question
                                            : QMessageBox::Information;
    QMessageBox box(i, boxCaption(caption), text, QMessageBox::Ok, dialogParent());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定(&O)"));
    execGivingBackKeyboard(box);
}

bool WidgetPrompts::confirm(const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, boxCaption(caption), text, QMessageBox::Ok | QMessageBox::Cancel,
                    dialogParent());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定(&O)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消(&C)"));
    box.setDefaultButton(QMessageBox::Ok);
    // Cancel or Escape gives a result other than Ok, which returns false.
    return execGivingBackKeyboard(box) == QMessageBox::Ok;
}

bool WidgetPrompts::inputText(const QString& caption, const QString& prompt, QString& value)
{
    InputDialogForm form(dialogParent());
    // An empty caption or prompt keeps the window's own title "输入" and label "请输入内容：".
    if (!caption.isEmpty())
        form.setWindowTitle(caption);
    if (!prompt.isEmpty())
        form.LblPrompt->setText(prompt);
    form.EditValue->setText(value);
    // The current value is preselected, so typing replaces it.
    form.EditValue->selectAll();
    if (execGivingBackKeyboard(form) != QDialog::Accepted)
        return false;
    // On cancel `value` is left exactly as the caller passed it.
    value = form.EditValue->text();
    return true;
}

bool WidgetPrompts::inputDate(const QString& prompt, QDate& value)
{
    InputDateForm form(dialogParent());
    form.LblPrompt->setText(prompt);
    // An empty prompt hides the label instead of leaving a blank row above the date.
    form.LblPrompt->setVisible(!prompt.isEmpty());
    // An invalid or null date starts the editor at today.
    form.EditDate->setDate(value.isValid() ? value : QDate::currentDate());
    if (execGivingBackKeyboard(form) != QDialog::Accepted)
        return false;
    value = form.EditDate->date();
    return true;
}

QString WidgetPrompts::openFileName(const QString& caption, const QString& filter)
{
    // The start folder comes from takeFileDialogFolder; the save dialog starts at `suggested`
    // instead, and the folder dialog at Qt's default.
    return QFileDialog::getOpenFileName(dialogParent(), caption, takeFileDialogFolder(), qtFilter(filter));
}

QString WidgetPrompts::saveFileName(const QString& caption, const QString& filter, const QString& suggested)
{
    return QFileDialog::getSaveFileName(dialogParent(), caption, suggested, qtFilter(filter));
}

QString WidgetPrompts::existingFolder(const QString& caption)
{
    return QFileDialog::getExistingDirectory(dialogParent(), caption);
}

QString WidgetPrompts::qtFilter(const QString& filter)
{
    // Text without '|', the empty filter included, is taken as already in Qt's form.
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts go in pairs of description and patterns; a trailing description without patterns is
    // dropped. For "Excel 文件 (*.xls)|*.xls;*.xlsx" the parts are "Excel 文件 (*.xls)" and
    // "*.xls;*.xlsx", giving "Excel 文件 (*.xls *.xlsx)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString description = parts[i].trimmed();
        // "Excel 文件 (*.xls)|*.xls": the description names its patterns already.
        const int paren = description.indexOf(QLatin1Char('('));
        // Only text before the first '(' is kept; a description that begins with '(' (paren 0) is
        // kept whole.
        if (paren > 0)
            description = description.left(paren).trimmed();
        out << QStringLiteral("%1 (%2)").arg(description, patterns.simplified());
    }
    // Qt separates its filters with ";;".
    return out.join(QStringLiteral(";;"));
}

} // namespace dedizo
