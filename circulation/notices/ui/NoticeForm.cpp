/*
 * Dialog that picks loans for notices, edits the wording, previews the result and sends it out by
 * printing or by writing a PDF or .xlsx file. query parses the editor's wording first, then reads
 * the loans matching choice(), fills the book grid and builds a NoticeDocument whose pages go into
 * the preview. It keeps the conditions and layout it used in m_queried and m_queriedLayout, so
 * later output and recording follow the last query rather than the controls. Each output path runs
 * readyToSend, writes, and then askAndRecord confirms, records the notices and queries again.
 * Wording is kept per kind and layout in m_texts while the radio buttons switch, and saveText
 * stores it through the connection.
 */
#include "circulation/notices/ui/NoticeForm.h"

#include "core/DataModule.h"
#include "core/Prompts.h"
#include "core/UserInfo.h"
#include "core/ui/ActionTags.h"
#include "core/ui/ToolBarMnemonics.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// Function-local static shared by every form; the default shows a print dialog with page ranges
// enabled and reports true only when the user accepts it.
NoticeForm::PrintDialogRunner& printDialogRunner()
{
    static NoticeForm::PrintDialogRunner runner = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        return dialog.exec() == QDialog::Accepted;
    };
    return runner;
}

// Read when a form builds its date field, so a replacement set later affects only forms created
// afterwards.
std::function<QDate()>& todayFn()
{
    static std::function<QDate()> today = [] { return QDate::currentDate(); };
    return today;
}

// First entry of the room box; choice() treats index 0 as no room filter.
const QString kAll = QStringLiteral("<全部>");

// The UserRole data of ticked items in list order; an empty result is taken as all, as the hint
// under the lists tells the user.
QList<QVariant> checkedData(const QListWidget* list)
{
    QList<QVariant> out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->data(Qt::UserRole);
    return out;
}

QListWidget* checkList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setMaximumHeight(110);
    // Space on the current item ticks it, as a user expects of a list of boxes.
    return list;
}

void addCheckItem(QListWidget* list, const QString& text, const QVariant& data)
{
    // Items start unticked and carry their value in UserRole for checkedData to collect.
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, data);
}

} // namespace

void NoticeForm::setPrintDialogRunner(PrintDialogRunner runner)
{
    printDialogRunner() = std::move(runner);
}

void NoticeForm::setToday(std::function<QDate()> today)
{
    // A null function restores the real current date instead of leaving the static empty.
    todayFn() = today ? std::move(today) : [] { return QDate::currentDate(); };
}

NoticeForm::NoticeForm(QWidget* parent, Connection* connection)
    : QDialog(parent), m_conn(connection ? *connection : mainConnection())
{
    setObjectName(QStringLiteral("NoticeForm"));
    setWindowTitle(QStringLiteral("催还通知"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1180, 760);
    // The toolbar must exist before the outer layout adds it below.
    buildActions();

    QWidget* conditions = buildConditions();
    Tabs = new QTabWidget(this);
    Preview = new QTextBrowser(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setFocusPolicy(Qt::ClickFocus);
    m_rows = new NoticeRowsModel(this);
    GridBooks = new QTableView(this);
    GridBooks->setModel(m_rows);
    GridBooks->verticalHeader()->hide();
    GridBooks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridBooks->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tabs->addTab(Preview, QStringLiteral("通知预览"));
    Tabs->addTab(GridBooks, QStringLiteral("书刊清单"));
    LblSummary = new QLabel(this);
    LblSummary->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(LblSummary);
    rightLayout->addWidget(Tabs, 1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(conditions);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ToolBar);
    layout->addWidget(splitter, 1);

    // m_shownKey is still empty, so this only loads the first wording into the editor without
    // saving anything back.
    kindOrLayoutChanged();
    SpinDays->setFocus();
    SpinDays->selectAll();
}

NoticeForm::~NoticeForm() = default;

void NoticeForm::buildActions()
{
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Shortcuts are window-wide so F5 and F10 work wherever focus is inside the dialog.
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
    ActionQuery = add(QStringLiteral("查询预览(F5)"), TagNone, QKeySequence(Qt::Key_F5));
    ToolBar->addSeparator();
    ActionPrint = add(QStringLiteral("打印(&P)"), TagPrint);
    ActionPdf = add(QStringLiteral("导出 PDF(&F)"), TagPrint);
    ActionXlsx = add(QStringLiteral("导出 Excel(&X)"), TagPrint);
    ActionRecord = add(QStringLiteral("记录已送出(F10)"), TagOperate, QKeySequence(Qt::Key_F10));
    ToolBar->addSeparator();
    ActionSaveText = add(QStringLiteral("保存通知文字(&S)"), TagOperate);
    ActionDefaultText = add(QStringLiteral("恢复默认文字(&D)"), TagNone);
    ToolBar->addSeparator();
    ActionExit = add(QStringLiteral("关闭(&C)"), TagNone);
    enableToolBarMnemonics(ToolBar);
    // A lambda because query returns a bool that the signal has no use for.
    connect(ActionQuery, &QAction::triggered, this, [this] { query(); });
    connect(ActionPrint, &QAction::triggered, this, &NoticeForm::printNotices);
    connect(ActionPdf, &QAction::triggered, this, &NoticeForm::writePdf);
    connect(ActionXlsx, &QAction::triggered, this, &NoticeForm::writeXlsx);
    connect(ActionRecord, &QAction::triggered, this, &NoticeForm::recordSent);
    connect(ActionSaveText, &QAction::triggered, this, &NoticeForm::saveText);
    connect(ActionDefaultText, &QAction::triggered, this, &NoticeForm::defaultText);
    connect(ActionExit, &QAction::triggered, this, &QDialog::accept);
}

QWidget* NoticeForm::buildConditions()
{
    auto* panel = new QWidget(this);
    auto* box = new QGroupBox(QStringLiteral("通知哪些借阅"), panel);
    RbOverdue = new QRadioButton(QStringLiteral("逾期催还(&O)"), box);
    RbReminder = new QRadioButton(QStringLiteral("到期提醒(&T)"), box);
    SpinDays = new QSpinBox(box);
    SpinDays->setObjectName(QStringLiteral("SpinDays"));
    SpinDays->setRange(0, 3650);
    SpinDays->setValue(1);
    LblDays = new QLabel(box);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(RbOverdue);
    kindRow->addWidget(RbReminder);
    kindRow->addStretch();
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(SpinDays);
    daysRow->addWidget(LblDays, 1);
    CboRoom = new QComboBox(box);
    ListClasses = checkList(box);
    ListClasses->setObjectName(QStringLiteral("ListClasses"));
    ListCategories = checkList(box);
    // CboRoom and both lists must already exist, since reloadChoices fills them.
    reloadChoices();
    DateToday = new QDateEdit(todayFn()(), box);
    DateToday->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateToday->setCalendarPopup(true);
    RbByClass = new QRadioButton(QStringLiteral("按班级，交班主任(&B)"), box);
    RbByReader = new QRadioButton(QStringLiteral("按读者，每人一封(&E)"), box);
    auto* layoutRow = new QHBoxLayout;
    layoutRow->addWidget(RbByClass);
    layoutRow->addWidget(RbByReader);
    layoutRow->addStretch();

    // Radio buttons of one box exclude each other unless grouped.
    auto* kinds = new QButtonGroup(box);
    kinds->addButton(RbOverdue);
    kinds->addButton(RbReminder);
    auto* layouts = new QButtonGroup(box);
    layouts->addButton(RbByClass);
    layouts->addButton(RbByReader);
    auto buddy = [box](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, box);
        label->setBuddy(field);
        return label;
    };
    // The defaults are set before the toggled handlers are connected below, so they do not call
    // kindOrLayoutChanged before EditText exists; the constructor calls it instead.
    RbOverdue->setChecked(true);
    RbByClass->setChecked(true);
    auto* form = new QFormLayout(box);
    form->addRow(QStringLiteral("通知类别："), kindRow);
    form->addRow(buddy(QStringLiteral("天数(&N)："), SpinDays), daysRow);
    form->addRow(buddy(QStringLiteral("所在书室(&M)："), CboRoom), CboRoom);
    form->addRow(buddy(QStringLiteral("班级(&L)："), ListClasses), ListClasses);
    form->addRow(buddy(QStringLiteral("读者类别(&K)："), ListCategories), ListCategories);
    form->addRow(buddy(QStringLiteral("通知日期(&A)："), DateToday), DateToday);
    form->addRow(QStringLiteral("打印方式："), layoutRow);
    auto* classHint = new QLabel(QStringLiteral("班级、类别不勾选即为全部；空格键勾选。"), box);
    classHint->setStyleSheet(QStringLiteral("color: #666;"));
    form->addRow(QString(), classHint);

    auto* textBox = new QGroupBox(QStringLiteral("通知文字（本馆自己的措辞，按通知类别分别保存）"), panel);
    EditText = new QPlainTextEdit(textBox);
    EditText->setObjectName(QStringLiteral("EditText"));
    EditText->setTabChangesFocus(true);
    LblHelp = new QLabel(textBox);
    LblHelp->setWordWrap(true);
    LblHelp->setStyleSheet(QStringLiteral("color: #555;"));
    LblHelp->setText(
        QStringLiteral("占位符：%1。%2 与 %3 之间的文字每本书重复一次。按班级打印时，文字印在书刊表格之上。")
            .arg(NoticeTemplate::placeholders().join(QStringLiteral(" ")), NoticeTemplate::loopStart(),
                 NoticeTemplate::loopEnd()));
    auto* textLabel = new QLabel(QStringLiteral("文字(&W)："), textBox);
    textLabel->setBuddy(EditText);
    auto* textLayout = new QVBoxLayout(textBox);
    textLayout->addWidget(textLabel);
    textLayout->addWidget(EditText, 1);
    textLayout->addWidget(LblHelp);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    layout->addWidget(textBox, 1);

    // toggled fires for the button turned off and the one turned on, so filtering on on runs the
    // switch once per change.
    for (QRadioButton* rb : {RbOverdue, RbReminder, RbByClass, RbByReader})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                kindOrLayoutChanged();
        });
    return panel;
}

void NoticeForm::reloadChoices()
{
    // Every list is cleared first, so ticks are lost; room index 0 is kAll, class items carry
    // their name and category items their id.
    CboRoom->clear();
    CboRoom->addItem(kAll);
    CboRoom->addItems(noticeRooms(m_conn));
    ListClasses->clear();
    for (const QString& c : noticeClasses(m_conn))
        addCheckItem(ListClasses, c, c);
    ListCategories->clear();
    for (const auto& [id, name] : noticeReaderCategories(m_conn))
        addCheckItem(ListCategories, name, id);
}

QString NoticeForm::textKey() const
{
    // Built from the current radio buttons, not from the last query.
    return noticeTextKey(choice().kind, layout());
}

void NoticeForm::kindOrLayoutChanged()
{
    const NoticeKind kind = RbOverdue->isChecked() ? NoticeKind::Overdue : NoticeKind::Reminder;
    LblDays->setText(kind == NoticeKind::Overdue ? QStringLiteral("天以上未还（逾期至少这么多天）")
                                                 : QStringLiteral("天内到期（含今天）"));
    // The editor's text is stored under the key it was shown for before switching. Editing the
    // overdue class wording, switching to the per-reader layout and back therefore brings the edit
    // back unsaved.
    if (!m_shownKey.isEmpty())
        m_texts[m_shownKey] = EditText->toPlainText();
    m_shownKey = textKey();
    if (!m_texts.contains(m_shownKey))
        m_texts[m_shownKey] = noticeText(m_conn, kind, layout());
    EditText->setPlainText(m_texts.value(m_shownKey));
}

NoticeChoice NoticeForm::choice() const
{
    NoticeChoice c;
    c.kind = RbOverdue->isChecked() ? NoticeKind::Overdue : NoticeKind::Reminder;
    c.days = SpinDays->value();
    // An empty room means no room filter; classes are collected by name and categories by id.
    c.room = CboRoom->currentIndex() > 0 ? CboRoom->currentText() : QString();
    for (const QVariant& v : checkedData(ListClasses))
        c.classes << v.toString();
    for (const QVariant& v : checkedData(ListCategories))
        c.categories << v.toInt();
    c.today = DateToday->date();
    return c;
}

NoticeLayout NoticeForm::layout() const
{
    return RbByClass->isChecked() ? NoticeLayout::ByClass : NoticeLayout::ByReader;
}

bool NoticeForm::wording(NoticeTemplate* text)
{
    QString error;
    *text = NoticeTemplate::parse(EditText->toPlainText(), layout(), &error);
    if (text->isValid())
        return true;
    Preview->setHtml(
        QStringLiteral("<p style=\"color: #c62828; font-size: 14px;\">%1</p>").arg(error.toHtmlEscaped()));
    prompts().message(Prompts::Icon::Warning, error);
    EditText->setFocus();
    return false;
}

NoticeDocument NoticeForm::document(const NoticeTemplate& text) const
{
    // Uses the queried conditions and layout, not the current controls, so the output matches the
    // last preview; the library name is read through the connection on each call.
    return NoticeDocument(
        m_queried.kind, m_queriedLayout, text,
        groupNotices(m_readers, m_queriedLayout, noticeLibraryName(m_conn), m_queried.today));
}

bool NoticeForm::query()
{
    NoticeTemplate text;
    // The wording is checked before loans are read, so a refused wording leaves the earlier
    // readers, grid and summary untouched.
    if (!wording(&text))
        return false;
    m_queried = choice();
    m_queriedLayout = layout();
    m_readers = readNoticeLoans(m_conn, m_queried);
    m_rows->setReaders(m_readers);
    GridBooks->resizeColumnsToContents();
    const NoticeDocument doc = document(text);
    int books = 0;
    for (const NoticeReader& r : m_readers)
        books += int(r.books.size());
    LblSummary->setText(m_readers.isEmpty() ? QStringLiteral("没有符合条件的借阅。")
                                            : QStringLiteral("%1：%2 页，%3 位读者，%4 册")
                                                  .arg(doc.title())
                                                  .arg(doc.pageCount())
                                                  .arg(m_readers.size())
                                                  .arg(books));
    // On screen a rule between the pages stands for the page break.
    QString pages;
    // Page 0 gets no rule, so n pages are separated by n−1 rules.
    for (int i = 0; i < doc.pageCount(); ++i)
        pages += (i > 0 ? QStringLiteral("<hr/>") : QString()) + doc.pageHtml(i);
    Preview->setHtml(pages);
    return true;
}

QString NoticeForm::previewHtml() const
{
    return Preview->toHtml();
}

// The conditions read again and the wording checked before anything goes out.
bool NoticeForm::readyToSend()
{
    if (!query())
        return false;
    // An empty result stops every output path with a message rather than producing an empty
    // document.
    if (m_readers.isEmpty()) {
        prompts().message(Prompts::Icon::Information,
                          QStringLiteral("没有符合条件的借阅，没有要打印的通知。"));
        return false;
    }
    return true;
}

void NoticeForm::printNotices()
{
    // readyToSend queries again, so the printout uses the conditions as they stand now.
    if (!readyToSend())
        return;
    NoticeTemplate text;
    wording(&text);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(document(text).title());
    // Cancelling the print dialog returns before printing and before any question about recording.
    if (!printDialogRunner()(printer, this))
        return;
    QTextDocument doc;
    doc.setHtml(document(text).html());
    doc.print(&printer);
    askAndRecord();
}

void NoticeForm::writePdf()
{
    if (!readyToSend())
        return;
    const QString path = prompts().saveFileName(
        QStringLiteral("导出 PDF"), QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("催还通知.pdf"));
    // An empty path means the save dialog was cancelled; nothing is written or recorded.
    if (path.isEmpty())
        return;
    NoticeTemplate text;
    wording(&text);
    QString error;
    // Recording is offered only after the file was written; on failure the message from writePdf
    // is shown instead.
    if (!document(text).writePdf(path, &error)) {
        prompts().message(Prompts::Icon::Warning, error);
        return;
    }
    askAndRecord();
}

void NoticeForm::writeXlsx()
{
    if (!readyToSend())
        return;
    const QString path = prompts().saveFileName(
        QStringLiteral("导出 Excel"), QStringLiteral("Excel 文件 (*.xlsx)"), QStringLiteral("催还通知.xlsx"));
    if (path.isEmpty())
        return;
    QString error;
    // The spreadsheet is built from the readers alone, so this path does not need the wording.
    if (!writeNoticeXlsx(m_readers, path, &error)) {
        prompts().message(Prompts::Icon::Warning, error);
        return;
    }
    askAndRecord();
}

void NoticeForm::askAndRecord()
{
    int books = 0;
    for (const NoticeReader& r : m_readers)
        books += int(r.books.size());
    // Cancel records nothing, and the notices can still be recorded later with F10.
    if (!prompts().confirm(
            QStringLiteral("这 %1 册的通知已经送出了吗？\n按“确定”记下本次通知，下次通知的次数加一；"
                           "还没有送出请按“取消”，送出后可按 F10 记录。")
                .arg(books)))
        return;
    // The time recorded is the queried notice day with the current clock time.
    const int written =
        recordNoticesSent(m_conn, m_queried.kind, m_readers, QDateTime(m_queried.today, QTime::currentTime()),
                          currentUser().UserCode);
    // Querying again reloads the loans with their raised counts before the recorded count is
    // appended to the new summary.
    query();
    LblSummary->setText(LblSummary->text() + QStringLiteral("　（已记录 %1 册的通知）").arg(written));
}

void NoticeForm::recordSent()
{
    // The F10 path: the same query and empty check as the output paths, then the question alone.
    if (readyToSend())
        askAndRecord();
}

void NoticeForm::saveText()
{
    QString error;
    const NoticeChoice c = choice();
    // Saved under the current kind and layout; a refusal shows the message from saveNoticeText and
    // keeps focus in the editor.
    if (!saveNoticeText(m_conn, c.kind, layout(), EditText->toPlainText(),
                        QDateTime(c.today, QTime::currentTime()), currentUser().UserCode, &error)) {
        prompts().message(Prompts::Icon::Warning, error);
        EditText->setFocus();
        return;
    }
    // Updating m_texts keeps the saved text when the user switches away and back.
    m_texts[textKey()] = EditText->toPlainText();
    prompts().message(Prompts::Icon::Information, QStringLiteral("“%1”的通知文字已保存。").arg(textKey()));
}

void NoticeForm::defaultText()
{
    // Only the editor changes; nothing is stored until saveText, and m_texts takes the text at the
    // next kind or layout switch.
    EditText->setPlainText(defaultNoticeText(choice().kind, layout()));
    EditText->setFocus();
}

void NoticeForm::keyPressEvent(QKeyEvent* event)
{
    // Enter runs the query wherever the keyboard is, except in the text.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !EditText->hasFocus()) {
        // Accepted and returned early so the key does not also reach the dialog's own handling; in
        // the text editor Enter still makes new lines.
        event->accept();
        query();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace dedizo
