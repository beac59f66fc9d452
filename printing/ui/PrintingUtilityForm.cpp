/*
 * The dialog builds a fixed-width left column (data-source radio buttons, three custom input
 * panels of which at most one is visible, the template list, the start position and the action
 * buttons) beside a LabelPreview. Control flows from setup to dataSourceChanged, which shows the
 * matching panel and rebuilds the template list, then to templateChanged, which enables design and
 * restore, then to preview, which loads the template file, gathers records from the grid, the text
 * or a series, and hands them to the preview. Edits restart a 250 ms single-shot timer that calls
 * preview. print and exportPdf first go through renderedRun, which re-runs a stale or pending
 * preview, then render m_template and m_records. m_initialising suppresses signal-driven reloads
 * while the code itself repopulates controls.
 */
#include "printing/ui/PrintingUtilityForm.h"

#include "core/AppPaths.h"
#include "core/Dataset.h"
#include "core/IniFile.h"
#include "core/Prompts.h"
#include "core/SharedData.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FatherForm.h"
#include "import/ImportSourceText.h"
#include "printing/ui/LabelPreview.h"
#include "printing/ui/TemplateDesigner.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSize>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace dedizo::printing {

namespace {

// The runner lives in a function-local static, so setPrintDialogRunner replaces it for every form.
// The default one enables page ranges and returns true only when the dialog is accepted.
PrintingUtilityForm::PrintDialogRunner& printDialogRunner()
{
    static PrintingUtilityForm::PrintDialogRunner runner = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        return dialog.exec() == QDialog::Accepted;
    };
    return runner;
}

const QString kRestoreQuestion = QStringLiteral("该操作将丢弃对该模板所做的所有更改。是否恢复默认模板设计？");

// With digitsOnly set, the validator accepts only digits (an empty field included). Prefix, suffix
// and step fields get no validator here.
QLineEdit* seriesEdit(QWidget* parent, const QString& text = QString(), bool digitsOnly = false)
{
    auto* e = new QLineEdit(text, parent);
    if (digitsOnly)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    return e;
}

// The window holds a run's labels for its preview and the printer; a longer
// series goes to a PDF page by page from the command line.
constexpr int kMaxWindowSeriesCount = 100000;

// The spin allows up to kMaxSeriesCount. prepareData separately refuses counts above
// kMaxWindowSeriesCount.
QSpinBox* countSpin(QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setRange(1, int(kMaxSeriesCount));
    s->setValue(1);
    return s;
}

} // namespace

// This affects all forms from now on, because it replaces the shared static runner.
void PrintingUtilityForm::setPrintDialogRunner(PrintDialogRunner runner)
{
    printDialogRunner() = std::move(runner);
}

PrintingUtilityForm::PrintingUtilityForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPrintingUtilityForm"));
    resize(1100, 720);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto* left = new QWidget(this);
    left->setFixedWidth(340);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    RGDataSource = new QGroupBox(QStringLiteral("数据来源"), left);
    auto* sourceLayout = new QVBoxLayout(RGDataSource);
    m_sourceGroup = new QButtonGroup(this);
    // The button id equals the PrintingDataSource value i, so checkedId maps straight back to the
    // enum, and RBDataSource is indexed the same way.
    for (int i = 0; i < 5; ++i) {
        auto* rb = new QRadioButton(dataSourceCaption(PrintingDataSource(i)), RGDataSource);
        sourceLayout->addWidget(rb);
        m_sourceGroup->addButton(rb, i);
        RBDataSource << rb;
    }
    leftLayout->addWidget(RGDataSource);

    PanelBarCode = new QGroupBox(QStringLiteral("自定义条码"), left);
    {
        auto* f = new QFormLayout(PanelBarCode);
        EditPrefix = seriesEdit(PanelBarCode);
        EditStart = seriesEdit(PanelBarCode, QStringLiteral("1"), true);
        EditStep = seriesEdit(PanelBarCode, QStringLiteral("1"));
        EditSuffix = seriesEdit(PanelBarCode);
        SpinCount = countSpin(PanelBarCode);
        f->addRow(QStringLiteral("前缀:"), EditPrefix);
        f->addRow(QStringLiteral("起始:"), EditStart);
        f->addRow(QStringLiteral("步进:"), EditStep);
        f->addRow(QStringLiteral("后缀:"), EditSuffix);
        f->addRow(QStringLiteral("数量:"), SpinCount);
    }
    PanelBookLabel = new QGroupBox(QStringLiteral("自定义书标"), left);
    {
        auto* g = new QGridLayout(PanelBookLabel);
        const QStringList heads{QStringLiteral("前缀"), QStringLiteral("起始"), QStringLiteral("步进"),
                                QStringLiteral("后缀")};
        for (int c = 0; c < heads.size(); ++c)
            g->addWidget(new QLabel(heads[c], PanelBookLabel), 0, c + 1);
        EditPrefix1 = seriesEdit(PanelBookLabel);
        EditStart1 = seriesEdit(PanelBookLabel, QStringLiteral("1"), true);
        EditStep1 = seriesEdit(PanelBookLabel, QStringLiteral("1"));
        EditSuffix1 = seriesEdit(PanelBookLabel);
        EditPrefix2 = seriesEdit(PanelBookLabel);
        EditStart2 = seriesEdit(PanelBookLabel, QStringLiteral("1"), true);
        EditStep2 = seriesEdit(PanelBookLabel, QStringLiteral("1"));
        EditSuffix2 = seriesEdit(PanelBookLabel);
        g->addWidget(new QLabel(QStringLiteral("行一:"), PanelBookLabel), 1, 0);
        g->addWidget(new QLabel(QStringLiteral("行二:"), PanelBookLabel), 2, 0);
        // Column 0 holds the row captions; columns 1–4 follow the header order prefix, start,
        // step, suffix.
        const QList<QLineEdit*> row1{EditPrefix1, EditStart1, EditStep1, EditSuffix1};
        const QList<QLineEdit*> row2{EditPrefix2, EditStart2, EditStep2, EditSuffix2};
        for (int c = 0; c < 4; ++c) {
            g->addWidget(row1[c], 1, c + 1);
            g->addWidget(row2[c], 2, c + 1);
        }
        SpinLabelCount = countSpin(PanelBookLabel);
        g->addWidget(new QLabel(QStringLiteral("数量:"), PanelBookLabel), 3, 0);
        g->addWidget(SpinLabelCount, 3, 1, 1, 2);
    }
    PanelText = new QGroupBox(QStringLiteral("文本内容"), left);
    {
        auto* v = new QVBoxLayout(PanelText);
        MemoText = new QPlainTextEdit(PanelText);
        MemoText->setLineWrapMode(QPlainTextEdit::NoWrap);
        MemoText->setTabChangesFocus(true);
        v->addWidget(MemoText, 1);
        auto* h = new QHBoxLayout;
        LblLineCount = new QLabel(PanelText);
        BtnLoadText = new QPushButton(QStringLiteral("载入文件(&L)..."), PanelText);
        BtnLoadText->setAutoDefault(false);
        h->addWidget(LblLineCount, 1);
        h->addWidget(BtnLoadText);
        v->addLayout(h);
    }
    // Only the text panel gets stretch, so the text box takes the spare height. All panels start
    // hidden until dataSourceChanged shows one.
    FCustomDataSourcePanels = {PanelBarCode, PanelBookLabel, PanelText};
    for (QWidget* p : std::as_const(FCustomDataSourcePanels)) {
        leftLayout->addWidget(p, p == PanelText ? 1 : 0);
        p->hide();
    }

    auto* templates = new QGroupBox(QStringLiteral("打印模板"), left);
    auto* tl = new QVBoxLayout(templates);
    ListTemplates = new QListWidget(templates);
    ListTemplates->setMaximumHeight(90);
    tl->addWidget(ListTemplates);
    auto* startRow = new QHBoxLayout;
    auto* startLabel = new QLabel(QStringLiteral("从第几个标签开始(&S):"), templates);
    SpinStartPosition = new QSpinBox(templates);
    // The range stays 1..1 until preview sets the maximum to the labels per page of the loaded
    // template.
    SpinStartPosition->setRange(1, 1);
    startLabel->setBuddy(SpinStartPosition);
    startRow->addWidget(startLabel);
    startRow->addWidget(SpinStartPosition);
    startRow->addStretch(1);
    tl->addLayout(startRow);
    leftLayout->addWidget(templates);

    LblInputError = new QLabel(left);
    LblInputError->setWordWrap(true);
    LblInputError->setStyleSheet(QStringLiteral("QLabel { color: #b00020; }"));
    LblInputError->hide();
    leftLayout->addWidget(LblInputError);

    auto* buttons = new QGridLayout;
    BtnPreview = new QPushButton(QStringLiteral("预览(&P)"), left);
    BtnPrint = new QPushButton(QStringLiteral("打印(&R)"), left);
    BtnExportPdf = new QPushButton(QStringLiteral("导出PDF(&F)..."), left);
    BtnDesign = new QPushButton(QStringLiteral("模板设计(&D)"), left);
    BtnRestore = new QPushButton(QStringLiteral("恢复默认(&E)"), left);
    BtnClose = new QPushButton(QStringLiteral("关闭(&C)"), left);
    const QList<QPushButton*> all{BtnPreview, BtnPrint, BtnExportPdf, BtnDesign, BtnRestore, BtnClose};
    for (int i = 0; i < all.size(); ++i) {
        all[i]->setAutoDefault(false);
        // The six buttons fill two columns: row i/2, column i%2. For example, BtnDesign (i=3)
        // lands at row 1, column 1.
        buttons->addWidget(all[i], i / 2, i % 2);
    }
    leftLayout->addLayout(buttons);
    leftLayout->addStretch(0);

    Preview = new LabelPreview(this);
    auto* main = new QHBoxLayout(this);
    main->addWidget(left);
    main->addWidget(Preview, 1);

    // This debounces the preview: each edit restarts the timer, so preview runs once, 250 ms after
    // the last change.
    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(250);
    connect(m_previewTimer, &QTimer::timeout, this, &PrintingUtilityForm::preview);

    // idToggled fires for both the button losing and the one gaining the check. Only the newly
    // checked one acts, and not during setup.
    connect(m_sourceGroup, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on && !m_initialising)
            dataSourceChanged();
    });
    connect(ListTemplates, &QListWidget::currentRowChanged, this, [this] {
        if (!m_initialising)
            templateChanged();
    });
    for (QLineEdit* e : {EditPrefix, EditStart, EditStep, EditSuffix, EditPrefix1, EditStart1, EditStep1,
                         EditSuffix1, EditPrefix2, EditStart2, EditStep2, EditSuffix2})
        connect(e, &QLineEdit::textChanged, this, &PrintingUtilityForm::schedulePreview);
    for (QSpinBox* s : {SpinCount, SpinLabelCount, SpinStartPosition})
        connect(s, &QSpinBox::valueChanged, this, &PrintingUtilityForm::schedulePreview);
    connect(MemoText, &QPlainTextEdit::textChanged, this, [this] {
        updateLineCount();
        schedulePreview();
    });
    connect(BtnLoadText, &QPushButton::clicked, this, &PrintingUtilityForm::loadText);
    connect(BtnPreview, &QPushButton::clicked, this, &PrintingUtilityForm::preview);
    connect(BtnPrint, &QPushButton::clicked, this, [this] { print(); });
    connect(BtnExportPdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    connect(BtnDesign, &QPushButton::clicked, this, &PrintingUtilityForm::design);
    connect(BtnRestore, &QPushButton::clicked, this, &PrintingUtilityForm::restoreDefaultTemplate);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Paint errors from the preview, such as a value a barcode cannot encode, appear in the error
    // label below the template list.
    connect(Preview, &LabelPreview::renderFailed, this, [this](const QString& error) {
        LblInputError->setText(error);
        LblInputError->show();
    });

    // The mouse wheel anywhere in the window scrolls the preview (the text
    // box keeps its own, for long lists).
    for (QWidget* w : findChildren<QWidget*>())
        if (!Preview->isAncestorOf(w) && w != Preview && w != MemoText->viewport())
            w->installEventFilter(this);
    // The dialog is filtered as well, so the wheel over empty margins also scrolls the preview.
    installEventFilter(this);

    // This fills the line-count label before the text box has ever changed.
    updateLineCount();
    // A default setup makes the form usable on its own. ShowPrintingUtility calls setup again with
    // the real arguments.
    setup(PrintingUtility::BookBarCode, nullptr, PrintingDataSource::CurrentQuery);
}

PrintingUtilityForm::~PrintingUtilityForm() = default;

bool PrintingUtilityForm::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel event goes to the preview's scroll bar and is consumed. As a result, spin boxes
    // and lists under the mouse do not change value on wheel.
    if (event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(Preview->verticalScrollBar(), event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

PrintingDataSource PrintingUtilityForm::defaultSourceFor(PrintingUtility utility, FatherForm* gridView)
{
    // With no grid view or no grid, the selected count is 0.
    const int selected = gridView && gridView->grid() ? int(gridView->grid()->selectedRows().size()) : 0;
    return defaultDataSource(utility, selected);
}

int PrintingUtilityForm::ShowPrintingUtility(PrintingUtility utility, FatherForm* gridView,
                                             PrintingDataSource defaultDataSource, QWidget* parent)
{
    // The grid view becomes the parent when no explicit parent is given.
    PrintingUtilityForm form(parent ? parent : gridView);
    form.setup(utility, gridView, defaultDataSource);
    return form.exec();
}

void PrintingUtilityForm::setReportsDir(const QString& dir)
{
    // This guarantees a trailing slash; for example, "/data/Reports" becomes "/data/Reports/".
    // During setup the refresh is skipped because dataSourceChanged will do it.
    m_reportsDir = dir.endsWith(u'/') ? dir : dir + u'/';
    if (!m_initialising)
        templateChanged();
}

// Text and Custom reach the default branch and are captioned with a count of 0, as is every source
// when there is no open dataset.
QString PrintingUtilityForm::recordCount(PrintingDataSource source) const
{
    Dataset* ds = FGridView ? FGridView->GetDataSet() : nullptr;
    int count = 0;
    if (ds && ds->isOpen()) {
        switch (source) {
        case PrintingDataSource::CurrentRec:
            count = FCurrentBookmark >= 0 ? 1 : 0;
            break;
        case PrintingDataSource::CurrentQuery:
            count = ds->recordCount();
            break;
        case PrintingDataSource::Selected:
            count = int(FGridView->grid()->selectedRows().size());
            break;
        default:
            break;
        }
    }
    return dataSourceCaption(source, count);
}

void PrintingUtilityForm::setup(PrintingUtility utility, FatherForm* gridView,
                                PrintingDataSource defaultDataSource)
{
    // The flag stays up while fields and captions change, so nothing triggers a reload half-way.
    m_initialising = true;
    FUtility = utility;
    FGridView = gridView;
    FDefaultDataSource = defaultDataSource;
    // The folder is defaulted only when empty, so a folder set through setReportsDir before setup
    // is kept.
    if (m_reportsDir.isEmpty())
        m_reportsDir = ReportsDir();
    setWindowTitle(utilityInfo(utility).caption);
    Dataset* ds = gridView ? gridView->GetDataSet() : nullptr;
    // The current row is captured once at opening; later movement in the grid is not followed.
    FCurrentBookmark = ds && ds->isOpen() ? ds->currentRow() : -1;
    for (int i = 0; i < RBDataSource.size(); ++i)
        RBDataSource[i]->setText(recordCount(PrintingDataSource(i)));
    m_ctx = printingContext(utility, true, libraryName());
    // The flag is cleared before checking the default button. The explicit call after it covers
    // the case where that button was already checked and no toggle signal arrives.
    m_initialising = false;
    RBDataSource[int(defaultDataSource)]->setChecked(true);
    dataSourceChanged();
}

PrintingDataSource PrintingUtilityForm::dataSource() const
{
    // checkedId is -1 when nothing is checked, which is clamped to the first enum value.
    return PrintingDataSource(std::max(0, m_sourceGroup->checkedId()));
}

void PrintingUtilityForm::setDataSource(PrintingDataSource source)
{
    RBDataSource[int(source)]->setChecked(true);
}

const PrintingTemplate* PrintingUtilityForm::currentTemplate() const
{
    const int row = ListTemplates->currentRow();
    // The result is null when the list is empty or has no current row.
    return row >= 0 && row < FTemplates.size() ? &FTemplates[row] : nullptr;
}

void PrintingUtilityForm::dataSourceChanged()
{
    const PrintingDataSource source = dataSource();
    QWidget* panel = nullptr;
    // Only Text and Custom have an input panel; the other sources hide all three.
    if (source == PrintingDataSource::Text)
        panel = PanelText;
    else if (source == PrintingDataSource::Custom)
        panel = utilityInfo(FUtility).customPanel == CustomPanel::LabelSeries
                    ? static_cast<QWidget*>(PanelBookLabel)
                    : PanelBarCode;
    for (QWidget* p : std::as_const(FCustomDataSourcePanels))
        p->setVisible(p == panel);

    // Clearing and refilling the list emits currentRowChanged. The guard suppresses those signals,
    // and templateChanged runs once at the end.
    m_initialising = true;
    FTemplates = templatesFor(FUtility, source);
    ListTemplates->clear();
    for (const PrintingTemplate& t : std::as_const(FTemplates))
        ListTemplates->addItem(t.caption);
    // The first template is selected, or row -1 when there is none, so currentTemplate then
    // returns null.
    ListTemplates->setCurrentRow(FTemplates.isEmpty() ? -1 : 0);
    m_initialising = false;
    templateChanged();
}

void PrintingUtilityForm::templateChanged()
{
    const PrintingTemplate* t = currentTemplate();
    // Without a current template, both buttons are disabled.
    BtnDesign->setEnabled(t && canDesign(m_reportsDir, *t));
    BtnRestore->setEnabled(t && canRestoreDefault(m_reportsDir, *t));
    preview();
}

void PrintingUtilityForm::schedulePreview()
{
    // Edits made while the form fills its own controls are ignored.
    if (!m_initialising)
        m_previewTimer->start();
}

void PrintingUtilityForm::updateLineCount()
{
    // The count uses the same textRecords splitting that prepareData feeds to generatedRecords, so
    // it matches the number of records produced.
    LblLineCount->setText(QStringLiteral("%1 行").arg(textRecords(MemoText->toPlainText()).size()));
}

void PrintingUtilityForm::loadText()
{
    const QString file = prompts().openFileName(QStringLiteral("打开文本文件"),
                                                QStringLiteral("文本文件 (*.txt);;所有文件 (*.*)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("无法打开文件 %1。").arg(QDir::toNativeSeparators(file)));
        return;
    }
    QString encoding;
    // Replacing the text fires textChanged, which updates the line count and schedules a preview.
    MemoText->setPlainText(ImportSourceText::DecodeText(f.readAll(), &encoding));
}

bool PrintingUtilityForm::prepareData(const LabelTemplate& t, QList<PrintRecord>& records,
                                      QString* error) const
{
    // The list is cleared first, so a failure leaves it empty.
    records.clear();
    const PrintingDataSource source = dataSource();
    Dataset* ds = FGridView ? FGridView->GetDataSet() : nullptr;
    switch (source) {
    case PrintingDataSource::CurrentRec:
        // With no grid or no captured row the result is an empty list, not an error, so the
        // preview shows the no-records message.
        if (ds && FCurrentBookmark >= 0)
            records = datasetRecords(*ds, {FCurrentBookmark}, FUtility);
        return true;
    case PrintingDataSource::CurrentQuery:
        // Only the columns the template prints: the list may be long.
        if (ds)
            records = allDatasetRecords(*ds, FUtility, fieldsUsed(t, FUtility));
        return true;
    case PrintingDataSource::Selected:
        if (ds)
            records = datasetRecords(*ds, FGridView->grid()->selectedRows(), FUtility);
        return true;
    case PrintingDataSource::Text:
        records = generatedRecords(FUtility, textRecords(MemoText->toPlainText()));
        return true;
    case PrintingDataSource::Custom: {
        const bool labelSeriesPanel = utilityInfo(FUtility).customPanel == CustomPanel::LabelSeries;
        const int count = labelSeriesPanel ? SpinLabelCount->value() : SpinCount->value();
        // The limit is checked before generating anything. For example, a count of 150000 is
        // refused with a message pointing to the command-line PDF route.
        if (count > kMaxWindowSeriesCount) {
            if (error)
                *error = QStringLiteral("这里一次最多生成 %1 个标签；更多的请分批打印，"
                                        "或用命令 dedizo-cli print --series 直接生成 PDF。")
                             .arg(kMaxWindowSeriesCount);
            return false;
        }
        SeriesResult r;
        if (labelSeriesPanel)
            r = labelSeries({EditPrefix1->text(), EditSuffix1->text(), EditStart1->text(), EditStep1->text()},
                            {EditPrefix2->text(), EditSuffix2->text(), EditStart2->text(), EditStep2->text()},
                            SpinLabelCount->value());
        else
            r = barcodeSeries({EditPrefix->text(), EditSuffix->text(), EditStart->text(), EditStep->text()},
                              SpinCount->value());
        // The series function's own message is passed through unchanged.
        if (!r.ok()) {
            if (error)
                *error = r.error;
            return false;
        }
        records = generatedRecords(FUtility, r.values);
        return true;
    }
    }
    // This is reached only for a value outside the enum's listed cases.
    return true;
}

bool PrintingUtilityForm::loadTemplate(LabelTemplate& t, QString* error) const
{
    const PrintingTemplate* pt = currentTemplate();
    if (!pt) {
        if (error)
            *error = QStringLiteral("没有可用的打印模板。");
        return false;
    }
    // The existence check comes before loading, so a missing file gets a message naming the native
    // path.
    const QString file = templateFileForUse(m_reportsDir, *pt);
    if (!QFileInfo::exists(file)) {
        if (error)
            *error = QStringLiteral("找不到模板文件 %1。").arg(QDir::toNativeSeparators(file));
        return false;
    }
    return loadLabelTemplate(file, t, error);
}

void PrintingUtilityForm::preview()
{
    // A pending scheduled preview is cancelled, since this run already covers it.
    m_previewTimer->stop();
    // The preview stays invalid unless the run below succeeds with at least one record.
    m_previewValid = false;
    LblInputError->hide();
    QString error;
    LabelTemplate t;
    QList<PrintRecord> records;
    // prepareData runs only when the template loaded, so error holds the message of whichever step
    // failed.
    if (!loadTemplate(t, &error) || !prepareData(t, records, &error)) {
        m_records.clear();
        LblInputError->setText(error);
        LblInputError->show();
        Preview->showMessage(error);
    } else {
        m_template = t;
        m_records = records;
        // The picture store is read per record only for record templates.
        m_ctx.picture = printingContext(FUtility, !currentTemplate()->isCustomDataSource, QString()).picture;
        // Signals are blocked because lowering the maximum can clamp the value (for example from
        // 20 to 10 on a 10-per-page sheet), which would otherwise schedule another preview.
        SpinStartPosition->blockSignals(true);
        SpinStartPosition->setMaximum(std::max(1, t.sheet.labelsPerPage()));
        SpinStartPosition->blockSignals(false);
        Preview->setContent(t, records, m_ctx, SpinStartPosition->value());
        // An empty record list leaves the preview invalid, which disables Print and Export below.
        m_previewValid = !records.isEmpty();
    }
    BtnPrint->setEnabled(m_previewValid);
    BtnExportPdf->setEnabled(m_previewValid);
}

bool PrintingUtilityForm::renderedRun(QString* error)
{
    // The preview is re-run when it is stale or an edit is still waiting on the timer, so printing
    // uses the latest input without waiting 250 ms.
    if (!m_previewValid || m_previewTimer->isActive())
        preview();
    if (!m_previewValid) {
        if (error)
            *error = LblInputError->text().isEmpty() ? QStringLiteral("没有要打印的记录。")
                                                     : LblInputError->text();
        return false;
    }
    return true;
}

bool PrintingUtilityForm::print()
{
    QString error;
    if (!renderedRun(&error)) {
        ShowError(error);
        return false;
    }
    // Full page, a millimetre page size taken from the template sheet and zero margins make label
    // coordinates start at the paper's corner.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    printer.setFullPage(true);
    printer.setPageSize(
        QPageSize(QSizeF(m_template.sheet.pageWidth, m_template.sheet.pageHeight), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    const PageLayout layout = pageLayout(m_template, int(m_records.size()), SpinStartPosition->value());
    // The dialog opens preset to the whole run, pages 1 to pageCount.
    printer.setFromTo(1, layout.pageCount());
    // An empty runner or a cancelled dialog returns false without an error.
    if (!printDialogRunner() || !printDialogRunner()(printer, this))
        return false;
    // Pages are 0-based here; a user range is 1-based and capped at the last page. For example,
    // pages 2–5 of a 3-page run become indices 1 to min(2, 4) = 2.
    int from = 0, to = layout.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = std::min(to, printer.toPage() - 1);
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowError(QStringLiteral("无法开始打印。"));
        return false;
    }
    // This gives device dots per millimetre; for example, 1200 dpi / 25.4 ≈ 47.2.
    const double scale = printer.resolution() / 25.4;
    RenderContext ctx = m_ctx; // with the chosen printer's offset and scale
    // Calibration is looked up by printer name in the config file. It is applied to a copy, so the
    // preview's context is unchanged.
    ctx.calibration = loadPrinterCalibration(IniFile(AppPaths::configFile()), printer.printerName());
    for (int page = from; page <= to; ++page) {
        // A new page is started between pages, never before the first.
        if (page > from)
            printer.newPage();
        // Printing stops at the first page that fails, and the painter is ended before the error
        // is shown.
        if (!paintLabelPage(painter, scale, m_template, m_records, ctx, layout.startPosition, page, &error)) {
            painter.end();
            ShowError(error);
            return false;
        }
    }
    painter.end();
    return true;
}

bool PrintingUtilityForm::exportPdf(const QString& fileName)
{
    QString error;
    if (!renderedRun(&error)) {
        ShowError(error);
        return false;
    }
    QString file = fileName;
    if (file.isEmpty())
        file = prompts().saveFileName(QStringLiteral("导出PDF"), QStringLiteral("PDF 文件 (*.pdf)"),
                                      windowTitle() + QStringLiteral(".pdf"));
    // An empty name means the save prompt was cancelled, so the method returns false without an
    // error.
    if (file.isEmpty())
        return false;
    if (!renderLabelsToPdf(file, m_template, m_records, m_ctx, SpinStartPosition->value(), 600, &error)) {
        ShowError(error);
        return false;
    }
    return true;
}

void PrintingUtilityForm::design()
{
    const PrintingTemplate* t = currentTemplate();
    if (!t)
        return;
    // An empty designer function means none was installed, so the user is only informed.
    const TemplateDesigner& designer = templateDesigner();
    if (!designer) {
        ShowInfo(QStringLiteral("模板设计器尚未安装。"));
        return;
    }
    QString error;
    // An empty path signals failure, with the reason in error.
    const QString path = prepareDesign(m_reportsDir, *t, &error);
    if (path.isEmpty()) {
        ShowError(error);
        return;
    }
    designer(this, path);
    // The template file may have changed, so button states and the preview are refreshed.
    templateChanged();
}

void PrintingUtilityForm::restoreDefaultTemplate()
{
    const PrintingTemplate* t = currentTemplate();
    // Nothing is done without a current template or the user's confirmation.
    if (!t || !Confirm(kRestoreQuestion))
        return;
    QString error;
    if (!restoreDefault(m_reportsDir, *t, &error))
        ShowError(error);
    // The list and preview are refreshed even after a failed restore, so they show whichever file
    // is now in use.
    templateChanged();
}

} // namespace dedizo::printing
