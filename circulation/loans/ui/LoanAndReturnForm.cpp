/*
 * Runs the circulation desk window: a panel of reader and copy inputs above the grid of open loans
 * of the reader on screen, with a calendar, business switches and a confirm button. A scan goes
 * through FindBook or FindReader, which use lookUp on the window's own copies and readers datasets
 * and fall back to the other kind of record. ShowCopy or ShowReader then fills the screen, and
 * BtnSaveClick asks for the missing half or confirms and runs the current business through
 * m_service. m_book, m_reader and m_businessType are the state every step reads, and ShowReader
 * reopens the loans list and photo for the new m_reader.
 */
#include "circulation/loans/ui/LoanAndReturnForm.h"

#include "catalogue/refdata/ui/DropDownForm.h"
#include "circulation/loans/DeskCardReaders.h"
#include "circulation/loans/DeskSearch.h"
#include "circulation/loans/LoanRecords.h"
#include "circulation/loans/ui/DeskSound.h"
#include "circulation/loans/ui/LoanColumns.h"
#include "circulation/loans/ui/LoanHistoryDialog.h"
#include "circulation/loans/ui/SlipPrinterForm.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/IniFile.h"
#include "core/Prompts.h"
#include "core/QueryTexts.h"
#include "core/SQLBuilder.h"
#include "core/ui/ActionTags.h"
#include "core/ui/DataGrid.h"
#include "core/ui/WidgetPrompts.h"
#include "readers/pictures/ui/PicPreviewForm.h"
#include "readers/records/CardExpiry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// The ini section and keys that remember each search combo's index; the constructor reads them and
// done writes them back.
const QString kUi = QStringLiteral("UI");
const QString kLastBookFindCate = QStringLiteral("LastBookFindCate");
const QString kLastReaderFindCate = QStringLiteral("LastReaderFindCate");

// Display fields are read-only and never take focus, so Tab and scans stay on the two inputs.
QLineEdit* display(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setMinimumWidth(220);
    return e;
}

// NoFocus keeps a click on these buttons from pulling focus out of the input a scanner types into.
QToolButton* inputButton(const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The look of one business: the big label's text, the caption used for BtnSave and the confirm
// question, and the colour of both.
struct BusinessLook
{
    const char* name;
    const char* caption;
    const char* colour;
};
// Indexed directly by BusinessType, so the rows must stay in enum order: btLoan, btReturn,
// btReloan.
const BusinessLook kLooks[] = {
    {"借书", "借出此书", "#1565c0"},
    {"还书", "归还此书", "#2e7d32"},
    {"续借", "续借此书", "#ef6c00"},
};

} // namespace

// The service gets the main connection and ServerNow as its clock, so BusinessDate follows the
// server unless a temporary date is set.
LoanAndReturnForm::LoanAndReturnForm(QWidget* parent)
    : FatherForm(new Dataset, parent), m_service(mainConnection(), [] { return ServerNow(); })
{
    // The loans list is the desk's own; it goes with the window.
    GetDataSet()->setParent(this);
    GetDataSet()->setReadOnly(true);
    m_copies.setReadOnly(true);
    setWindowTitle(QStringLiteral("借书还书续借"));
    resize(1180, 720);

    // F5 to F7 only switch the business; nothing runs until BtnSave or a scan that completes the
    // pair.
    auto switchAction = [this](const QString& name, const QString& text, Qt::Key key) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setShortcut(QKeySequence(key));
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        addToolAction(a);
        return a;
    };
    SetBusinessTypeLoan =
        switchAction(QStringLiteral("SetBusinessTypeLoan"), QStringLiteral("借书(F5)"), Qt::Key_F5);
    SetBusinessTypeReturn =
        switchAction(QStringLiteral("SetBusinessTypeReturn"), QStringLiteral("还书(F6)"), Qt::Key_F6);
    SetBusinessTypeReloan =
        switchAction(QStringLiteral("SetBusinessTypeReloan"), QStringLiteral("续借(F7)"), Qt::Key_F7);
    connect(SetBusinessTypeLoan, &QAction::triggered, this, [this] { SwitchBusinessType(btLoan); });
    connect(SetBusinessTypeReturn, &QAction::triggered, this, [this] { SwitchBusinessType(btReturn); });
    connect(SetBusinessTypeReloan, &QAction::triggered, this, [this] { SwitchBusinessType(btReloan); });

    // These run the business at once through runBusiness, with no confirmation and no check for an
    // empty copy or reader; refusals come back from the service as a warning.
    ActionLoan = new QAction(QString::fromUtf8(kLooks[btLoan].caption), this);
    ActionReturn = new QAction(QString::fromUtf8(kLooks[btReturn].caption), this);
    ActionReloan = new QAction(QString::fromUtf8(kLooks[btReloan].caption), this);
    ActionLoan->setObjectName(QStringLiteral("ActionLoan"));
    ActionReturn->setObjectName(QStringLiteral("ActionReturn"));
    ActionReloan->setObjectName(QStringLiteral("ActionReloan"));
    connect(ActionLoan, &QAction::triggered, this, [this] { runBusiness(btLoan); });
    connect(ActionReturn, &QAction::triggered, this, [this] { runBusiness(btReturn); });
    connect(ActionReloan, &QAction::triggered, this, [this] { runBusiness(btReloan); });

    LoanClearScreen = new QAction(QStringLiteral("清屏(&E)"), this);
    LoanClearScreen->setObjectName(QStringLiteral("LoanClearScreen"));
    setActionTag(LoanClearScreen, TagOperate);
    addToolAction(LoanClearScreen);
    // ClearReader reopens the loans list with no reader, so the grid empties along with the panel.
    connect(LoanClearScreen, &QAction::triggered, this, [this] {
        ClearBook();
        ClearReader();
        PanScanStatus->clear();
        EditBookInput->setFocus();
    });

    // Like switchAction, but tagged as operations.
    auto keyAction = [this](const QString& name, const QString& text, const QKeySequence& key) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        setActionTag(a, TagOperate);
        addAction(a);
        addToolAction(a);
        return a;
    };
    PrintSlip =
        keyAction(QStringLiteral("PrintSlip"), QStringLiteral("打印凭条(F10)"), QKeySequence(Qt::Key_F10));
    PrintSlip->setToolTip(QStringLiteral("打印上一位读者（或屏幕上读者）今日借还的凭条 (F10)"));
    // With a reader pending in m_slips, 0 is passed rather than the reader on screen.
    connect(PrintSlip, &QAction::triggered, this,
            [this] { m_slips.print(m_slips.pendingReader() ? 0 : m_reader); });
    ShowLoanHistory = keyAction(QStringLiteral("ShowLoanHistory"), QStringLiteral("借阅历史(F12)"),
                                QKeySequence(Qt::Key_F12));
    ShowLoanHistory->setToolTip(QStringLiteral("屏幕上读者的全部借阅记录及合计，可导出 Excel (F12)"));
    connect(ShowLoanHistory, &QAction::triggered, this, [this] { showLoanHistory(m_reader, this); });
    SaveSlipPdf = new QAction(QStringLiteral("借阅确认单(PDF)(&P)..."), this);
    SaveSlipPdf->setObjectName(QStringLiteral("SaveSlipPdf"));
    // The reverse preference of PrintSlip: the reader on screen first, the pending one only when
    // the screen has none.
    connect(SaveSlipPdf, &QAction::triggered, this,
            [this] { m_slips.saveConfirmation(m_reader ? m_reader : m_slips.pendingReader()); });

    // The list double click (and Enter in the list) runs the loan row algorithm.
    auto* rowAction = new QAction(this);
    // The grid's edit action is the row algorithm, so double click and Enter in the list do not
    // open an editor.
    connect(rowAction, &QAction::triggered, this, &LoanAndReturnForm::loanRowActivated);
    setEditAction(rowAction);

    applyLoanListLabels(*GetDataSet());
    auto* lay = static_cast<QVBoxLayout*>(layout());
    // The panel is built here, after the switch actions it wraps in buttons, and before
    // focusAction and SwitchBusinessType, which use its inputs and BtnSave.
    lay->insertWidget(lay->indexOf(grid()), buildBusinessPanel());
    keepLoanColumnOrder(grid());
    // Columns are rebuilt on every open, so widths are applied again each time.
    connect(GetDataSet(), &Dataset::opened, this, &LoanAndReturnForm::sizeLoanColumns);
    // The list is reached by the mouse; Tab goes between the two inputs.
    grid()->view()->setFocusPolicy(Qt::ClickFocus);
    setTabOrder(EditBookInput, EditReaderInput);

    // selectAll lets the next scan replace whatever the input holds instead of appending to it.
    auto focusAction = [this](const QString& name, Qt::Key key, QLineEdit* input) {
        auto* a = new QAction(this);
        a->setObjectName(name);
        a->setShortcut(QKeySequence(key));
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [input] {
            input->setFocus();
            input->selectAll();
        });
        return a;
    };
    FocusBookInput = focusAction(QStringLiteral("FocusBookInput"), Qt::Key_F8, EditBookInput);
    FocusReaderInput = focusAction(QStringLiteral("FocusReaderInput"), Qt::Key_F4, EditReaderInput);

    ToolsDeskBeep = new QAction(QStringLiteral("提示音(&B)"), this);
    ToolsDeskBeep->setObjectName(QStringLiteral("ToolsDeskBeep"));
    ToolsDeskBeep->setCheckable(true);
    // The beep setting belongs to DeskSound, so its state is read from there rather than kept by
    // the window.
    ToolsDeskBeep->setChecked(DeskSound::isEnabled());
    connect(ToolsDeskBeep, &QAction::toggled, this, [](bool on) { DeskSound::setEnabled(on); });
    ToolsSlipPrinter = new QAction(QStringLiteral("小票打印机设置(&S)..."), this);
    ToolsSlipPrinter->setObjectName(QStringLiteral("ToolsSlipPrinter"));
    // The printer dialog works on a ConfigManager of the same config file the rest of the window
    // reads.
    connect(ToolsSlipPrinter, &QAction::triggered, this, [this] {
        ConfigManager config(AppPaths::configFile());
        SlipPrinterForm form(config, this);
        execGivingBackKeyboard(form);
    });
    MnuTools->addSeparator();
    MnuTools->addAction(ToolsDeskBeep);
    MnuTools->addAction(ToolsSlipPrinter);
    MnuTools->addAction(SaveSlipPdf);

    // The scan status takes the status bar's stretch, so long "not found" texts stay readable.
    PanScanStatus = new QLabel(this);
    PanScanStatus->setObjectName(QStringLiteral("PanScanStatus"));
    PanScanStatus->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    SBarMain->addWidget(PanScanStatus, 1);

    // "显示全部" and "查询" keep the operator's room (see loanListSql).
    GetDataSet()->setSql(loanListSql());

    // Polls the card readers once a second; cardReaderTick decides whether a read happens.
    CardReaderTimer = new QTimer(this);
    CardReaderTimer->setInterval(1000);
    connect(CardReaderTimer, &QTimer::timeout, this, &LoanAndReturnForm::cardReaderTick);
    CardReaderTimer->start();

    // Saved indices out of range fall back to 0: a saved 5 with three columns, or a saved -1 from
    // an empty combo, both give the first column.
    const IniFile ini(AppPaths::configFile());
    const int bookCate = ini.readInteger(kUi, kLastBookFindCate, 0);
    const int readerCate = ini.readInteger(kUi, kLastReaderFindCate, 0);
    CboBookFindCate->setCurrentIndex(bookCate >= 0 && bookCate < CboBookFindCate->count() ? bookCate : 0);
    CboReaderFindCate->setCurrentIndex(readerCate >= 0 && readerCate < CboReaderFindCate->count() ? readerCate
                                                                                                  : 0);

    // These need the panel: the calendar labels, BtnSave's caption and colour, and a first empty
    // loans list through ClearReader.
    ShowCalendar();
    SwitchBusinessType(btLoan);
    ClearBook();
    ClearReader();
    // Everything can be scanned into the book input: copies, and readers' cards.
    EditBookInput->setFocus();
}

LoanAndReturnForm::~LoanAndReturnForm() = default;

// Lays out the reader box, the photo, the copy box and a side column with calendar, business
// label, switches and BtnSave, and wires the inputs to the lookups.
QWidget* LoanAndReturnForm::buildBusinessPanel()
{
    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 6, 8, 6);

    // Copy: input with its chooser, and the copy on screen.
    auto* bookBox = new QGroupBox(QStringLiteral("书刊"), panel);
    auto* bookForm = new QFormLayout(bookBox);
    CboBookFindCate = new QComboBox(bookBox);
    // Each item's data is the searched column; FindBook indexes bookSearchColumns by the combo
    // index, so items and list stay in the same order.
    for (const SearchColumn& c : bookSearchColumns())
        CboBookFindCate->addItem(c.caption, c.column);
    // ClickFocus keeps the combo out of the Tab cycle between the two inputs.
    CboBookFindCate->setFocusPolicy(Qt::ClickFocus);
    EditBookInput = new QLineEdit(bookBox);
    EditBookInput->setObjectName(QStringLiteral("EditBookInput"));
    EditBookInput->setPlaceholderText(QStringLiteral("扫描书刊条码或读者证卡 (F8)"));
    EditBookInput->setToolTip(QStringLiteral("书刊查找 (F8)：扫描读者证卡时换为该读者"));
    BtnFindBook = inputButton(QStringLiteral("…"), QStringLiteral("查找书刊"), bookBox);
    auto* bookInput = new QHBoxLayout;
    bookInput->addWidget(CboBookFindCate);
    bookInput->addWidget(EditBookInput, 1);
    bookInput->addWidget(BtnFindBook);
    bookForm->addRow(QStringLiteral("查找："), bookInput);
    EditBookName = display(bookBox);
    EditBookBarCode = display(bookBox);
    EditISBNISSN = display(bookBox);
    EditBookRoomPos = display(bookBox);
    bookForm->addRow(QStringLiteral("书刊名称"), EditBookName);
    bookForm->addRow(QStringLiteral("书刊条码"), EditBookBarCode);
    bookForm->addRow(QStringLiteral("ISBN/ISSN"), EditISBNISSN);
    bookForm->addRow(QStringLiteral("书室架位"), EditBookRoomPos);
    // Enter and the "…" button both run the same lookup on the input's text.
    connect(EditBookInput, &QLineEdit::returnPressed, this, &LoanAndReturnForm::FindBook);
    connect(BtnFindBook, &QToolButton::clicked, this, &LoanAndReturnForm::FindBook);

    // Reader: input with its chooser and card buttons, and the reader on screen.
    auto* readerBox = new QGroupBox(QStringLiteral("读者"), panel);
    auto* readerForm = new QFormLayout(readerBox);
    CboReaderFindCate = new QComboBox(readerBox);
    for (const SearchColumn& c : readerSearchColumns())
        CboReaderFindCate->addItem(c.caption, c.column);
    CboReaderFindCate->setFocusPolicy(Qt::ClickFocus);
    EditReaderInput = new QLineEdit(readerBox);
    EditReaderInput->setObjectName(QStringLiteral("EditReaderInput"));
    EditReaderInput->setPlaceholderText(QStringLiteral("扫描读者证卡 (F4)"));
    EditReaderInput->setToolTip(QStringLiteral("读者查找 (F4)"));
    // The filter catches F2 and F3 while this input has focus.
    EditReaderInput->installEventFilter(this);
    BtnFindReader = inputButton(QStringLiteral("…"), QStringLiteral("查找读者"), readerBox);
    BtnReadIDCard =
        inputButton(QStringLiteral("身份证"), QStringLiteral("从身份证阅读器读取信息 (F2)"), readerBox);
    BtnReadICCard =
        inputButton(QStringLiteral("IC 卡"), QStringLiteral("从 IC 卡读写器读取信息 (F3)"), readerBox);
    auto* readerInput = new QHBoxLayout;
    readerInput->addWidget(CboReaderFindCate);
    readerInput->addWidget(EditReaderInput, 1);
    readerInput->addWidget(BtnFindReader);
    readerInput->addWidget(BtnReadIDCard);
    readerInput->addWidget(BtnReadICCard);
    readerForm->addRow(QStringLiteral("查找："), readerInput);
    EditReaderName = display(readerBox);
    EditCardID = display(readerBox);
    EditReaderCate = display(readerBox);
    EditIDCard = display(readerBox);
    readerForm->addRow(QStringLiteral("读者姓名"), EditReaderName);
    readerForm->addRow(QStringLiteral("证卡编码"), EditCardID);
    readerForm->addRow(QStringLiteral("读者类别"), EditReaderCate);
    readerForm->addRow(QStringLiteral("身份证号"), EditIDCard);
    // Hidden until a card read fails; each new read hides it first.
    PanCardReaderErrorMsg = new QLabel(QStringLiteral("身份证阅读器：未连接设备"), readerBox);
    PanCardReaderErrorMsg->setStyleSheet(QStringLiteral("color: white; background: #c62828; padding: 2px;"));
    PanCardReaderErrorMsg->hide();
    readerForm->addRow(PanCardReaderErrorMsg);
    // FindReader's argument: 0 searches the typed text, 1 reads the ID card, 2 reads the IC card.
    connect(EditReaderInput, &QLineEdit::returnPressed, this, [this] { FindReader(0); });
    connect(BtnFindReader, &QToolButton::clicked, this, [this] { FindReader(0); });
    connect(BtnReadIDCard, &QToolButton::clicked, this, [this] { FindReader(1); });
    connect(BtnReadICCard, &QToolButton::clicked, this, [this] { FindReader(2); });

    // Photograph with its placeholder.
    auto* photo = new QWidget(panel);
    // RefreshReaderLoans scales photos to 116 × 146, 4 pixels inside this size.
    photo->setFixedSize(120, 150);
    photo->setStyleSheet(QStringLiteral("background: #f4f4f4; border: 1px solid #c0c0c0;"));
    auto* photoLay = new QVBoxLayout(photo);
    photoLay->setContentsMargins(1, 1, 1, 1);
    // Filtered so a double click opens the full photo.
    ImgReader = new QLabel(photo);
    ImgReader->setAlignment(Qt::AlignCenter);
    ImgReader->setScaledContents(false);
    ImgReader->installEventFilter(this);
    // Shown instead of ImgReader when the reader has no picture row.
    PanReaderPhoto = new QLabel(QStringLiteral("(读者照片)"), photo);
    PanReaderPhoto->setAlignment(Qt::AlignCenter);
    photoLay->addWidget(ImgReader);
    photoLay->addWidget(PanReaderPhoto);

    // Calendar of the business date, the business and its button.
    auto* side = new QVBoxLayout;
    PanYearMonth = new QLabel(panel);
    PanDay = new QLabel(panel);
    PanWeek = new QLabel(panel);
    for (QLabel* l : {PanYearMonth, PanDay, PanWeek})
        l->setAlignment(Qt::AlignCenter);
    PanDay->setStyleSheet(QStringLiteral("color: #d32f2f; font-size: 40px; font-weight: bold;"));
    PanDay->setToolTip(QStringLiteral("双击可临时改变借阅日期"));
    // Filtered so a double click on the day changes the business date.
    PanDay->installEventFilter(this);
    LblBusiness = new QLabel(panel);
    LblBusiness->setAlignment(Qt::AlignCenter);
    side->addWidget(PanYearMonth);
    side->addWidget(PanDay);
    side->addWidget(PanWeek);
    side->addWidget(LblBusiness);
    auto* switches = new QHBoxLayout;
    // Each button shows its action, so text, shortcut and trigger stay the same as in the toolbar.
    for (QAction* a : {SetBusinessTypeLoan, SetBusinessTypeReturn, SetBusinessTypeReloan}) {
        auto* b = new QToolButton(panel);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        switches->addWidget(b);
    }
    side->addLayout(switches);
    // Text and colour come from SwitchBusinessType; with no focus and no auto-default, Enter in an
    // input runs that input's lookup, never this button.
    BtnSave = new QPushButton(panel);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setMinimumHeight(40);
    BtnSave->setAutoDefault(false);
    BtnSave->setFocusPolicy(Qt::NoFocus);
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    side->addWidget(BtnSave);
    side->addStretch();

    // Reader, photo, copy, then the side column, stretched 3 : 0 : 3 : 1.
    row->addWidget(readerBox, 3);
    row->addWidget(photo, 0, Qt::AlignTop);
    row->addWidget(bookBox, 3);
    row->addLayout(side, 1);
    return panel;
}

// Triggers the switch action, as F5 to F7 would; any other parameter leaves the current business.
void LoanAndReturnForm::applyParameter(const QString& parameter)
{
    if (parameter == QLatin1String("Loan"))
        SetBusinessTypeLoan->trigger();
    else if (parameter == QLatin1String("Return"))
        SetBusinessTypeReturn->trigger();
    else if (parameter == QLatin1String("Reloan"))
        SetBusinessTypeReloan->trigger();
}

// Shows BusinessDate, so a temporary date set by changeBusinessDate shows here too.
void LoanAndReturnForm::ShowCalendar()
{
    const QDate d = BusinessDate().date();
    PanYearMonth->setText(d.toString(QStringLiteral("yyyy年MM月")));
    PanDay->setText(d.toString(QStringLiteral("dd")));
    // The weekday name is Chinese whatever the system locale.
    PanWeek->setText(QLocale(QLocale::Chinese, QLocale::China).dayName(d.dayOfWeek(), QLocale::LongFormat));
}

// Only changes the look and m_businessType; the copy and reader on screen stay.
void LoanAndReturnForm::SwitchBusinessType(BusinessType type)
{
    const BusinessLook& look = kLooks[type];
    LblBusiness->setText(QString::fromUtf8(look.name));
    LblBusiness->setStyleSheet(
        QStringLiteral("color: %1; font-size: 22px; font-weight: bold;").arg(QLatin1String(look.colour)));
    BtnSave->setText(QString::fromUtf8(look.caption));
    BtnSave->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; font-size: 16px; font-weight: bold; }")
            .arg(QLatin1String(look.colour)));
    // BtnSaveClick, the row algorithm and the confirm question all read this.
    m_businessType = type;
    // Returns and renewals start from the copy: its borrower comes with it.
    if (type != btLoan && m_book == 0 && EditReaderInput->hasFocus())
        EditBookInput->setFocus();
}

// Returns Taken when the dataset stands on one row: three matching rows with pick true go to the
// drop-down, where a cancel gives NotTaken; with pick false they give NotTaken at once, which the
// fallback callers treat as no match.
LoanAndReturnForm::Lookup LoanAndReturnForm::lookUp(QLineEdit* input, Dataset& rows, const QString& sql,
                                                    bool pick)
{
    OpenQuery(rows, sql);
    if (rows.isEmpty())
        return Lookup::NotFound;
    if (rows.recordCount() == 1) {
        // Positions the dataset so takeCopy and takeReader read the row taken.
        rows.first();
        return Lookup::Taken;
    }
    if (!pick)
        return Lookup::NotTaken;
    return ShowDropDown(input, rows, true) ? Lookup::Taken : Lookup::NotTaken;
}

// Shows the copy from m_copies's current row, empties the input for the next scan, and lets
// BtnSaveClick either ask for the reader or confirm the business.
void LoanAndReturnForm::takeCopy(QLineEdit* input)
{
    PanScanStatus->clear();
    // ShowCopy finds m_copies already on this copy and does not query again.
    ShowCopy(m_copies.value(QStringLiteral("CopyID")).toInt());
    input->clear();
    BtnSaveClick();
}

// The reader counterpart of takeCopy; ShowReader reuses m_readers's current row.
void LoanAndReturnForm::takeReader(QLineEdit* input)
{
    PanScanStatus->clear();
    ShowReader(m_readers.value(QStringLiteral("ReaderID")).toInt());
    input->clear();
    BtnSaveClick();
}

// The input keeps its text, selected, so the operator sees what failed and the next scan
// overwrites it.
void LoanAndReturnForm::notFound(QLineEdit* input, const QString& status)
{
    PanScanStatus->setText(status);
    DeskSound::warn();
    input->setFocus();
    input->selectAll();
}

// Every refusal or failure warning goes with the desk beep.
void LoanAndReturnForm::warn(const QString& message)
{
    DeskSound::warn();
    ShowWarning(message);
}

// Looks the input up as a copy by the chosen column and, failing that, as a reader by the first
// reader column.
void LoanAndReturnForm::FindBook()
{
    // An index of -1 falls back to the first column, so at() is always given a valid index.
    if (CboBookFindCate->currentIndex() < 0)
        CboBookFindCate->setCurrentIndex(0);
    const SearchColumn& column = bookSearchColumns().at(CboBookFindCate->currentIndex());
    const QString text = EditBookInput->text().trimmed();
    const SqlDialect& dialect = mainConnection().dialect();
    // NotTaken returns quietly: several copies were found and none chosen, so no "not found" is
    // shown.
    switch (lookUp(EditBookInput, m_copies, CopiesSelect(searchCondition(column, text, dialect)))) {
    case Lookup::Taken:
        takeCopy(EditBookInput);
        return;
    case Lookup::NotTaken:
        return;
    case Lookup::NotFound:
        break;
    }
    // No copy: a reader's card scanned here changes the reader.
    if (!text.isEmpty() && lookUp(EditBookInput, m_readers,
                                  ReadersSelect(searchCondition(readerSearchColumns().at(0), text, dialect)),
                                  false) == Lookup::Taken) {
        // The fallback searches the first reader column without a pick list, so several readers
        // matching the text end in "not found".
        takeReader(EditBookInput);
        return;
    }
    // An empty input gives the message without text.
    notFound(EditBookInput,
             text.isEmpty() ? QStringLiteral("未找到书刊。") : QStringLiteral("未找到书刊：%1").arg(text));
}

// Buttons 1 and 2 only fill the input from a card reader, and that path calls back here with 0.
void LoanAndReturnForm::FindReader(int button)
{
    if (button == 1) {
        ReadIDCardIntoReaderInput();
        return;
    }
    if (button == 2) {
        ReadICCardIntoReaderInput();
        return;
    }
    if (CboReaderFindCate->currentIndex() < 0)
        CboReaderFindCate->setCurrentIndex(0);
    const SearchColumn& column = readerSearchColumns().at(CboReaderFindCate->currentIndex());
    const QString text = EditReaderInput->text().trimmed();
    const SqlDialect& dialect = mainConnection().dialect();
    switch (lookUp(EditReaderInput, m_readers, ReadersSelect(searchCondition(column, text, dialect)))) {
    case Lookup::Taken:
        takeReader(EditReaderInput);
        return;
    case Lookup::NotTaken:
        return;
    case Lookup::NotFound:
        break;
    }
    // No reader: a copy's barcode scanned here is taken as that copy.
    if (!text.isEmpty() && lookUp(EditReaderInput, m_copies,
                                  CopiesSelect(searchCondition(bookSearchColumns().at(0), text, dialect)),
                                  false) == Lookup::Taken) {
        // The reverse fallback: a copy found by the first book column takes the copy, even though
        // the scan went into the reader input.
        takeCopy(EditReaderInput);
        return;
    }
    notFound(EditReaderInput,
             text.isEmpty() ? QStringLiteral("未找到读者。") : QStringLiteral("未找到读者：%1").arg(text));
}

// Reuses m_copies when it already stands on the copy, else queries it by CopyID; an unknown id
// clears the copy. A copy that is out on loan then brings its borrower onto the screen, replacing
// any reader there; a copy not lent gives 0 and keeps the current reader.
void LoanAndReturnForm::ShowCopy(int copyId)
{
    Dataset& copies = m_copies;
    if (!(copies.isOpen() && !copies.isEmpty() && copies.value(QStringLiteral("CopyID")).toInt() == copyId)) {
        OpenQuery(copies, CopiesSelect(QStringLiteral("CopyID = %1").arg(copyId)));
        if (!copies.isEmpty())
            copies.first();
    }
    if (copies.isEmpty()) {
        ClearBook();
        return;
    }
    m_book = copies.value(QStringLiteral("CopyID")).toInt();
    // A joined select may name the column with its table, so whichever name the dataset has is
    // used.
    const QString bookIdField = copies.hasField(QStringLiteral("Copies_tab.BookID"))
                                    ? QStringLiteral("Copies_tab.BookID")
                                    : QStringLiteral("BookID");
    m_bookId = copies.value(bookIdField).toInt();
    EditBookName->setText(copies.text(QStringLiteral("BookName")));
    EditBookBarCode->setText(copies.text(QStringLiteral("BookBarCode")));
    EditISBNISSN->setText(copies.text(QStringLiteral("ISBNISSN")));
    // Room and position share one field, joined by a space.
    EditBookRoomPos->setText(copies.text(QStringLiteral("BookRoom")) + QLatin1Char(' ') +
                             copies.text(QStringLiteral("BookPos")));
    // The borrower of a lent copy replaces whatever reader was on screen.
    if (const int borrower = m_service.findBorrower(m_book))
        ShowReader(borrower);
}

// m_slips is told first, even when the same reader is shown again or the id is not found.
void LoanAndReturnForm::ShowReader(int readerId)
{
    // The next reader comes: the automatic slip of the one before.
    m_slips.readerComing(readerId);
    // A reader already current in m_readers, as after takeReader, is not queried again.
    Dataset& readers = m_readers;
    if (!(readers.isOpen() && !readers.isEmpty() &&
          readers.value(QStringLiteral("ReaderID")).toInt() == readerId))
        OpenQuery(readers, QStringLiteral("SELECT * FROM Readers_view WHERE ReaderID = %1").arg(readerId));
    // An unknown id leaves no reader: m_reader becomes 0 and the list empties.
    if (readers.isEmpty()) {
        ClearReader();
        return;
    }
    m_reader = readers.value(QStringLiteral("ReaderID")).toInt();
    EditReaderName->setText(readers.text(QStringLiteral("ReaderName")));
    EditCardID->setText(readers.text(QStringLiteral("CardID")));
    EditReaderCate->setText(readers.text(QStringLiteral("ReaderCateName")));
    EditIDCard->setText(readers.text(QStringLiteral("IDCard")));
    // RefreshReaderLoans reads m_reader, so it must follow the assignment above.
    RefreshReaderLoans();
    // Said as soon as the card is on screen; the loan itself is refused by the service.
    if (const QDate expiry = readerCardExpiry(mainConnection(), m_reader);
        cardExpiredOn(expiry, BusinessDate().date())) {
        // Expiry is judged against the business date, so a temporary date can raise or hide this
        // warning; the reader stays on screen either way.
        PanScanStatus->setText(
            QStringLiteral("借书证已过期（有效期至 %1）").arg(expiry.toString(QStringLiteral("yyyy-MM-dd"))));
        DeskSound::warn();
    }
}

// Reopens the loans list for m_reader and loads the reader's first picture into the photo frame.
void LoanAndReturnForm::RefreshReaderLoans()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every exit from this method, including an exception out of OpenQuery.
    struct Restore
    {
        ~Restore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    OpenQuery(*GetDataSet(), loanListSql());
    Dataset& pictures = m_pictures;
    OpenQuery(pictures,
              QStringLiteral("SELECT * FROM Pictures_tab WHERE PictureCate = 'Reader' AND JoinID = %1")
                  .arg(m_reader));
    QPixmap photo;
    // m_hasPhoto also gates the preview in eventFilter, which reads m_pictures's current row
    // later, so the dataset stays open until done.
    m_hasPhoto = !pictures.isEmpty();
    if (m_hasPhoto) {
        pictures.first();
        photo.loadFromData(pictures.value(QStringLiteral("PicContent")).toByteArray());
    }
    // Bytes that do not decode still count as a photo: ImgReader shows blank and the placeholder
    // stays hidden.
    ImgReader->setPixmap(
        photo.isNull() ? QPixmap() : photo.scaled(116, 146, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ImgReader->setVisible(m_hasPhoto);
    PanReaderPhoto->setVisible(!m_hasPhoto);
}

// Clears only the copy; the reader, the list and the scan status stay.
void LoanAndReturnForm::ClearBook()
{
    m_book = 0;
    m_bookId = 0;
    for (QLineEdit* e : {EditBookInput, EditBookName, EditBookBarCode, EditISBNISSN, EditBookRoomPos})
        e->clear();
}

// Unlike ClearBook, also reopens the list and photo, now for reader 0.
void LoanAndReturnForm::ClearReader()
{
    m_reader = 0;
    for (QLineEdit* e : {EditReaderInput, EditReaderName, EditCardID, EditReaderCate, EditIDCard})
        e->clear();
    RefreshReaderLoans();
}

// m_book and m_reader are passed as they are, 0 included; the service decides whether the pair is
// acceptable.
LoanResult LoanAndReturnForm::runBusiness(BusinessType type)
{
    LoanResult r;
    switch (type) {
    case btLoan:
        r = m_service.lend(m_book, m_reader);
        break;
    case btReturn:
        r = m_service.giveBack(m_book, m_reader);
        break;
    case btReloan:
        r = m_service.renew(m_book, m_reader);
        break;
    }
    if (!r.ok())
        warn(r.message);
    return r;
}

// True means nothing was refused: a missing copy or reader only moves the focus to its input, and
// a declined confirmation leaves both on screen.
bool LoanAndReturnForm::BtnSaveClick()
{
    if (m_book == 0) {
        EditBookInput->setFocus();
        return true;
    }
    if (m_reader == 0) {
        EditReaderInput->setFocus();
        return true;
    }
    // The second line says who gets what, before Enter is pressed.
    const QString question =
        BtnSave->text() +
        QStringLiteral("？\n读者：%1　书刊：%2").arg(EditReaderName->text(), EditBookName->text());
    // The question is BtnSave's caption with the reader's and the copy's names, so the operator
    // sees who gets what.
    if (!Confirm(question))
        return true;
    const LoanResult r = runBusiness(m_businessType);
    // Only a business that succeeded is counted toward the reader's slip.
    if (r.ok())
        m_slips.noteBusiness(m_reader);
    if (!r.ok()) {
        // A refused copy must not go to the next reader scanned; a busy
        // database keeps both for another try.
        if (r.outcome != LoanResult::Busy && m_businessType != btReturn) {
            ClearBook();
            EditBookInput->setFocus();
        }
        return false;
    }
    // After a loan the reader stays and the list reopens with the new loan; after a return or
    // renewal the reader leaves with the copy.
    ClearBook();
    if (m_businessType == btLoan)
        ShowReader(m_reader);
    else
        ClearReader();
    EditBookInput->setFocus();
    return true;
}

// Runs the current business on a list row; ignored in loan mode, where a listed copy is already
// lent.
void LoanAndReturnForm::loanRowActivated()
{
    Dataset* loans = GetDataSet();
    if (loans->isEmpty() || m_businessType == btLoan)
        return;
    // The view's row is copied to the dataset, so the values below come from the row the operator
    // clicked.
    const int row = grid()->view()->currentIndex().row();
    if (row >= 0)
        loans->setCurrentRow(row);
    // Read before ShowCopy, whose ShowReader reopens this dataset and loses the row.
    const int reader = loans->value(QStringLiteral("ReaderID")).toInt();
    ShowCopy(loans->value(QStringLiteral("CopyID")).toInt());
    // A refused business may have brought a reader from another room through ShowCopy; only that
    // case clears the reader.
    if (!BtnSaveClick()) {
        // a refused business leaves the screen as it was, within the operator's room
        if (m_reader != 0 && !readerInRoom(m_reader))
            ClearReader();
        return;
    }
    // A return or renewal clears the reader, so the row's reader is shown again, when in the room,
    // to go on with their other loans.
    ShowReaderInRoom(reader);
}

// With no room condition every reader passes without a query; otherwise the reader passes when
// ReadersSelect yields a row for them.
bool LoanAndReturnForm::readerInRoom(int readerId)
{
    if (BookRoomCondition().isEmpty())
        return true;
    return mainConnection()
               .scalar(QStringLiteral("SELECT COUNT(*) FROM (%1) AS R")
                           .arg(ReadersSelect(QStringLiteral("ReaderID = %1").arg(readerId))))
               .toInt() > 0;
}

void LoanAndReturnForm::ShowReaderInRoom(int readerId)
{
    if (readerInRoom(readerId))
        ShowReader(readerId);
    else
        ClearReader();
}

// Without a room condition the reader's open loans are the whole statement. With one, the room
// test is added through SQLBuilder::WhereAlways, OR'd with the reader: reader 42 gives "(room OR
// ReaderID = 42)", and no reader gives the room alone.
QString LoanAndReturnForm::loanListSql() const
{
    QString sql = LoanListSelect(QStringLiteral("IsReturn = 0 AND ReaderID = %1").arg(m_reader), true);
    const QString room = BookRoomCondition(QStringLiteral("CopyID IN(SELECT CopyID FROM Copies_tab WHERE "),
                                           QStringLiteral(")"));
    if (room.isEmpty())
        return sql;
    // WhereAlways works on the statement as a list of lines, so it is split and joined on
    // newlines.
    QStringList lines = sql.split(QLatin1Char('\n'));
    SQLBuilder::WhereAlways(lines, m_reader ? QStringLiteral("(%1 OR ReaderID = %2)").arg(room).arg(m_reader)
                                            : room);
    return lines.join(QLatin1Char('\n'));
}

// Fields the dataset lacks are skipped, so a changed column list does not break the sizing.
void LoanAndReturnForm::sizeLoanColumns()
{
    // 书刊名称 and 应还日期 in sight on a 1280 × 800 screen.
    static const struct
    {
        const char* field;
        int width;
    } widths[] = {{"LoanDate", 84},   {"LoanTime", 70},  {"ShouldReturnDate", 84},
                  {"ExceedDays", 64}, {"ISBNISSN", 118}, {"BookName", 300}};
    Dataset* loans = GetDataSet();
    for (const auto& w : widths) {
        const int column = loans->fieldIndex(QLatin1String(w.field));
        if (column >= 0)
            grid()->view()->setColumnWidth(column, w.width);
    }
}

// A cancelled dialog changes nothing. The date goes to the service, which serves BusinessDate to
// the calendar and the expiry check.
void LoanAndReturnForm::changeBusinessDate()
{
    QDate date = BusinessDate().date();
    if (!InputDate(
            QStringLiteral(
                "此操作用于临时改变借阅日期。借出归还续借窗口关闭后，日期将失效，再次打开需要重新设置。"),
            date))
        return;
    m_service.setTemporaryDate(date);
    ShowCalendar();
}

// A failed read shows the reader's error and leaves the input as it was.
void LoanAndReturnForm::ReadIDCardIntoReaderInput()
{
    PanCardReaderErrorMsg->hide();
    QString number, error;
    if (!deskCardReaders().readIdCard(number, error)) {
        PanCardReaderErrorMsg->setText(QStringLiteral("身份证阅读器：") + error);
        PanCardReaderErrorMsg->show();
        return;
    }
    // A successful read searches by the last reader column, then runs the ordinary lookup with its
    // fallbacks.
    CboReaderFindCate->setCurrentIndex(CboReaderFindCate->count() - 1);
    EditReaderInput->setText(number);
    FindReader(0);
}

void LoanAndReturnForm::ReadICCardIntoReaderInput()
{
    PanCardReaderErrorMsg->hide();
    QString number, error;
    // An empty number also counts as a failure, possibly with an empty error after the prefix.
    if (!deskCardReaders().readIcCard(number, error) || number.isEmpty()) {
        PanCardReaderErrorMsg->setText(QStringLiteral("IC 卡读写器：") + error);
        PanCardReaderErrorMsg->show();
        return;
    }
    // IC card numbers are searched in the first reader column.
    CboReaderFindCate->setCurrentIndex(0);
    EditReaderInput->setText(number);
    FindReader(0);
}

// The config file is read on every call, so a changed AutoRead setting takes effect at the next
// tick.
bool LoanAndReturnForm::IsAutoRead(const QString& section) const
{
    return IniFile(AppPaths::configFile()).readBoolean(section, QStringLiteral("AutoRead"), false);
}

// Reads only while the reader input has focus, is empty and the window is active; text left after
// a failed lookup stops further reads until the input is cleared. Both readers may be read in one
// tick.
void LoanAndReturnForm::cardReaderTick()
{
    if (!EditReaderInput->hasFocus() || !EditReaderInput->text().isEmpty() || !isActiveWindow())
        return;
    if (IsAutoRead(QStringLiteral("IDCardReader")))
        ReadIDCardIntoReaderInput();
    if (IsAutoRead(QStringLiteral("ICCardReader")))
        ReadICCardIntoReaderInput();
}

// Shift+Esc and other modified Esc presses still reach FatherForm.
void LoanAndReturnForm::keyPressEvent(QKeyEvent* event)
{
    // Esc would close the desk and lose the reader on screen: it closes only
    // pick lists and boxes, which are windows of their own.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    FatherForm::keyPressEvent(event);
}

// Returning true consumes the event, so F2 and F3 never reach the reader input.
bool LoanAndReturnForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditReaderInput && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F2 || key == Qt::Key_F3) {
            FindReader(key == Qt::Key_F2 ? 1 : 2);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == PanDay) {
            changeBusinessDate();
            return true;
        }
        if (watched == ImgReader && m_hasPhoto) {
            QImage photo;
            // Decodes the full picture from m_pictures's current row rather than the scaled pixmap
            // on screen.
            photo.loadFromData(m_pictures.value(QStringLiteral("PicContent")).toByteArray());
            PicPreviewForm preview(photo, this);
            execGivingBackKeyboard(preview);
            return true;
        }
    }
    return FatherForm::eventFilter(watched, event);
}

// The timer stops before anything closes, so no tick reads a card during shutdown; the combo
// indices are saved for the next opening, and the window's own datasets close before FatherForm
// finishes.
void LoanAndReturnForm::done(int result)
{
    CardReaderTimer->stop();
    IniFile ini(AppPaths::configFile());
    ini.writeInteger(kUi, kLastBookFindCate, CboBookFindCate->currentIndex());
    ini.writeInteger(kUi, kLastReaderFindCate, CboReaderFindCate->currentIndex());
    m_copies.close();
    m_readers.close();
    m_pictures.close();
    FatherForm::done(result);
}

} // namespace dedizo
