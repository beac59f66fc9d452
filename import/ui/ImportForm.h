#pragma once

#include "import/ImportSource.h"
#include "import/ImportTarget.h"

#include <QDialog>

#include <memory>

class QLabel;
class QMenu;
class QMenuBar;
class QTableView;
class QToolBar;

namespace dedizo {

class ImportGridModel;
class RosterPanel;

// The kinds of source the window opens.
enum class ImportSourceKind
{
    None,
    Excel, // .xls, .xlsx and delimited text files
    Access,
    MARC,
    Other, // another database by connection description
};

// The import window: opens a source, shows its rows for checking and
// correcting, lets the user assign source columns to the target's fields and
// imports the ticked rows, last row first. Rows imported successfully leave
// the grid; the rest keep their state and messages for another run.
class ImportForm : public QDialog
{
    Q_OBJECT
public:
    explicit ImportForm(QWidget* parent = nullptr);
    ~ImportForm() override;

    QMenuBar* MnuMain = nullptr;
    QMenu* MnuFile = nullptr;
    QToolBar* TBarMain = nullptr;
    QAction* OpenExcel = nullptr;
    QAction* OpenAccess = nullptr;
    QAction* OpenMARC = nullptr;
    QAction* OpenOther = nullptr;
    QAction* ActionCloseSource = nullptr;
    QAction* ActionImport = nullptr;
    // Readers only: the roster mode (match a school roster, preview, apply).
    QAction* ActionRoster = nullptr;
    RosterPanel* Roster = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionExit = nullptr;
    QTableView* DataGrid = nullptr;
    QLabel* LblStatus = nullptr;

    // The source opened when the window is first shown (None: wait for the user).
    void setSourceKind(ImportSourceKind kind) { m_startKind = kind; }
    // The target; the caption follows it. The window owns it.
    void setTarget(std::unique_ptr<ImportTarget> target);
    ImportTarget* target() const { return m_target.get(); }
    ImportSource* source() const { return m_source.get(); }
    bool isSourceOpen() const { return m_sourceOpen; }
    ImportGridModel* model() const { return m_model; }
    QString statusText() const { return m_statusText; }

    // Opens a source of the kind with its dialogs (file or connection, then
    // table); true when rows were loaded.
    bool openSource(ImportSourceKind kind);
    // The same without dialogs: `location` is the file name or connection
    // description, `table` the table to read ("" = the first one).
    bool loadSource(ImportSourceKind kind, const QString& location, const QString& table = QString());
    void closeSource();
    // Runs the import of the ticked rows: the checks, the duplicate-field
    // dialog, then importRows.
    void runImport();
    // The run itself, last row first, with the target's fields and duplicate
    // choice as they are.
    void importRows();

    // The ticked rows of the grid as a table (rows named by the grid's numbers).
    ImportTable tickedRows() const;

    // The field menu of a data column: "<不导入>", then the target's fields
    // that no other column uses, a separator before them and between tables.
    // Triggering an entry assigns it. The caller owns the menu.
    QMenu* fieldMenuFor(int dataColumn);
    // Assigns `field` ("" for none) to a data column.
    void assignColumn(int dataColumn, const QString& field);
    // Enter / double click on a data cell: edit it through InputText.
    void editCell(int row, int column);

    // Import entry of the list windows: the window with the source kind and
    // target, shown modally.
    static void Execute(QWidget* parent, ImportSourceKind kind, ImportTargetKind target);
    // "书刊信息导入工具", or "数据导入工具" without a target.
    static QString captionFor(const ImportTarget* target);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<ImportSource> makeSource(ImportSourceKind kind, ImportFileFormat format) const;
    QList<ImportFileFormat> formatsOf(ImportSourceKind kind) const;
    bool chooseFile(ImportSourceKind kind);
    bool chooseConnection();
    bool chooseTable(bool* useSql, QString* tableOrSql);
    bool readIntoGrid(ImportSourceKind kind, bool useSql, const QString& tableOrSql);
    void cellClicked(const QModelIndex& index);
    void headerClicked(int section);
    void applyColumnWidths();
    void fitStateColumn();
    void updateActions();
    void showStatus(const QString& text);

    std::unique_ptr<ImportSource> m_source;
    std::unique_ptr<ImportTarget> m_target;
    ImportSourceKind m_kind = ImportSourceKind::None;
    ImportSourceKind m_startKind = ImportSourceKind::None;
    ImportFileFormat m_lastFormat = ImportFileFormat::None;
    QString m_lastFile;
    QString m_lastConnection;
    QString m_querySql;
    bool m_sourceOpen = false;
    bool m_firstShow = true;
    ImportGridModel* m_model = nullptr;
    QString m_statusText;
};

} // namespace dedizo
