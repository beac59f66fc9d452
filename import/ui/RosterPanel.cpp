/*
 * Roster mode for readers in the import window. The user picks a match key and optional classes,
 * then previews or applies. Both buttons go through run(). run() sets up a RosterImport on the
 * main connection from the combo, the column fields and the class list, checks it, and then
 * previews or writes the rows from m_rows. It stores the result in m_outcome. showOutcome prints
 * the summary and details into the read-only memo and emits outcomeShown. apply() emits applied
 * only after a successful write.
 */
#include "import/ui/RosterPanel.h"

#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/Prompts.h"
#include "import/ImportSource.h"
#include "import/RosterImport.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace dedizo {

RosterPanel::RosterPanel(std::function<ImportTable()> rows, std::function<QStringList()> fields,
                         QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("RosterPanel"));
    CboKey = new QComboBox(this);
    CboKey->setObjectName(QStringLiteral("CboKey"));
    // Each item stores the key's int value as its data. run() converts that back to RosterKey, so
    // the order here is only the order offered.
    for (RosterKey key : {RosterKey::ReaderCode, RosterKey::CardID, RosterKey::IDCard})
        CboKey->addItem(rosterKeyLabel(key), int(key));
    EditClasses = new QLineEdit(this);
    EditClasses->setObjectName(QStringLiteral("EditClasses"));
    EditClasses->setPlaceholderText(QStringLiteral("不填则为名册中的班级；多个班级用逗号分隔"));
    BtnPreview = new QPushButton(QStringLiteral("预览(&P)"), this);
    BtnApply = new QPushButton(QStringLiteral("应用(&Y)"), this);
    MemoLines = new QPlainTextEdit(this);
    MemoLines->setObjectName(QStringLiteral("MemoLines"));
    MemoLines->setReadOnly(true);
    MemoLines->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* keyLabel = new QLabel(QStringLiteral("匹配依据(&K)："), this);
    keyLabel->setBuddy(CboKey);
    auto* classLabel = new QLabel(QStringLiteral("核对班级(&L)："), this);
    classLabel->setBuddy(EditClasses);
    auto* bar = new QHBoxLayout;
    bar->addWidget(keyLabel);
    bar->addWidget(CboKey);
    bar->addWidget(classLabel);
    bar->addWidget(EditClasses, 1);
    bar->addWidget(BtnPreview);
    bar->addWidget(BtnApply);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addLayout(bar);
    layout->addWidget(MemoLines);

    connect(BtnPreview, &QPushButton::clicked, this, &RosterPanel::preview);
    connect(BtnApply, &QPushButton::clicked, this, &RosterPanel::apply);
    // Enter in the class field previews without pressing the button.
    connect(EditClasses, &QLineEdit::returnPressed, this, &RosterPanel::preview);
}

void RosterPanel::preview()
{
    run(false);
}

void RosterPanel::apply()
{
    // What is applied is what the preview shows now.
    if (!run(false))
        return;
    // Error rows are not written, so they are not counted. For example, 3 new, 2 changed and 1
    // error gives 5 changes, and the prompt says the one error row is skipped.
    const int changes = m_outcome.count(RosterLine::New) + m_outcome.count(RosterLine::Changed);
    if (changes == 0) {
        ShowInfo(QStringLiteral("名册中没有需要新增或更新的读者。"));
        return;
    }
    if (!Confirm(QStringLiteral("将新增 %1 名、更新 %2 名读者（%3 行有错误，不写入）。确定吗？")
                     .arg(m_outcome.count(RosterLine::New))
                     .arg(m_outcome.count(RosterLine::Changed))
                     .arg(m_outcome.count(RosterLine::Error))))
        return;
    // The write re-reads the rows and settings. applied is emitted only when that run returns
    // true.
    if (run(true))
        emit applied();
}

bool RosterPanel::run(bool write)
{
    RosterImport roster(mainConnection());
    roster.setKey(RosterKey(CboKey->currentData().toInt()));
    roster.setFieldOfColumn(m_fields());
    QStringList classes;
    // Splits on an ASCII comma, a full-width comma or an enumeration comma. For example "一班，二班， "
    // gives "一班" and "二班". The trim drops pieces of only spaces, which SkipEmptyParts keeps.
    for (const QString& c :
         EditClasses->text().split(QRegularExpression(QStringLiteral("[,，、]")), Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty())
            classes << c.trimmed();
    roster.setClasses(classes);
    // A message from check() stops the run before any rows are read from the grid.
    if (const QString stop = roster.check(); !stop.isEmpty()) {
        ShowWarning(stop);
        return false;
    }
    // The cursor is restored on both paths before any message box, so a warning never appears
    // under the wait cursor.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const ImportTable rows = m_rows();
        m_outcome = write ? roster.apply(rows) : roster.preview(rows);
    } catch (const DatabaseError& e) {
        QGuiApplication::restoreOverrideCursor();
        ShowWarning(QStringLiteral("名册未能写入，读者信息没有任何改动。\n") + e.message());
        return false;
    }
    QGuiApplication::restoreOverrideCursor();
    showOutcome(m_outcome);
    return true;
}

void RosterPanel::showOutcome(const RosterOutcome& outcome)
{
    QStringList text;
    // The heading follows outcome.applied, which RosterImport sets, not the `write` flag passed to
    // run().
    text << (outcome.applied ? QStringLiteral("已应用名册：") : QStringLiteral("名册预览：")) +
                outcome.summary().join(QStringLiteral("　"));
    text << outcome.details();
    MemoLines->setPlainText(text.join(QLatin1Char('\n')));
    emit outcomeShown(outcome);
}

} // namespace dedizo
