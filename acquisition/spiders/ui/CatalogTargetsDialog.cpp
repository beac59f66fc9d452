/*
 * Edits a working copy of the target list held in m_targets. Adding, editing, removing or merging
 * presets changes the list, then fill rebuilds the whole grid and selects a row. Edits go through
 * CatalogTargetEditDialog, and the test button calls testCatalogTarget on the selected target.
 * Nothing is written here: OK only accepts, and the caller reads the list.
 */
#include "acquisition/spiders/ui/CatalogTargetsDialog.h"

#include "acquisition/spiders/CatalogTargets.h"
#include "acquisition/spiders/ui/CatalogTargetEditDialog.h"
#include "core/Prompts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// The order must match the text list built in fill.
enum Column
{
    ColEnabled,
    ColName,
    ColAddress,
    ColSyntax,
    ColCharset,
    ColumnCount
};

} // namespace

CatalogTargetsDialog::CatalogTargetsDialog(QList<CatalogTarget> targets, QWidget* parent)
    : QDialog(parent), m_targets(std::move(targets))
{
    setWindowTitle(QStringLiteral("Z39.50/SRU 服务器设置"));
    Grid = new QTableWidget(0, ColumnCount, this);
    Grid->setHorizontalHeaderLabels({QStringLiteral("使用"), QStringLiteral("名称"), QStringLiteral("地址"),
                                     QStringLiteral("记录格式"), QStringLiteral("字符集")});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setColumnWidth(ColEnabled, 48);
    Grid->setColumnWidth(ColName, 210);
    Grid->setColumnWidth(ColAddress, 230);
    Grid->setColumnWidth(ColSyntax, 90);

    BtnAdd = new QPushButton(QStringLiteral("新增(&A)"), this);
    BtnEdit = new QPushButton(QStringLiteral("修改(&M)"), this);
    BtnRemove = new QPushButton(QStringLiteral("删除(&D)"), this);
    BtnTest = new QPushButton(QStringLiteral("测试连接(&T)"), this);
    BtnPresets = new QPushButton(QStringLiteral("添加预置服务器(&P)"), this);
    BtnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {BtnAdd, BtnEdit, BtnRemove, BtnTest, BtnPresets}) {
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(Grid, 1);
    middle->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(820, 360);

    connect(BtnAdd, &QPushButton::clicked, this, &CatalogTargetsDialog::addTarget);
    connect(BtnEdit, &QPushButton::clicked, this, &CatalogTargetsDialog::editTarget);
    connect(BtnRemove, &QPushButton::clicked, this, &CatalogTargetsDialog::removeTarget);
    connect(BtnTest, &QPushButton::clicked, this, &CatalogTargetsDialog::testTarget);
    connect(BtnPresets, &QPushButton::clicked, this, &CatalogTargetsDialog::addPresets);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { editTarget(); });
    fill(0);
}

void CatalogTargetsDialog::fill(int current)
{
    // setRowCount drops surplus rows after a removal, and every cell of the remaining rows is
    // replaced.
    Grid->setRowCount(int(m_targets.size()));
    for (int r = 0; r < m_targets.size(); ++r) {
        const CatalogTarget& t = m_targets.at(r);
        const QStringList texts{t.enabled ? QStringLiteral("是") : QStringLiteral("否"), t.name, t.address,
                                t.syntax, t.charset};
        for (int c = 0; c < ColumnCount; ++c)
            Grid->setItem(r, c, new QTableWidgetItem(texts.at(c)));
    }
    // The bound keeps the selection in range. With three targets, removing row 2 calls fill(2),
    // which selects row 1.
    if (!m_targets.isEmpty())
        Grid->selectRow(qBound(0, current, int(m_targets.size()) - 1));
    // Edit, remove and test need a selected target, so they are disabled when the list is empty.
    for (QPushButton* b : {BtnEdit, BtnRemove, BtnTest})
        b->setEnabled(!m_targets.isEmpty());
}

int CatalogTargetsDialog::currentRow() const
{
    const int row = Grid->currentRow();
    // Returns -1 when no row is current or the grid's row lies beyond the list.
    return row >= 0 && row < m_targets.size() ? row : -1;
}

void CatalogTargetsDialog::addTarget()
{
    CatalogTarget fresh;
    // A new target starts enabled, unlike a default-constructed one.
    fresh.enabled = true;
    CatalogTargetEditDialog edit(fresh, this);
    if (edit.exec() != QDialog::Accepted)
        return;
    m_targets.append(edit.target());
    fill(int(m_targets.size()) - 1);
}

void CatalogTargetsDialog::editTarget()
{
    const int row = currentRow();
    if (row < 0)
        return;
    CatalogTargetEditDialog edit(m_targets.at(row), this);
    if (edit.exec() != QDialog::Accepted)
        return;
    m_targets[row] = edit.target();
    fill(row);
}

void CatalogTargetsDialog::removeTarget()
{
    const int row = currentRow();
    // Nothing is removed unless the user confirms.
    if (row < 0 || !Confirm(QStringLiteral("删除服务器“%1”吗？").arg(m_targets.at(row).name)))
        return;
    m_targets.removeAt(row);
    fill(row);
}

void CatalogTargetsDialog::testTarget()
{
    const int row = currentRow();
    if (row < 0)
        return;
    QString message;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The test blocks under a wait cursor. The message is shown whether the test passes or fails.
    const bool ok = testCatalogTarget(m_targets.at(row), &message);
    QApplication::restoreOverrideCursor();
    if (ok)
        ShowInfo(message);
    else
        ShowWarning(message);
}

void CatalogTargetsDialog::addPresets()
{
    int added = 0;
    // Presets count as present when their address matches an existing address, ignoring case;
    // names are not compared.
    for (const CatalogTarget& preset : presetCatalogTargets()) {
        bool present = false;
        for (const CatalogTarget& t : std::as_const(m_targets))
            present = present || t.address.compare(preset.address, Qt::CaseInsensitive) == 0;
        if (!present) {
            m_targets.append(preset);
            ++added;
        }
    }
    // Selects the last row, which is the newest preset when any was added.
    fill(int(m_targets.size()) - 1);
    if (added == 0)
        ShowInfo(QStringLiteral("预置服务器都已在列表中。"));
}

} // namespace dedizo
