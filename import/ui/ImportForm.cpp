/*
 * The import window. The user picks a source kind, then a file or connection, then a table or
 * query. The rows read into an ImportTable are loaded in chunks into an ImportGridModel that the
 * grid shows. Clicking a column header assigns it a field of the target through a menu. Import
 * checks the target, then walks the ticked rows from the bottom up through an ImportRun, and drops
 * each row from the grid once its batch is committed. The last format, file, connection and query
 * are remembered between opens of the same kind, and BusyScope disables the window around each
 * slow step.
 */
#include "import/ui/ImportForm.h"

#include "catalogue/books/ui/DuplicateFieldsDialog.h"
#include "core/DatabaseError.h"
#include "core/ProgressService.h"
#include "core/Prompts.h"
#include "core/ui/DesktopTools.h"
#include "core/ui/ToolBarMnemonics.h"
#include "import/ImportRun.h"
#include "import/ImportSourceAccess.h"
#include "import/ImportSourceExcel.h"
#include "import/ImportSourceMarc.h"
#include "import/ImportSourceOther.h"
#include "import/ImportSourceText.h"
#include "import/ui/ImportFileDialog.h"
#include "import/ui/ImportGridModel.h"
#include "import/ui/ImportTableDialog.h"
#include "import/ui/RosterPanel.h"
#include "readers/records/ui/SyncSourceDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace dedizo {

namespace {

// Rows appended to the model per step. Progress is updated, and cancelling is checked, only
// between chunks.
constexpr int kLoadChunk = 2048;
// Base width of the state column, and the least width fitStateColumn gives it.
constexpr int kStateColumnWidth = 45;

// The import flag as a 13 × 13 check box centred in its cell.
class ImportFlagDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the cell background and selection with the text cleared and the style's own check
    // indicator removed, then draws a separate 13 × 13 box centred in the cell, ticked when
    // CheckStateRole holds Qt::Checked.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        item.text.clear();
        item.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        QStyleOptionButton box;
        box.rect = QRect(0, 0, 13, 13);
        box.rect.moveCenter(option.rect.center());
        box.state =
            QStyle::State_Enabled |
            (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, item.widget);
    }
};

// The row number, drawn rather than kept with the row.
class RowNumberDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The number comes from the row's position, so rows inserted or removed are renumbered with no
    // stored data to update.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = QString::number(index.row() + 1);
        option->features |= QStyleOptionViewItem::HasDisplay;
        option->displayAlignment = Qt::AlignCenter;
    }
};

// Window disabled with a wait cursor for the length of a scope; afterwards it
// works again and comes to the front (not while a dialog of its own is open).
class BusyScope
{
public:
    // Pass raise false when a dialog of this window is in front and must stay there.
    explicit BusyScope(QWidget* window, bool raise = true) : m_window(window), m_raise(raise)
    {
        m_window->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyScope()
    {
        QApplication::restoreOverrideCursor();
        m_window->setEnabled(true);
        if (m_raise) {
            m_window->raise();
            m_window->activateWindow();
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QWidget* m_window;
    bool m_raise;
};

} // namespace

ImportForm::ImportForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(captionFor(nullptr));
    // Actions are also added to the dialog itself so their shortcuts, such as Alt+F4 for exit,
    // work wherever the focus is within the window.
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(960, 600);

    MnuMain = new QMenuBar(this);
    MnuFile = MnuMain->addMenu(QStringLiteral("文件(&F)"));
    TBarMain = new QToolBar(this);
    TBarMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    enableToolBarMnemonics(TBarMain);
    auto make = [this](const QString& text) {
        auto* a = new QAction(text, this);
        addAction(a);
        return a;
    };
    OpenExcel = make(QStringLiteral("打开 Excel 文件"));
    OpenAccess = make(QStringLiteral("打开 Access 文件"));
    OpenMARC = make(QStringLiteral("打开 MARC 文件"));
    OpenOther = make(QStringLiteral("打开其它数据源"));
    ActionCloseSource = make(QStringLiteral("关闭数据源"));
    ActionImport = make(QStringLiteral("导入"));
    ActionRoster = make(QStringLiteral("按名册更新(&U)"));
    ActionRoster->setCheckable(true);
    ActionHelp = make(QStringLiteral("使用说明"));
    ActionExit = make(QStringLiteral("退出"));
    ActionExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    for (QAction* a : {OpenExcel, OpenAccess, OpenMARC, OpenOther})
        MnuFile->addAction(a);
    MnuFile->addSeparator();
    MnuFile->addAction(ActionCloseSource);
    MnuFile->addAction(ActionImport);
    MnuFile->addAction(ActionRoster);
    MnuFile->addSeparator();
    MnuFile->addAction(ActionHelp);
    MnuFile->addAction(ActionExit);
    for (QAction* a : {OpenExcel, OpenAccess, OpenMARC, OpenOther})
        TBarMain->addAction(a);
    TBarMain->addSeparator();
    TBarMain->addAction(ActionCloseSource);
    TBarMain->addAction(ActionImport);
    TBarMain->addAction(ActionRoster);
    TBarMain->addSeparator();
    TBarMain->addAction(ActionHelp);
    TBarMain->addAction(ActionExit);

    m_model = new ImportGridModel(this);
    DataGrid = new QTableView(this);
    DataGrid->setObjectName(QStringLiteral("DataGrid"));
    DataGrid->setModel(m_model);
    DataGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid->setWordWrap(false);
    DataGrid->verticalHeader()->hide();
    // A fixed row height of font height plus 6 spares the view from measuring each row of a large
    // sheet.
    DataGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DataGrid->verticalHeader()->setDefaultSectionSize(DataGrid->fontMetrics().height() + 6);
    DataGrid->horizontalHeader()->setSectionsClickable(true);
    DataGrid->horizontalHeader()->setHighlightSections(false);
    DataGrid->setItemDelegateForColumn(ImportGridModel::ColNumber, new RowNumberDelegate(DataGrid));
    DataGrid->setItemDelegateForColumn(ImportGridModel::ColImport, new ImportFlagDelegate(DataGrid));
    // Keys on the grid go through eventFilter first, for editing, inserting and deleting rows.
    DataGrid->installEventFilter(this);
    // The grid stays hidden until a source has been read into it.
    DataGrid->hide();

    LblStatus = new QLabel(this);
    auto* status = new QStatusBar(this);
    status->addWidget(LblStatus, 1);
    status->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MnuMain);
    layout->addWidget(TBarMain);
    layout->addWidget(DataGrid, 1);
    // The roster panel reads the ticked rows and the column fields through these callbacks
    // whenever it needs them, so it always sees the grid as it is at that moment.
    Roster =
        new RosterPanel([this] { return tickedRows(); }, [this] { return m_model->fieldOfColumns(); }, this);
    Roster->hide();
    layout->addWidget(Roster);
    layout->addStretch();
    layout->addWidget(status);

    connect(OpenExcel, &QAction::triggered, this, [this] { openSource(ImportSourceKind::Excel); });
    connect(OpenAccess, &QAction::triggered, this, [this] { openSource(ImportSourceKind::Access); });
    connect(OpenMARC, &QAction::triggered, this, [this] { openSource(ImportSourceKind::MARC); });
    connect(OpenOther, &QAction::triggered, this, [this] { openSource(ImportSourceKind::Other); });
    connect(ActionCloseSource, &QAction::triggered, this, &ImportForm::closeSource);
    connect(ActionImport, &QAction::triggered, this, &ImportForm::runImport);
    // The roster's verdict on each ticked row in the grid's state column, as an import run leaves it.
    connect(Roster, &RosterPanel::outcomeShown, this, [this](const RosterOutcome& outcome) {
        // Each outcome line's source is a position among the ticked rows, in grid order, which is
        // how tickedRows builds its table. Rebuilding that list maps it back to a grid row; for
        // example, with rows 0, 3 and 7 ticked, source 1 is grid row 3.
        QList<int> ticked;
        for (int r = 0; r < m_model->dataRowCount(); ++r)
            if (m_model->row(r).import)
                ticked << r;
        for (const RosterLine& line : outcome.lines) {
            if (line.source < 0 || line.source >= ticked.size())
                continue;
            // A refused line becomes Error with its messages. Otherwise it becomes Success when
            // the roster was applied, and Normal when it was only checked.
            const bool refused = line.kind == RosterLine::Error;
            const ImportRecordState state = refused           ? ImportRecordState::Error
                                            : outcome.applied ? ImportRecordState::Success
                                                              : ImportRecordState::Normal;
            m_model->setState(ticked.at(line.source), state,
                              refused ? line.messages.join(QLatin1Char('\n')) : QString());
        }
    });
    connect(ActionRoster, &QAction::toggled, this, [this](bool on) {
        Roster->setVisible(on);
        if (on)
            Roster->CboKey->setFocus();
    });
    connect(ActionHelp, &QAction::triggered, this, [] { ShowHelp(QStringLiteral("import")); });
    connect(ActionExit, &QAction::triggered, this, &QDialog::reject);
    connect(DataGrid, &QTableView::clicked, this, &ImportForm::cellClicked);
    connect(DataGrid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { editCell(index.row(), index.column()); });
    connect(DataGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &ImportForm::headerClicked);
    updateActions();
}

ImportForm::~ImportForm() = default;

QString ImportForm::captionFor(const ImportTarget* target)
{
    return target ? target->GetName() + QStringLiteral("导入工具") : QStringLiteral("数据导入工具");
}

void ImportForm::setTarget(std::unique_ptr<ImportTarget> target)
{
    // Field names belong to a target, so a new target clears every column's assignment.
    m_target = std::move(target);
    setWindowTitle(captionFor(m_target.get()));
    for (int c = 0; c < m_model->dataColumnCount(); ++c)
        m_model->setColumnField(c, QString(), QString());
    updateActions();
}

void ImportForm::updateActions()
{
    // MARC records become books: offered for the books target (and without one).
    OpenMARC->setVisible(!m_target || m_target->kind() == ImportTargetKind::Books);
    // Roster updates apply only to a readers target; with no target the action is hidden.
    ActionRoster->setVisible(m_target && m_target->kind() == ImportTargetKind::Readers);
    ActionCloseSource->setEnabled(m_sourceOpen);
}

void ImportForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The start kind opens only on the first show. It is queued so that the window is on screen
    // before the file dialog appears over it.
    if (m_firstShow) {
        m_firstShow = false;
        if (m_startKind != ImportSourceKind::None) {
            const ImportSourceKind kind = m_startKind;
            QMetaObject::invokeMethod(
                this, [this, kind] { openSource(kind); }, Qt::QueuedConnection);
        }
    }
}

QList<ImportFileFormat> ImportForm::formatsOf(ImportSourceKind kind) const
{
    switch (kind) {
    case ImportSourceKind::Excel:
        return {ImportFileFormat::Excel2003, ImportFileFormat::Excel2007, ImportFileFormat::Text};
    case ImportSourceKind::Access:
        return {ImportFileFormat::Access2003, ImportFileFormat::Access2007};
    case ImportSourceKind::MARC:
        return {ImportFileFormat::CNMARC};
    // Other sources are chosen by connection description, not by file, so they have no file
    // formats.
    case ImportSourceKind::Other:
    case ImportSourceKind::None:
        break;
    }
    return {};
}

std::unique_ptr<ImportSource> ImportForm::makeSource(ImportSourceKind kind, ImportFileFormat format) const
{
    switch (kind) {
    case ImportSourceKind::Excel:
        // A text file chosen under the Excel kind is read by the text source.
        if (format == ImportFileFormat::Text)
            return std::make_unique<ImportSourceText>();
        return std::make_unique<ImportSourceExcel>();
    case ImportSourceKind::Access:
        return std::make_unique<ImportSourceAccess>();
    case ImportSourceKind::MARC:
        return std::make_unique<ImportSourceMarc>();
    case ImportSourceKind::Other:
        return std::make_unique<ImportSourceOther>();
    case ImportSourceKind::None:
        break;
    }
    return nullptr;
}

bool ImportForm::openSource(ImportSourceKind kind)
{
    if (kind == ImportSourceKind::None)
        return false;
    // Choosing the same kind again keeps the open source and its last choices until a new one
    // succeeds.
    if (m_kind != kind) {
        // A source of another kind starts afresh; the same kind keeps its last file.
        closeSource();
        m_kind = kind;
        m_lastFormat = ImportFileFormat::None;
        m_lastFile.clear();
        m_querySql.clear();
    }
    const bool chosen = kind == ImportSourceKind::Other ? chooseConnection() : chooseFile(kind);
    if (!chosen)
        return false;
    bool useSql = false;
    QString tableOrSql;
    if (kind == ImportSourceKind::MARC) {
        // A MARC file is read as its first table without asking; value(0) gives an empty name when
        // there is none.
        tableOrSql = m_source->TableNames().value(0);
    } else if (!chooseTable(&useSql, &tableOrSql)) {
        return false;
    }
    return readIntoGrid(kind, useSql, tableOrSql);
}

bool ImportForm::chooseFile(ImportSourceKind kind)
{
    ImportFileDialog dialog(
        formatsOf(kind), m_lastFormat, m_lastFile,
        [this, kind](ImportFileFormat format, const QString& fileName) -> QString {
            // The candidate source replaces m_source only once it opens, so a failed attempt
            // leaves the current source and last choices untouched; its error text goes back to
            // the file dialog, which shows it and stays open.
            std::unique_ptr<ImportSource> source = makeSource(kind, format);
            bool ok = false;
            {
                BusyScope busy(this, false); // the file dialog stays in front
                ok = source->Open(fileName);
            }
            if (!ok)
                return source->errorText();
            m_source = std::move(source);
            m_lastFormat = format;
            m_lastFile = fileName;
            return {};
        },
        this);
    return dialog.exec() == QDialog::Accepted;
}

bool ImportForm::chooseConnection()
{
    QString description = m_lastConnection;
    if (!SyncSourceDialog::Execute(description, this) || description.trimmed().isEmpty())
        return false;
    auto source = makeSource(ImportSourceKind::Other, ImportFileFormat::Other);
    bool ok = false;
    {
        BusyScope busy(this);
        ok = source->Open(description);
    }
    // The description is kept even when opening fails, so the next attempt starts from what the
    // user typed.
    m_lastConnection = description;
    if (!ok) {
        ShowError(source->errorText());
        return false;
    }
    m_source = std::move(source);
    return true;
}

bool ImportForm::chooseTable(bool* useSql, QString* tableOrSql)
{
    ImportTableDialog dialog(m_source->TableNames(), m_querySql, m_source->canReadQuery(), this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *useSql = dialog.usesSql();
    if (*useSql) {
        *tableOrSql = dialog.sqlText();
        m_querySql = *tableOrSql;
    } else {
        *tableOrSql = dialog.tableName();
        // The query field of the next table dialog is prefilled with a select of the chosen table.
        // Excel sheet names are bracketed: "Sheet1" gives "SELECT * FROM [Sheet1]".
        m_querySql = QStringLiteral("SELECT * FROM ") +
                     (m_kind == ImportSourceKind::Excel ? QLatin1Char('[') + *tableOrSql + QLatin1Char(']')
                                                        : *tableOrSql);
    }
    return true;
}

bool ImportForm::loadSource(ImportSourceKind kind, const QString& location, const QString& table)
{
    closeSource();
    m_kind = kind;
    // Opens a source directly, without any dialog. For a file, the format is taken from the
    // location, and an empty table name means the first table.
    const ImportFileFormat format =
        kind == ImportSourceKind::Other ? ImportFileFormat::Other : ImportFileFormatOf(location);
    m_source = makeSource(kind, format);
    if (!m_source)
        return false;
    if (!m_source->Open(location)) {
        ShowError(m_source->errorText());
        m_source.reset();
        return false;
    }
    if (kind == ImportSourceKind::Other)
        m_lastConnection = location;
    else {
        m_lastFormat = format;
        m_lastFile = location;
    }
    return readIntoGrid(kind, false, table.isEmpty() ? m_source->TableNames().value(0) : table);
}

bool ImportForm::readIntoGrid(ImportSourceKind kind, bool useSql, const QString& tableOrSql)
{
    ImportTable table;
    bool read = false;
    {
        // The first busy scope ends before an error is shown, so the message box stands over a
        // window that works again.
        BusyScope busy(this);
        read = useSql ? m_source->ReadQuery(tableOrSql, &table) : m_source->ReadTable(tableOrSql, &table);
    }
    if (!read) {
        ShowError(m_source->errorText()); // over a window that works again
        return false;
    }
    {
        BusyScope busy(this);
        m_sourceOpen = true;
        DataGrid->hide();
        // The font the cells are drawn with, and the margins the style keeps
        // around their text. Widths add up cached character advances: shaping
        // every cell of a large sheet would cost more than reading it.
        const QFontMetrics metrics = DataGrid->fontMetrics();
        const int margins =
            2 * (DataGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DataGrid) + 1);
        // Cached advance per UTF-16 code unit, 65536 entries, with -1 meaning not yet measured. It
        // is shared, so every copy of the measure lambda fills one cache.
        auto advances = std::make_shared<std::vector<qint16>>(0x10000, qint16(-1));
        m_model->setTextMeasure([metrics, margins, advances](const QString& text) {
            int width = margins;
            for (const QChar ch : text) {
                // A surrogate pair has no single-unit advance, so that string is measured whole
                // instead.
                if (ch.isSurrogate())
                    return metrics.horizontalAdvance(text) + margins;
                qint16& a = (*advances)[ch.unicode()];
                if (a < 0)
                    a = qint16(metrics.horizontalAdvance(ch));
                // For example, "ab" measures as margins + advance('a') + advance('b'), each
                // advance measured once and then read from the cache.
                width += a;
            }
            return width;
        });
        // Excel and text sheets are named by column letters; real names are shown.
        m_model->resetColumns(table.columns, kind != ImportSourceKind::Excel);
        ProgressService& progress = progressService();
        progress.setTitle(QStringLiteral("正在读取数据..."));
        progress.setMax(int(table.rows.size()));
        progress.Start();
        m_model->beginLoading();
        // A cancel is only acted on while rows remain, so the chunk just loaded is always kept;
        // cancelling leaves the grid with the rows loaded so far.
        for (qsizetype at = 0; at < table.rows.size(); at += kLoadChunk) {
            const qsizetype end = qMin(table.rows.size(), at + kLoadChunk);
            m_model->appendSourceRows(table.rows, at, end, table.cellFaults);
            progress.setPosition(int(end));
            if (end < table.rows.size() && progress.IsStoped())
                break;
        }
        // The source rows are in the model now, and clearing them frees that copy before the grid
        // is laid out.
        table.rows.clear();
        m_model->endLoading(kind == ImportSourceKind::Excel);
        if (progress.isShown())
            progress.setPosition(progress.Max());
        if (kind == ImportSourceKind::MARC && m_target) {
            // MARC columns carry the target's own field names.
            for (int c = 0; c < m_model->dataColumnCount(); ++c)
                if (m_target->allFieldNames().contains(m_model->sourceNames()[c]))
                    assignColumn(c, m_model->sourceNames()[c]);
        }
        applyColumnWidths();
        DataGrid->show();
        // The cursor starts on the first data column of the first row, past the fixed columns.
        DataGrid->setCurrentIndex(m_model->index(0, ImportGridModel::FixedColumns));
        DataGrid->setFocus();
    }
    updateActions();
    // A grid that holds no data counts as zero records, whatever its row count.
    const int rows = m_model->hasNoData() ? 0 : m_model->dataRowCount();
    showStatus(QStringLiteral("共读取数据记录：%1 条。").arg(rows));
    ShowInfo(m_statusText);
    return true;
}

void ImportForm::applyColumnWidths()
{
    DataGrid->setColumnWidth(ImportGridModel::ColNumber, 35);
    DataGrid->setColumnWidth(ImportGridModel::ColState, kStateColumnWidth);
    DataGrid->setColumnWidth(ImportGridModel::ColImport, 52);
    const QList<int> widths = m_model->columnWidths();
    // Data columns are at least as wide as the "not imported" header text plus 12 pixels of
    // padding.
    const int least = DataGrid->fontMetrics().horizontalAdvance(ImportGridModel::notImportedText()) + 12;
    for (int c = 0; c < widths.size(); ++c)
        DataGrid->setColumnWidth(ImportGridModel::FixedColumns + c, qMax(least, widths[c]));
}

void ImportForm::fitStateColumn()
{
    // Wide enough for the longest message line left (up to half the window),
    // so "著者不能为空。" is read whole; the tip holds it too.
    const QFontMetrics metrics = DataGrid->fontMetrics();
    // The column may grow up to half the window's width; for example, an 800-pixel window allows
    // 400 pixels. The scan stops once that width is reached.
    const int most = qMax(kStateColumnWidth, width() / 2);
    int wanted = kStateColumnWidth;
    for (int r = 0; r < m_model->dataRowCount() && wanted < most; ++r)
        wanted = qMax(wanted, metrics.horizontalAdvance(m_model->stateLine(r)) + 12);
    DataGrid->setColumnWidth(ImportGridModel::ColState, qMin(wanted, most));
}

void ImportForm::closeSource()
{
    // The grid is hidden before the model is cleared, and the source is released last.
    DataGrid->hide();
    m_model->clear();
    m_sourceOpen = false;
    m_source.reset();
    showStatus(QString());
    updateActions();
}

void ImportForm::showStatus(const QString& text)
{
    // The full text, line breaks included, is kept for the message box; the status label shows it
    // on one line, with each CRLF turned into two spaces.
    m_statusText = text;
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    LblStatus->setText(line.trimmed());
}

QMenu* ImportForm::fieldMenuFor(int dataColumn)
{
    auto* menu = new QMenu(this);
    // The first entry clears the column's assignment, and it is the only entry when there is no
    // target.
    QAction* none = menu->addAction(ImportGridModel::notImportedText());
    connect(none, &QAction::triggered, this, [this, dataColumn] { assignColumn(dataColumn, QString()); });
    if (!m_target)
        return menu;
    const QStringList used = m_model->fieldOfColumns();
    QString lastTable;
    bool first = true;
    for (const ImportField& field : m_target->allFields()) {
        // Fields that some column already holds are left out of the menu.
        if (used.contains(field.name))
            continue;
        // A separator opens each run of fields from the same table, the first run included.
        if (first || field.table != lastTable)
            menu->addSeparator();
        first = false;
        lastTable = field.table;
        QAction* a = menu->addAction(field.label);
        a->setData(field.name);
        connect(a, &QAction::triggered, this,
                [this, dataColumn, name = field.name] { assignColumn(dataColumn, name); });
    }
    // The caller owns the returned menu.
    return menu;
}

void ImportForm::assignColumn(int dataColumn, const QString& field)
{
    const QString label = m_target && !field.isEmpty() ? m_target->fieldLabel(field) : QString();
    m_model->setColumnField(dataColumn, field, label);
    // Widen the column so its field's bold name shows (within the usual limit).
    QFont bold = DataGrid->horizontalHeader()->font();
    bold.setBold(true);
    const int section = ImportGridModel::FixedColumns + dataColumn;
    // A column is only ever widened for its label, and never past 200 pixels.
    const int wanted = qMin(200, QFontMetrics(bold).horizontalAdvance(label) + 12);
    if (DataGrid->columnWidth(section) < wanted)
        DataGrid->setColumnWidth(section, wanted);
}

void ImportForm::headerClicked(int section)
{
    const int dataColumn = section - ImportGridModel::FixedColumns;
    // Clicks on the fixed columns (number, state, import) open no menu.
    if (dataColumn < 0 || dataColumn >= m_model->dataColumnCount())
        return;
    std::unique_ptr<QMenu> menu(fieldMenuFor(dataColumn));
    QHeaderView* header = DataGrid->horizontalHeader();
    // The menu opens just below the left edge of the clicked section.
    const QPoint at(header->sectionViewportPosition(section), header->height());
    menu->exec(header->mapToGlobal(at));
}

void ImportForm::cellClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    if (index.column() == ImportGridModel::ColImport) {
        m_model->toggleImport(row);
    } else if (index.column() == ImportGridModel::ColState) {
        const auto& r = m_model->row(row);
        // The state cell shows its message only for duplicate and refused rows.
        if (r.state == ImportRecordState::Duplicate || r.state == ImportRecordState::Error)
            ShowInfo(index.data().toString());
    }
}

void ImportForm::editCell(int row, int column)
{
    const int dataColumn = column - ImportGridModel::FixedColumns;
    if (row < 0 || row >= m_model->dataRowCount() || dataColumn < 0 ||
        dataColumn >= m_model->dataColumnCount())
        return;
    QString text = m_model->cellText(row, dataColumn);
    if (InputText(QStringLiteral("编辑"), QStringLiteral("请输入单元格的新值："), text))
        m_model->setCellText(row, dataColumn, text);
}

bool ImportForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != DataGrid || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Key combinations with Ctrl or Alt go to the view and window unchanged.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QModelIndex current = DataGrid->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const int column = current.isValid() ? current.column() : ImportGridModel::FixedColumns;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        editCell(row, column);
        return true;
    case Qt::Key_Down:
        // Pressing Down on a last row that holds data appends an empty row. Returning false lets
        // the view move into it, so the grid grows only one empty row at a time.
        if (row == m_model->dataRowCount() - 1 && !m_model->rowIsEmpty(row))
            m_model->appendEmptyRow();
        return false; // the view moves down
    case Qt::Key_Insert:
        // The new empty row goes above the current one, and an empty current row gets no second
        // one.
        if (row >= 0 && !m_model->rowIsEmpty(row)) {
            m_model->insertEmptyRow(row);
            DataGrid->setCurrentIndex(m_model->index(row, column));
        }
        return true;
    case Qt::Key_Menu: // the field menu of the current column, from the keyboard
        // column is a view column, so headerClicked ignores the fixed columns here as well.
        headerClicked(column);
        return true;
    case Qt::Key_Delete:
        if (row >= 0 && Confirm(QStringLiteral("即将删除当前行，确定吗？"))) {
            m_model->removeDataRow(row);
            // The cursor stays at the same position, or on the new last row; when the grid is left
            // empty the index is invalid and nothing is current.
            DataGrid->setCurrentIndex(m_model->index(qMin(row, m_model->dataRowCount() - 1), column));
        }
        return true;
    default:
        return false;
    }
}

void ImportForm::runImport()
{
    if (!m_sourceOpen || m_model->hasNoData()) {
        ShowInfo(QStringLiteral("当前无数据，导入前请先打开一个数据源。"));
        return;
    }
    const QStringList fieldOfColumns = m_model->fieldOfColumns();
    if (!m_target) {
        ShowInfo(QStringLiteral("请指定要导入的列。"));
        return;
    }
    QStringList assigned;
    for (const QString& f : fieldOfColumns)
        if (!f.isEmpty())
            assigned << f;
    m_target->setImportFields(assigned);
    // A non-empty text from Prepare explains why the target refuses the import, and the import
    // stops there.
    const QString refusal = m_target->Prepare();
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    // Rows are imported only when the duplicate-check dialog is accepted; it edits the target's
    // duplicate check fields in place.
    if (DuplicateFieldsDialog::Execute(&m_target->mainDataset(), m_target->duplicateCandidateFields(),
                                       m_target->duplicateCheckFieldsRef(), this))
        importRows();
}

void ImportForm::importRows()
{
    const QStringList fieldOfColumns = m_model->fieldOfColumns();
    if (!m_target || m_model->hasNoData())
        return;
    QStringList assigned;
    for (const QString& f : fieldOfColumns)
        if (!f.isEmpty())
            assigned << f;
    m_target->setImportFields(assigned);
    // Tallies indexed by int(state); each imported or refused row adds one to its state's count.
    int counts[4] = {0, 0, 0, 0};
    {
        BusyScope busy(this);
        ProgressService& progress = progressService();
        progress.setTitle(QStringLiteral("正在导入数据..."));
        progress.setMax(m_model->dataRowCount());
        progress.Start();
        // Successful rows leave the grid once their batch is committed; below
        // the current row nothing moves, so the rows still to come keep their places.
        QList<int> written;
        auto dropWritten = [this, &written] {
            // Rows are visited from the bottom up, so written holds descending indices. Removing
            // them in that order leaves every remaining index in the list valid.
            for (int r : std::as_const(written)) // descending
                m_model->removeDataRow(r);
            written.clear();
        };
        ImportRun run(*m_target);
        // Each committed batch takes its successful rows out of the grid. They all lie at or below
        // the current row, so the rows still to visit do not move.
        run.setCommitObserver([&dropWritten](int) { dropWritten(); });
        try {
            run.begin();
            const int column = qMax(int(ImportGridModel::FixedColumns), DataGrid->currentIndex().column());
            for (int r = m_model->dataRowCount() - 1; r >= 0; --r) {
                DataGrid->setCurrentIndex(m_model->index(r, column));
                if (progress.IsStoped())
                    break;
                if (m_model->row(r).import) {
                    // A row with cell faults in assigned columns is refused with those faults and
                    // never reaches the database.
                    const QStringList faults = ImportRowFaults(m_model->row(r).faults, fieldOfColumns);
                    const ImportRecordState state =
                        faults.isEmpty()
                            ? run.importRow(MakeImportPairs(m_model->row(r).values, fieldOfColumns))
                            : run.refuseRow(faults);
                    const QString messages = state == ImportRecordState::Success
                                                 ? QString()
                                                 : m_target->lastImportMsgs().join(QLatin1Char('\n'));
                    m_model->setState(r, state, messages);
                    ++counts[int(state)];
                    if (state == ImportRecordState::Success)
                        written.append(r);
                }
                progress.StepIt();
            }
            run.finish();
            dropWritten();
        } catch (const std::exception& e) {
            const auto* database = dynamic_cast<const DatabaseError*>(&e);
            const QString message = database ? database->message() : QString::fromLocal8Bit(e.what());
            // The rows of the batch that was not committed are not in the database.
            for (int r : std::as_const(written)) {
                m_model->setState(r, ImportRecordState::Error, message);
                --counts[int(ImportRecordState::Success)];
                ++counts[int(ImportRecordState::Error)];
            }
            written.clear();
            if (progress.isShown())
                progress.setPosition(progress.Max());
            ShowError(message);
        }
        if (progress.isShown())
            progress.setPosition(progress.Max());
    }
    fitStateColumn();
    QString text = QStringLiteral("导入完成，以下为导入结果统计：\r\n");
    for (ImportRecordState s :
         {ImportRecordState::Success, ImportRecordState::Duplicate, ImportRecordState::Error})
        text += ImportRecordStateText(s) + QStringLiteral("：") + QString::number(counts[int(s)]) +
                QStringLiteral("\r\n");
    showStatus(text);
    QString shown = text;
    // Only the first CRLF is doubled, so the message box shows a blank line under the heading
    // while the status line keeps the plain text.
    shown.replace(shown.indexOf(QStringLiteral("\r\n")), 2, QStringLiteral("\r\n\r\n"));
    ShowInfo(shown);
}

ImportTable ImportForm::tickedRows() const
{
    ImportTable table;
    table.columns = m_model->sourceNames();
    for (int r = 0; r < m_model->dataRowCount(); ++r) {
        const ImportGridModel::Row& row = m_model->row(r);
        if (!row.import)
            continue;
        // cellFaults is keyed by the row's position in this table, not by its grid row.
        if (!row.faults.isEmpty())
            table.cellFaults.insert(int(table.rows.size()), row.faults);
        table.rows << row.values;
        // rowNumbers are 1-based grid positions, matching the numbers the grid shows.
        table.rowNumbers << r + 1;
    }
    return table;
}

void ImportForm::Execute(QWidget* parent, ImportSourceKind kind, ImportTargetKind target)
{
    ImportForm form(parent);
    form.setTarget(ImportTarget::Create(target));
    form.setSourceKind(kind);
    // Runs modally and returns when the window closes.
    form.exec();
}

} // namespace dedizo
