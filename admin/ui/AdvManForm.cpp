/*
 * Builds the data-removal dialog from ClearButtons(), with one group box per distinct group, in
 * the order groups first appear. Each box holds a grid of buttons with their explanations. Every
 * button calls clear() with its action name, which looks the button up again, asks for
 * confirmation and runs its entries against the main connection.
 */
#include "admin/ui/AdvManForm.h"

#include "admin/DataClearing.h"
#include "core/DataModule.h"
#include "core/Prompts.h"
#include "core/ui/WaitCursor.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace dedizo {

AdvManForm::AdvManForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("高级管理工具"));
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("数据删除工具"));
    auto* pageLayout = new QVBoxLayout(page);
    auto* intro =
        new QLabel(QStringLiteral("此页面的功能将会根据您的选择删除相应的数据，用于清空示例数据或系统初始化；"
                                  "使用前建议备份数据库。"),
                   page);
    intro->setWordWrap(true);
    pageLayout->addWidget(intro);

    // Maps a group name to its grid, so buttons of the same group land in one box even when the
    // list interleaves groups.
    QHash<QString, QGridLayout*> groups;
    for (const ClearButton& b : ClearButtons()) {
        QGridLayout* grid = groups.value(b.group);
        if (!grid) {
            auto* box = new QGroupBox(b.group, page);
            auto* boxLayout = new QVBoxLayout(box);
            if (b.group == QStringLiteral("其它数据")) {
                auto* note = new QLabel(
                    QStringLiteral("以下项目包含系统自带的一些公共数据，建议保留，非特殊需要不要删除。"),
                    box);
                note->setWordWrap(true);
                boxLayout->addWidget(note);
            }
            grid = new QGridLayout;
            // Column 1 stretches, so explanations take the spare width while buttons keep their
            // size.
            grid->setColumnStretch(1, 1);
            boxLayout->addLayout(grid);
            pageLayout->addWidget(box);
            groups.insert(b.group, grid);
        }
        auto* button = new QPushButton(b.caption, page);
        // The object name and the m_buttons key are both the action name, which is how button()
        // finds it.
        button->setObjectName(b.action);
        button->setAutoDefault(false);
        const int row = grid->rowCount();
        grid->addWidget(button, row, 0);
        if (!b.explanation.isEmpty()) {
            auto* text = new QLabel(b.explanation, page);
            text->setWordWrap(true);
            grid->addWidget(text, row, 1);
        }
        m_buttons.insert(b.action, button);
        // Copies the action so the lambda does not refer to the loop's element.
        const QString action = b.action;
        connect(button, &QPushButton::clicked, this, [this, action] { clear(action); });
    }
    pageLayout->addStretch();

    BtnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BtnClose->setAutoDefault(false);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    setMinimumWidth(560);
}

void AdvManForm::clear(const QString& action)
{
    const ClearButton* button = ClearButtonByAction(action);
    // An unknown action or a declined confirmation returns without touching any data.
    if (!button || !Confirm(QStringLiteral("即将删除数据，确定吗？")))
        return;
    {
        WaitCursor busy;
        ClearData(mainConnection(), button->entries); // a database error reaches the error handler
    }
    ShowInfo(QStringLiteral("数据删除成功。"));
}

} // namespace dedizo
