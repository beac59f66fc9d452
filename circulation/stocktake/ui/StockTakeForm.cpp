/*
 * Dialog for stock-taking at one workstation: choosing a session, scanning barcodes and shelf
 * labels into one line edit, and showing each answer as a coloured banner, a tone, a history entry
 * and per-shelf progress. A StockTakeScanner is rebuilt whenever the chosen session changes and
 * carries the current shelf. Toolbar actions start, close and reopen sessions through
 * StockTakeSessions, feed collector files through the same scan path, and act on the last answer's
 * offer. Progress is read from the database on refresh and raised locally with each scan, and
 * focus goes back to the scan input after each action.
 */
#include "circulation/stocktake/ui/StockTakeForm.h"

#include "circulation/loans/LoanService.h"
#include "circulation/stocktake/CollectorFile.h"
#include "circulation/stocktake/StockTakeReport.h"
#include "circulation/stocktake/StockTakeScanner.h"
#include "circulation/stocktake/StockTakeSessions.h"
#include "circulation/stocktake/ui/StockTakeReportForm.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/Prompts.h"
#include "core/UserInfo.h"
#include "core/ui/ActionTags.h"
#include "core/ui/ToolBarMnemonics.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// Shown as the current shelf until a shelf label has been scanned.
const QString kNoShelf = QStringLiteral("（未扫描书架标签）");
// Typed in the states prompt, this word means every state, lost and withdrawn copies included.
const QString kEveryState = QStringLiteral("全部");

// Splits on ASCII and full-width commas, 、, semicolons and whitespace, so "第一书室，第二书室 三" gives
// three entries.
QStringList splitInput(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,，、;；\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// The flags leave the cell enabled but neither selectable nor editable. The table takes ownership
// once setItem is called.
QTableWidgetItem* cell(const QString& text, bool number = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// A null connection means the main connection. buildActions runs first because the layout below
// adds ToolBar.
StockTakeForm::StockTakeForm(QWidget* parent, Connection* connection)
    : QDialog(parent), m_conn(connection ? *connection : mainConnection())
{
    setObjectName(QStringLiteral("StockTakeForm"));
    setWindowTitle(QStringLiteral("书刊盘点"));
    resize(1100, 680);
    buildActions();

    CboSession = new QComboBox(this);
    CboSession->setMinimumWidth(320);
    CboSession->setFocusPolicy(Qt::NoFocus); // the keyboard stays in the scan input
    LblScope = new QLabel(this);
    auto* sessionRow = new QHBoxLayout;
    sessionRow->addWidget(new QLabel(QStringLiteral("盘点："), this));
    sessionRow->addWidget(CboSession);
    sessionRow->addWidget(LblScope, 1);

    EditScan = new QLineEdit(this);
    EditScan->setObjectName(QStringLiteral("EditScan"));
    EditScan->setPlaceholderText(QStringLiteral("扫描书刊条码或书架标签"));
    EditScan->setStyleSheet(QStringLiteral("font-size: 22px; padding: 4px;"));
    LblShelf = new QLabel(this);
    LblShelf->setStyleSheet(QStringLiteral("font-size: 16px;"));
    LblAnswer = new QLabel(this);
    LblAnswer->setMinimumHeight(64);
    LblAnswer->setAlignment(Qt::AlignCenter);
    LblDetail = new QLabel(this);
    LblDetail->setStyleSheet(QStringLiteral("font-size: 15px;"));
    LblOffer = new QLabel(this);
    LblOffer->setStyleSheet(QStringLiteral("color: #1565c0; font-size: 15px; font-weight: bold;"));
    LblTotals = new QLabel(this);
    LblTotals->setStyleSheet(QStringLiteral("font-size: 15px;"));
    ListAnswers = new QListWidget(this);
    ListAnswers->setFocusPolicy(Qt::NoFocus);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(EditScan);
    leftLayout->addWidget(LblShelf);
    leftLayout->addWidget(LblAnswer);
    leftLayout->addWidget(LblDetail);
    leftLayout->addWidget(LblOffer);
    leftLayout->addWidget(LblTotals);
    leftLayout->addWidget(new QLabel(QStringLiteral("本机扫描记录（最新在上）："), this));
    leftLayout->addWidget(ListAnswers, 1);

    // Columns: name, expected, seen, missing.
    GridProgress = new QTableWidget(0, 4, this);
    GridProgress->setHorizontalHeaderLabels({QStringLiteral("书室 / 书架"), QStringLiteral("应盘"),
                                             QStringLiteral("已盘"), QStringLiteral("未盘")});
    GridProgress->verticalHeader()->hide();
    GridProgress->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c) {
        GridProgress->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
        GridProgress->setColumnWidth(c, 64);
    }
    GridProgress->setFocusPolicy(Qt::NoFocus);
    GridProgress->setSelectionMode(QAbstractItemView::NoSelection);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(GridProgress);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ToolBar);
    layout->addLayout(sessionRow);
    layout->addWidget(splitter, 1);

    // The field is cleared before scanning, so the next scan starts empty even if scanText shows a
    // dialog.
    connect(EditScan, &QLineEdit::returnPressed, this, [this] {
        const QString text = EditScan->text();
        EditScan->clear();
        scanText(text);
    });
    // loadSessions blocks this signal and calls sessionChosen itself, so a refill runs it once.
    connect(CboSession, &QComboBox::currentIndexChanged, this, [this] { sessionChosen(); });
    // 0 asks for the newest open session.
    loadSessions(0);
    EditScan->setFocus();
}

StockTakeForm::~StockTakeForm() = default;

void StockTakeForm::buildActions()
{
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A shortcut is given window context so F5 and F10 fire while focus sits in the scan input.
    auto add = [this](const QString& text, int tag, const QKeySequence& key = {}) {
        auto* a = new QAction(text, this);
        setActionTag(a, tag);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        ToolBar->addAction(a);
        return a;
    };
    ActionNew = add(QStringLiteral("新建盘点(&N)"), TagOperate);
    ActionImport = add(QStringLiteral("导入采集器文件(&I)"), TagOperate);
    ActionOffer = add(QStringLiteral("处理(F10)"), TagOperate, QKeySequence(Qt::Key_F10));
    ActionRefresh = add(QStringLiteral("刷新进度(F5)"), TagNone, QKeySequence(Qt::Key_F5));
    ActionReport = add(QStringLiteral("盘点报告(&R)"), TagNone);
    ToolBar->addSeparator();
    ActionClose = add(QStringLiteral("结束盘点(&J)"), TagOperate);
    ActionReopen = add(QStringLiteral("重新开始(&O)"), TagOperate);
    ToolBar->addSeparator();
    ActionExit = add(QStringLiteral("关闭(&C)"), TagNone);
    enableToolBarMnemonics(ToolBar);
    connect(ActionNew, &QAction::triggered, this, &StockTakeForm::newSession);
    connect(ActionImport, &QAction::triggered, this, &StockTakeForm::importCollectorFile);
    connect(ActionOffer, &QAction::triggered, this, &StockTakeForm::takeOffer);
    connect(ActionRefresh, &QAction::triggered, this, &StockTakeForm::refreshProgress);
    connect(ActionReport, &QAction::triggered, this, &StockTakeForm::openReport);
    connect(ActionClose, &QAction::triggered, this, &StockTakeForm::closeSession);
    connect(ActionReopen, &QAction::triggered, this, &StockTakeForm::reopenSession);
    connect(ActionExit, &QAction::triggered, this, &QDialog::accept);
}

// Colour for the banner and the history entry; Ignored falls through to black.
QString StockTakeForm::colourOf(ScanVerdict verdict)
{
    switch (verdict) {
    case ScanVerdict::OnShelf:
        return QStringLiteral("#2e7d32");
    case ScanVerdict::WrongPlace:
        return QStringLiteral("#ef6c00");
    case ScanVerdict::OnLoan:
        return QStringLiteral("#1565c0");
    case ScanVerdict::LostFound:
        return QStringLiteral("#6a1b9a");
    case ScanVerdict::Duplicate:
        return QStringLiteral("#757575");
    case ScanVerdict::OutOfScope:
        return QStringLiteral("#8d6e63");
    case ScanVerdict::Unknown:
        return QStringLiteral("#c62828");
    case ScanVerdict::ShelfSet:
        return QStringLiteral("#00838f");
    case ScanVerdict::Ignored:
        break;
    }
    return QStringLiteral("#000000");
}

// Ignored gets a default-constructed Tone.
DeskSound::Tone StockTakeForm::toneOf(ScanVerdict verdict)
{
    switch (verdict) {
    case ScanVerdict::OnShelf:
        return {1320, 60, 1};
    case ScanVerdict::WrongPlace:
        return {660, 90, 2};
    case ScanVerdict::OnLoan:
        return {880, 90, 2};
    case ScanVerdict::LostFound:
        return {990, 70, 3};
    case ScanVerdict::Duplicate:
        return {440, 50, 1};
    case ScanVerdict::OutOfScope:
        return {550, 180, 1};
    case ScanVerdict::Unknown:
        return {220, 300, 1};
    case ScanVerdict::ShelfSet:
        return {1760, 40, 2};
    case ScanVerdict::Ignored:
        break;
    }
    return {};
}

// The session id is the item data. An empty combo yields 0, which sessionChosen treats as no
// session.
int StockTakeForm::currentSession() const
{
    return CboSession->currentData().toInt();
}

void StockTakeForm::selectSession(int id)
{
    const int at = CboSession->findData(id);
    if (at < 0)
        loadSessions(id); // started since the list was read, perhaps on another workstation
    else
        CboSession->setCurrentIndex(at);
}

// Signals stay blocked during the refill, so sessionChosen runs once at the end instead of on
// every addItem.
void StockTakeForm::loadSessions(int select)
{
    const QSignalBlocker block(CboSession);
    CboSession->clear();
    for (const StockTakeInfo& s : StockTakeSessions(m_conn).list())
        CboSession->addItem(QStringLiteral("%1  %2（%3）").arg(s.id).arg(s.name, s.state), s.id);
    // The fallback looks for the open-state suffix in the item text. The list is newest first, so
    // the first match is the newest open session; if none is open, index 0, the newest session, is
    // chosen.
    int at = select ? CboSession->findData(select) : -1;
    if (at < 0) // the newest open session
        for (int i = 0; i < CboSession->count() && at < 0; ++i)
            if (CboSession->itemText(i).endsWith(QStringLiteral("（%1）").arg(StockTakeInfo::openState())))
                at = i;
    CboSession->setCurrentIndex(at < 0 ? 0 : at);
    sessionChosen();
}

void StockTakeForm::sessionChosen()
{
    // The shelf is kept only when the same session is chosen again, for example after the list is
    // reloaded following a close; otherwise the new scanner starts with no shelf.
    const Shelf shelf = m_scanner ? m_scanner->currentShelf() : Shelf{};
    const int previous = m_scanner ? m_scanner->session().id : 0;
    m_scanner.reset();
    // Clearing m_last keeps the F10 offer from applying to a copy answered in the previous
    // session.
    m_last = {};
    LblAnswer->clear();
    LblAnswer->setStyleSheet({});
    LblDetail->clear();
    LblOffer->clear();
    const int id = currentSession();
    if (id > 0) {
        m_scanner = std::make_unique<StockTakeScanner>(m_conn, id);
        if (id == previous)
            m_scanner->setCurrentShelf(shelf);
        const StockTakeInfo& info = m_scanner->session();
        LblScope->setText(
            QStringLiteral("范围：%1    开始：%2")
                .arg(info.scope.describe(), info.started.toString(QStringLiteral("yyyy/MM/dd HH:mm"))));
        if (!info.isOpen())
            LblDetail->setText(QStringLiteral("此盘点已结束，可查看盘点报告或重新开始。"));
    } else {
        LblScope->setText(QStringLiteral("尚无盘点：按 Alt+N 新建。"));
    }
    LblShelf->setText(QStringLiteral("当前书架：") + (m_scanner && m_scanner->currentShelf().isSet()
                                                          ? m_scanner->currentShelf().text()
                                                          : kNoShelf));
    // Re-reads progress from the database for the session now chosen.
    refreshProgress();
    enableActions();
    EditScan->setFocus();
}

// The offer is enabled only while the session is open and the last answer was OnLoan or LostFound;
// takeOffer sets the verdict to OnShelf, which disables it again.
void StockTakeForm::enableActions()
{
    const bool open = m_scanner && m_scanner->session().isOpen();
    ActionImport->setEnabled(open);
    ActionClose->setEnabled(open);
    ActionReopen->setEnabled(m_scanner && !open);
    ActionReport->setEnabled(m_scanner != nullptr);
    ActionOffer->setEnabled(
        open && (m_last.verdict == ScanVerdict::OnLoan || m_last.verdict == ScanVerdict::LostFound));
}

// With no session or a closed one, the scan is answered with the Unknown tone and a message, and
// scan is never called.
void StockTakeForm::scanText(const QString& text)
{
    if (text.trimmed().isEmpty())
        return; // a stray Enter
    if (!m_scanner || !m_scanner->session().isOpen()) {
        DeskSound::play(toneOf(ScanVerdict::Unknown));
        LblAnswer->clear();
        LblAnswer->setStyleSheet({});
        LblDetail->setText(
            m_scanner ? QStringLiteral("此盘点已结束，不能再扫描。请重新开始（Alt+O）或新建盘点（Alt+N）。")
                      : QStringLiteral("尚无进行中的盘点：请先按 Alt+N 新建盘点。"));
        return;
    }
    ScanAnswer a;
    try {
        a = m_scanner->scan(text);
    } catch (const StockTakeError& e) {
        DeskSound::play(toneOf(ScanVerdict::Unknown));
        ShowWarning(e.message());
        // The session was closed meanwhile, perhaps elsewhere; reloading shows its new state and
        // disables scanning.
        loadSessions(currentSession());
        return;
    }
    if (a.verdict == ScanVerdict::Ignored)
        return; // a stray Enter
    DeskSound::play(toneOf(a.verdict));
    showAnswer(a);
    countAnswer(a);
}

void StockTakeForm::showAnswer(const ScanAnswer& a)
{
    // m_last follows the latest answer, imported ones included, so F10 always acts on the copy
    // shown last.
    m_last = a;
    const QString colour = colourOf(a.verdict);
    LblAnswer->setText(verdictLabel(a.verdict));
    LblAnswer->setStyleSheet(
        QStringLiteral("color: white; background: %1; font-size: 30px; font-weight: bold;").arg(colour));
    LblDetail->setText(a.line());
    LblShelf->setText(QStringLiteral("当前书架：") + (a.shelf.isSet() ? a.shelf.text() : kNoShelf));
    if (a.verdict == ScanVerdict::OnLoan)
        LblOffer->setText(QStringLiteral("按 F10 归还此书"));
    else if (a.verdict == ScanVerdict::LostFound)
        LblOffer->setText(QStringLiteral("按 F10 将此书改为可借"));
    else
        LblOffer->clear();
    auto* item = new QListWidgetItem(a.line());
    item->setForeground(QColor(colour));
    ListAnswers->insertItem(0, item);
    enableActions();
}

// Updates progress without a database read. ShelfSet only redraws, so the highlight moves. Copies
// not expected and duplicates add nothing; otherwise the first row whose room and position match
// without regard to case gains one, e.g. an expected copy on shelf (A, 3) moves that row from 5 to
// 6 seen. A copy whose location has no row adds nothing.
void StockTakeForm::countAnswer(const ScanAnswer& a)
{
    if (a.verdict == ScanVerdict::ShelfSet) {
        showProgress();
        return;
    }
    if (!a.expected || a.verdict == ScanVerdict::Duplicate)
        return;
    for (ShelfProgress& s : m_progress)
        if (s.room.compare(a.room, Qt::CaseInsensitive) == 0 &&
            s.position.compare(a.position, Qt::CaseInsensitive) == 0) {
            ++s.seen;
            break;
        }
    showProgress();
}

void StockTakeForm::refreshProgress()
{
    m_progress = m_scanner ? readShelfProgress(m_conn, m_scanner->session().id) : QList<ShelfProgress>{};
    showProgress();
}

void StockTakeForm::showProgress()
{
    // The current shelf decides which row is highlighted.
    const Shelf current = m_scanner ? m_scanner->currentShelf() : Shelf{};
    GridProgress->setRowCount(0);
    auto addRow = [this](const QString& name, const ShelfProgress& p, bool room, bool highlighted) {
        const int row = GridProgress->rowCount();
        GridProgress->insertRow(row);
        QTableWidgetItem* items[] = {cell(name), cell(QString::number(p.expected), true),
                                     cell(QString::number(p.seen), true),
                                     cell(QString::number(p.missing()), true)};
        for (int c = 0; c < 4; ++c) {
            if (room) {
                QFont f = items[c]->font();
                f.setBold(true);
                items[c]->setFont(f);
            }
            if (highlighted)
                items[c]->setBackground(QColor(0xfff59d));
            GridProgress->setItem(row, c, items[c]);
        }
    };
    // For each room, a bold total row from roomProgress comes first, then its shelves, indented.
    // The room row is highlighted when the current shelf names that room with no position; a shelf
    // row is highlighted when both room and position match.
    for (const ShelfProgress& r : roomProgress(m_progress)) {
        const bool inRoom = current.isSet() && current.room.compare(r.room, Qt::CaseInsensitive) == 0;
        addRow(r.room.isEmpty() ? QStringLiteral("（未填书室）") : r.room, r, true,
               inRoom && current.position.isEmpty());
        for (const ShelfProgress& s : m_progress)
            if (s.room.compare(r.room, Qt::CaseInsensitive) == 0)
                addRow(QStringLiteral("    ") +
                           (s.position.isEmpty() ? QStringLiteral("（未填架位）") : s.position),
                       s, false, inRoom && current.position.compare(s.position, Qt::CaseInsensitive) == 0);
    }
    // The local scan count is ListAnswers' length: every answer shown since the dialog opened,
    // imports included. Changing session does not clear it.
    const ShelfProgress all = totalProgress(m_progress);
    LblTotals->setText(QStringLiteral("应盘 %1 册，已盘 %2 册，未盘 %3 册；本机扫描 %4 次")
                           .arg(all.expected)
                           .arg(all.seen)
                           .arg(all.missing())
                           .arg(ListAnswers->count()));
}

// Needs an answer that has a copy. A failed return warns and keeps the offer open.
void StockTakeForm::takeOffer()
{
    if (!m_scanner || !m_last.copyId)
        return;
    if (m_last.verdict == ScanVerdict::OnLoan) {
        const LoanResult r = m_scanner->returnCopy(m_last.copyId);
        if (!r.ok()) {
            DeskSound::warn();
            ShowWarning(r.message);
            return;
        }
        LblOffer->setText(QStringLiteral("已归还：") + m_last.barcode);
    } else if (m_last.verdict == ScanVerdict::LostFound) {
        if (!m_scanner->makeAvailable(m_last.copyId)) {
            ShowWarning(QStringLiteral("此书已不是遗失或注销状态。"));
            return;
        }
        LblOffer->setText(QStringLiteral("已改为可借：") + m_last.barcode);
    } else {
        return;
    }
    m_last.verdict = ScanVerdict::OnShelf; // the offer is taken once
    enableActions();
    EditScan->setFocus();
}

// Five prompts in a row, and cancelling any one abandons the new session. The name defaults to the
// local year and month, the rooms to the current user's BookRoom.
void StockTakeForm::newSession()
{
    const QString caption = QStringLiteral("新建盘点");
    QString name = QStringLiteral("%1盘点").arg(QDate::currentDate().toString(QStringLiteral("yyyy年M月")));
    if (!InputText(caption, QStringLiteral("盘点名称："), name))
        return;
    QString rooms = currentUser().BookRoom;
    if (!InputText(caption, QStringLiteral("盘点书室（多个用逗号分隔，留空为全部书室）："), rooms))
        return;
    QString positions;
    if (!InputText(caption, QStringLiteral("盘点架位（多个用逗号分隔，留空为全部架位）："), positions))
        return;
    QString classes;
    if (!InputText(caption, QStringLiteral("分类号范围（如 I200-I299，留空为全部）："), classes))
        return;
    QString states;
    if (!InputText(caption, statesPrompt(), states))
        return;
    StockTakeScope scope;
    scope.states = splitInput(states);
    // "全部": every state, the lost and withdrawn copies expected too.
    scope.includeLost = scope.states.removeAll(kEveryState) > 0;
    if (scope.includeLost)
        scope.states.clear();
    scope.rooms = splitInput(rooms);
    scope.positions = splitInput(positions);
    // Splits on -, –, ~, ～ or 至 with optional spaces, so "I200-I299" gives I200 to I299. A single
    // "I2" becomes both bounds and, through the prefix rule, takes "I25" too. Empty input leaves
    // both bounds empty.
    const QStringList range =
        classes.trimmed().split(QRegularExpression(QStringLiteral("\\s*[-–~～至]\\s*")));
    scope.classFrom = range.value(0).trimmed();
    scope.classTo = range.value(range.size() > 1 ? 1 : 0).trimmed();
    try {
        // start refuses an empty name with a StockTakeError, which the catch below shows.
        const int id = StockTakeSessions(m_conn).start(name, scope);
        loadSessions(id);
        // The expected count comes from the scanner that loadSessions has just built; it is 0 if
        // there is none.
        ShowInfo(Caption::info(), QStringLiteral("盘点“%1”已开始，应盘 %2 册。请先扫描书架标签，再逐本扫描。")
                                      .arg(name.trimmed())
                                      .arg(m_scanner ? m_scanner->session().expected : 0));
    } catch (const StockTakeError& e) {
        ShowWarning(e.message());
    }
    EditScan->setFocus();
}

QString StockTakeForm::statesPrompt()
{
    return QStringLiteral("复本状态（如 可借、借出，多个用逗号分隔；留空为遗失、注销以外的全部，"
                          "填“%1”连遗失、注销一并盘点）：")
        .arg(kEveryState);
}

void StockTakeForm::closeSession()
{
    if (!m_scanner)
        return;
    const StockTakeInfo info = m_scanner->session();
    if (!Confirm(Caption::question(),
                 QStringLiteral("结束盘点“%1”？结束后不能再扫描，可重新开始。").arg(info.name)))
        return;
    // The missing count comes from readStockTakeReport. close returns its own count of marked
    // copies, which is what the message after closing shows.
    const int missing = readStockTakeReport(m_conn, info.id).all.missing;
    const bool mark =
        missing > 0 &&
        Confirm(Caption::question(),
                QStringLiteral("仍有 %1 册未找到（不含借出的）。把它们标记为遗失吗？").arg(missing));
    try {
        const int marked = StockTakeSessions(m_conn).close(info.id, mark);
        loadSessions(info.id);
        ShowInfo(Caption::info(), mark ? QStringLiteral("盘点已结束，%1 册标记为遗失。").arg(marked)
                                       : QStringLiteral("盘点已结束。"));
    } catch (const StockTakeError& e) {
        ShowWarning(e.message());
        // Reloading after an error shows the session's current state, for example when another
        // workstation closed it first.
        loadSessions(info.id);
    }
}

void StockTakeForm::reopenSession()
{
    if (!m_scanner)
        return;
    const StockTakeInfo info = m_scanner->session();
    if (!Confirm(Caption::question(),
                 QStringLiteral("重新开始盘点“%1”？结束时标记为遗失的复本将恢复原来的状态。").arg(info.name)))
        return;
    try {
        // reopen refuses a session that is still open.
        const int restored = StockTakeSessions(m_conn).reopen(info.id);
        loadSessions(info.id);
        ShowInfo(Caption::info(), QStringLiteral("盘点已重新开始，%1 册恢复原状态。").arg(restored));
    } catch (const StockTakeError& e) {
        ShowWarning(e.message());
        loadSessions(info.id);
    }
}

void StockTakeForm::importCollectorFile()
{
    if (!m_scanner)
        return;
    // Closing the file dialog gives an empty name and nothing is imported.
    const QString file = prompts().openFileName(QStringLiteral("导入采集器文件"),
                                                QStringLiteral("采集器文件 (*.txt *.csv);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    QList<CollectorLine> lines;
    if (QString error; !readCollectorFile(file, &lines, &error)) {
        ShowError(error);
        return;
    }
    // Each line is scanned with its own recorded time and shown exactly as a live scan would be. A
    // StockTakeError stops the import, but the lines already scanned stay stored.
    QMap<int, int> counts;
    try {
        for (const CollectorLine& line : lines) {
            const ScanAnswer a = m_scanner->scan(line.code, line.at);
            if (a.verdict == ScanVerdict::Ignored)
                continue;
            ++counts[int(a.verdict)];
            showAnswer(a);
            countAnswer(a);
        }
    } catch (const StockTakeError& e) {
        ShowWarning(e.message());
    }
    QStringList summary;
    // Verdicts with a nonzero count are listed in a fixed order; ShelfSet is counted but not
    // listed. The line total includes lines that were Ignored.
    for (ScanVerdict v :
         {ScanVerdict::OnShelf, ScanVerdict::WrongPlace, ScanVerdict::OnLoan, ScanVerdict::LostFound,
          ScanVerdict::Duplicate, ScanVerdict::OutOfScope, ScanVerdict::Unknown})
        if (counts.value(int(v)))
            summary << QStringLiteral("%1：%2").arg(verdictLabel(v)).arg(counts.value(int(v)));
    ShowInfo(Caption::info(),
             QStringLiteral("已导入 %1 行。\n%2").arg(lines.size()).arg(summary.join(QLatin1Char('\n'))));
    EditScan->setFocus();
}

void StockTakeForm::openReport()
{
    if (!m_scanner)
        return;
    // Modal: exec returns only after the report window closes.
    StockTakeReportForm report(m_conn, m_scanner->session().id, this);
    report.exec();
    // Without a window manager nobody gives the keyboard back: the next scan would be lost.
    activateWindow();
    EditScan->setFocus();
}

void StockTakeForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // a scanner never sends Esc; the window stays
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace dedizo
