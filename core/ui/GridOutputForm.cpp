/*
 * Export dialog for a grid: one radio button for each entry of exportFormats, in the same order,
 * so the index of the checked button picks the format. exportView collects the view's visible
 * columns in on-screen order and runs the dialog modally. OK asks for a file name, appends the
 * format's extension when it is missing, and calls exportGrid with the model, the columns and, for
 * a DatasetModel, its dataset. The dialog closes only when the export succeeds; a failure shows
 * the error and leaves the dialog open.
 */
#include "core/ui/GridOutputForm.h"
#include "core/ui/DialogButtons.h"

#include "core/Dataset.h"
#include "core/DatasetModel.h"
#include "core/Prompts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace dedizo {

GridOutputForm::GridOutputForm(QAbstractItemModel* model, const QList<int>& columns, QWidget* parent)
    : QDialog(parent), m_model(model), m_columns(columns)
{
    setObjectName(QStringLiteral("GridOutputForm"));
    setWindowTitle(QStringLiteral("设置"));

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("导出设置"));
    auto* group = new QGroupBox(QStringLiteral("导出类型"), page);
    auto* groupLayout = new QVBoxLayout(group);
    for (const ExportFormatInfo& info : exportFormats()) {
        auto* rb = new QRadioButton(QStringLiteral("%1 (%2)").arg(info.name, info.extension), group);
        // The object name uses the extension without its leading dot, e.g. an extension ".csv"
        // gives "RbTypecsv".
        rb->setObjectName(QStringLiteral("RbType") + info.extension.mid(1));
        groupLayout->addWidget(rb);
        RbTypes.append(rb);
    }
    // Needs exportFormats to be non-empty; the first format starts out checked.
    RbTypes.first()->setChecked(true);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(group);
    pageLayout->addStretch();

    auto* buttons = okCancelRow(this, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &GridOutputForm::save);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
}

QList<int> GridOutputForm::visibleColumns(const QTableView* view)
{
    QList<int> columns;
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Walks visual positions and maps each to its logical column, so a reordered header
        // exports in the order shown: if logical column 2 was dragged to the front, the list
        // starts with 2.
        const int logical = header->logicalIndex(visual);
        if (!view->isColumnHidden(logical))
            columns.append(logical);
    }
    return columns;
}

int GridOutputForm::exportView(QTableView* view, QWidget* parent)
{
    // Without a parent, the view's top-level window becomes the dialog's parent.
    GridOutputForm form(view->model(), visibleColumns(view), parent ? parent : view->window());
    return form.exec();
}

ExportFormat GridOutputForm::selectedFormat() const
{
    for (int i = 0; i < RbTypes.size(); ++i) {
        if (RbTypes.at(i)->isChecked())
            return exportFormats().at(i).format;
    }
    // Only reached when no button is checked; falls back to the first format, the one checked at
    // construction.
    return exportFormats().first().format;
}

void GridOutputForm::save()
{
    const ExportFormatInfo& info = exportFormatInfo(selectedFormat());
    const QString filter = QStringLiteral("%1 (*%2)").arg(info.name, info.extension);
    QString path = prompts().saveFileName(QStringLiteral("导出"), filter, QString());
    if (path.isEmpty())
        return;
    // The type's extension, unless the name already carries it.
    if (QStringLiteral(".") + QFileInfo(path).suffix().toLower() != info.extension)
        path += info.extension;

    QString error;
    bool ok = false;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A dataset's list is streamed from the database; other models give the rows they hold.
        auto* listModel = qobject_cast<DatasetModel*>(m_model);
        Dataset* dataset = listModel ? listModel->dataset() : nullptr;
        if (m_model && !dataset)
            fetchAllRows(*m_model);
        ok = exportGrid(GridExportSource{m_model, m_columns, dataset}, info.format, path, &error);
        // The cursor is restored whatever the result, before any error box is shown.
        QApplication::restoreOverrideCursor();
    }
    if (!ok) {
        ShowError(error);
        return;
    }
    // Closes with Accepted only after a successful write.
    accept();
}

} // namespace dedizo
