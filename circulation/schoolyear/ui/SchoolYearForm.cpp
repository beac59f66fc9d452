/*
 * Dialog for the school-year promotion. It keeps a PromotionPlan in m_plan and shows it in
 * GridPlan, where only the new-class column can be edited, and it drives Promotion and Leavers
 * from toolbar actions. propose or importPlan fills the plan, lineEdited copies grid edits back
 * into it, and preview refreshes the pupil counts from the database and sets m_previewed. apply is
 * refused until then, and it sets m_applied, after which the leaver documents use the promotion's
 * record instead of the plan. m_filling stops cellChanged from feeding programmatic grid changes
 * back, and enableActions recomputes the toolbar after each change of state.
 */
#include "circulation/schoolyear/ui/SchoolYearForm.h"

#include "circulation/schoolyear/LeaverDocuments.h"
#include "circulation/schoolyear/Leavers.h"
#include "circulation/schoolyear/Promotion.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/DbUtils.h"
#include "core/ParManager.h"
#include "core/Prompts.h"
#include "core/ui/ActionTags.h"
#include "core/ui/ToolBarMnemonics.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// Picks the text of the description column. A moving line counts as a plain step up only when it
// was proposed Up and its new name still equals nextClass(from, true).next. Any other moving line
// counts as adjusted by hand, and unchanged lines show the reason taken from their proposed kind.
QString stepText(const PromotionLine& line)
{
    if (line.graduates())
        return QStringLiteral("毕业");
    if (line.moves())
        return line.proposed == ClassStepKind::Up && line.to == nextClass(line.from, true).next
                   ? QStringLiteral("升级")
                   : QStringLiteral("调整");
    switch (line.proposed) {
    case ClassStepKind::Stays:
        return QStringLiteral("届别班，不变");
    case ClassStepKind::Unknown:
        return QStringLiteral("无年级，不变");
    default:
        return QStringLiteral("不变");
    }
}

// Cells made here have no ItemIsEditable flag, so only the new-class column, built separately in
// showPlan, accepts typing.
QTableWidgetItem* fixedCell(const QString& text, bool number = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

SchoolYearForm::SchoolYearForm(QWidget* parent, Connection* connection)
    : QDialog(parent), m_conn(connection ? *connection : mainConnection())
{
    setObjectName(QStringLiteral("SchoolYearForm"));
    setWindowTitle(QStringLiteral("学年升级"));
    resize(980, 620);
    buildActions();

    CboGraduateTo = new QComboBox(this);
    CboGraduateTo->setMinimumWidth(220);
    auto* graduateLabel = new QLabel(QStringLiteral("毕业生转入读者类别(&G)："), this);
    graduateLabel->setBuddy(CboGraduateTo);
    ChkExpiry = new QCheckBox(QStringLiteral("升级学生借书证有效期至(&Y)："), this);
    ChkExpiry->setToolTip(
        QStringLiteral("勾选后，升入新班级的学生的借书证有效期随升级改为此日期；毕业生不变。"));
    // The default expiry is the end of August of the year after the server's current year.
    EditExpiry = new QDateEdit(QDate(ServerNow().date().year() + 1, 8, 31), this);
    EditExpiry->setObjectName(QStringLiteral("EditExpiry"));
    EditExpiry->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    EditExpiry->setCalendarPopup(true);
    EditExpiry->setMinimumWidth(EditExpiry->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) +
                                48);
    // The date stays disabled until the checkbox is ticked, through the toggled connection below.
    EditExpiry->setEnabled(false);
    connect(ChkExpiry, &QCheckBox::toggled, EditExpiry, &QWidget::setEnabled);
    LblLast = new QLabel(this);
    auto* top = new QHBoxLayout;
    top->addWidget(graduateLabel);
    top->addWidget(CboGraduateTo);
    top->addSpacing(24);
    top->addWidget(ChkExpiry);
    top->addWidget(EditExpiry);
    top->addSpacing(24);
    top->addWidget(LblLast, 1);

    GridPlan = new QTableWidget(0, 4, this);
    GridPlan->setObjectName(QStringLiteral("GridPlan"));
    GridPlan->setHorizontalHeaderLabels(
        {QStringLiteral("原班级"), QStringLiteral("新班级"), QStringLiteral("人数"), QStringLiteral("说明")});
    GridPlan->verticalHeader()->hide();
    GridPlan->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    GridPlan->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    GridPlan->setColumnWidth(2, 60);
    GridPlan->setColumnWidth(3, 110);
    GridPlan->setSelectionBehavior(QAbstractItemView::SelectItems);
    GridPlan->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing over a cell, F2 and a double click all start an edit. Tab navigation is off so that
    // Tab leaves the grid instead of moving between cells.
    GridPlan->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::DoubleClicked);
    GridPlan->setTabKeyNavigation(false);

    ListPreview = new QListWidget(this);
    ListPreview->setObjectName(QStringLiteral("ListPreview"));
    // The preview list never takes focus, so keyboard work stays in the grid and the toolbar.
    ListPreview->setFocusPolicy(Qt::NoFocus);
    ListPreview->setWordWrap(true);
    ListPreview->setResizeMode(QListView::Adjust);
    ListPreview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("预览（每行的学生人数）："), this));
    rightLayout->addWidget(ListPreview, 1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(GridPlan);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    LblHint =
        new QLabel(QStringLiteral("在“新班级”上直接输入即可修改（F2 修改原文字），填“毕业”的班级按毕业处理。"
                                  "修改后请先预览（Alt+V），再执行升级（Alt+E）。"),
                   this);
    LblHint->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ToolBar);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addWidget(LblHint);

    // cellChanged also fires for setItem and setText, which is why lineEdited checks m_filling.
    connect(GridPlan, &QTableWidget::cellChanged, this, &SchoolYearForm::lineEdited);
    // The categories are loaded before the first proposal, and showLatest runs last to fill
    // LblLast and enable the actions.
    loadCategories();
    propose();
    showLatest();
}

void SchoolYearForm::buildActions()
{
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add = [this](const QString& text, int tag) {
        auto* a = new QAction(text, this);
        setActionTag(a, tag);
        ToolBar->addAction(a);
        return a;
    };
    ActionPropose = add(QStringLiteral("生成方案(&A)"), TagNone);
    ActionImport = add(QStringLiteral("导入方案(&I)"), TagNone);
    ActionPreview = add(QStringLiteral("预览(&V)"), TagNone);
    ActionApply = add(QStringLiteral("执行升级(&E)"), TagOperate);
    ActionUndo = add(QStringLiteral("撤销升级(&Z)"), TagOperate);
    ToolBar->addSeparator();
    ActionLoans = add(QStringLiteral("未还图书名单(&L)"), TagPrint);
    ActionSlips = add(QStringLiteral("离校证明(&P)"), TagPrint);
    ActionDelete = add(QStringLiteral("删除已还清的毕业生(&D)"), TagOperate);
    ToolBar->addSeparator();
    ActionExit = add(QStringLiteral("关闭(&C)"), TagNone);
    enableToolBarMnemonics(ToolBar);
    connect(ActionPropose, &QAction::triggered, this, &SchoolYearForm::propose);
    connect(ActionImport, &QAction::triggered, this, &SchoolYearForm::importPlan);
    connect(ActionPreview, &QAction::triggered, this, &SchoolYearForm::preview);
    connect(ActionApply, &QAction::triggered, this, &SchoolYearForm::apply);
    connect(ActionUndo, &QAction::triggered, this, &SchoolYearForm::undo);
    connect(ActionLoans, &QAction::triggered, this, &SchoolYearForm::writeLoans);
    connect(ActionSlips, &QAction::triggered, this, &SchoolYearForm::writeSlips);
    connect(ActionDelete, &QAction::triggered, this, &SchoolYearForm::deleteCleared);
    connect(ActionExit, &QAction::triggered, this, &QDialog::accept);
}

void SchoolYearForm::loadCategories()
{
    CboGraduateTo->clear();
    // The item data is 0 to keep each reader's category and a real id for rows from the table. It
    // is -1 for a graduate category that does not exist yet, which graduateCategory creates only
    // when it is needed.
    CboGraduateTo->addItem(QStringLiteral("（保持原类别）"), 0);
    QSqlQuery q = m_conn.select(
        QStringLiteral("SELECT ReaderCateID, ReaderCateName FROM ReaderCate_tab ORDER BY ReaderCateID"));
    int graduates = -1;
    while (q.next()) {
        CboGraduateTo->addItem(q.value(1).toString(), q.value(0).toInt());
        // The category named 毕業生 is preselected; if several share that name, the last one read
        // wins.
        if (q.value(1).toString() == QStringLiteral("毕业生"))
            graduates = CboGraduateTo->count() - 1;
    }
    if (graduates < 0) {
        CboGraduateTo->addItem(QStringLiteral("毕业生（新建，可借 0 册）"), -1);
        graduates = CboGraduateTo->count() - 1;
    }
    CboGraduateTo->setCurrentIndex(graduates);
}

void SchoolYearForm::propose()
{
    // A fresh plan clears both flags, so it needs a new preview and may be applied again.
    m_plan = PromotionPlan::propose(m_conn);
    m_previewed = false;
    m_applied = false;
    showPlan();
    ListPreview->clear();
    ListPreview->addItem(QStringLiteral("已按班级名称生成方案（%1 个班级）。核对“新班级”后按 Alt+V 预览。")
                             .arg(m_plan.lines().size()));
    GridPlan->setFocus();
    if (GridPlan->rowCount() > 0)
        GridPlan->setCurrentCell(0, kToColumn);
    enableActions();
}

void SchoolYearForm::showPlan()
{
    // The guard keeps the setItem calls below from reaching lineEdited and writing the same text
    // back into the plan.
    m_filling = true;
    GridPlan->setRowCount(int(m_plan.lines().size()));
    for (int row = 0; row < m_plan.lines().size(); ++row) {
        const PromotionLine& line = m_plan.lines()[row];
        GridPlan->setItem(row, 0, fixedCell(line.label()));
        auto* to = new QTableWidgetItem(line.to);
        to->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        GridPlan->setItem(row, kToColumn, to);
        GridPlan->setItem(row, 2, fixedCell(QString::number(line.pupils), true));
        GridPlan->setItem(row, 3, fixedCell(stepText(line)));
    }
    m_filling = false;
}

void SchoolYearForm::lineEdited(int row, int column)
{
    // Ignores programmatic changes, other columns and rows outside the plan.
    if (m_filling || column != kToColumn || row < 0 || row >= m_plan.lines().size())
        return;
    PromotionLine& line = m_plan.lines()[row];
    const QString typed = GridPlan->item(row, column)->text().trimmed();
    // Blank input resets the line to its old class, as setTo does.
    line.to = typed.isEmpty() ? line.from : typed;
    // Rewriting the cell raises cellChanged again, so the guard is set around it.
    m_filling = true;
    GridPlan->item(row, kToColumn)->setText(line.to);
    GridPlan->item(row, 3)->setText(stepText(line));
    m_filling = false;
    // Any edit invalidates the preview, which disables apply until the next preview.
    m_previewed = false;
    enableActions();
}

// Refreshes the counts from a fresh proposal so that the numbers confirmed are current. Lines
// whose class no longer has readers drop to 0 pupils and no groups, and classes that appeared
// since are not added.
void SchoolYearForm::preview()
{
    // The counts as the readers are now.
    PromotionPlan fresh = PromotionPlan::propose(m_conn);
    for (PromotionLine& line : m_plan.lines()) {
        const PromotionLine* now = fresh.line(line.from);
        line.pupils = now ? now->pupils : 0;
        line.groups = now ? now->groups : QList<QPair<QString, QString>>{};
    }
    showPlan();
    ListPreview->clear();
    for (const PromotionLine& line : m_plan.lines())
        ListPreview->addItem(line.previewText());
    // The -1 placeholder is shown under the name of the category it will create.
    const int categoryId = CboGraduateTo->currentData().toInt();
    const QString category =
        categoryId == 0 ? QStringLiteral("保持原类别")
                        : QStringLiteral("转入“%1”")
                              .arg(categoryId < 0 ? QStringLiteral("毕业生") : CboGraduateTo->currentText());
    ListPreview->addItem(QStringLiteral("合计：升级 %1 人，毕业 %2 人（%3）。")
                             .arg(m_plan.pupilsMoving())
                             .arg(m_plan.pupilsGraduating())
                             .arg(category));
    m_previewed = true;
    enableActions();
}

// Returns 0 or an existing id unchanged. For -1 it gets the category through Leavers, then reloads
// the combo so it selects the real row instead of the placeholder.
int SchoolYearForm::graduateCategory()
{
    const int id = CboGraduateTo->currentData().toInt();
    if (id >= 0)
        return id;
    const int made = Leavers(m_conn).categoryNamed(QStringLiteral("毕业生"));
    loadCategories();
    return made;
}

void SchoolYearForm::apply()
{
    // Applying needs a preview since the last edit, proposal or import.
    if (!m_previewed) {
        prompts().message(Prompts::Icon::Information,
                          QStringLiteral("请先预览（Alt+V），核对人数后再执行升级。"));
        return;
    }
    const QDate expiry = ChkExpiry->isChecked() ? EditExpiry->date() : QDate();
    const QString cards = expiry.isValid()
                              ? QStringLiteral("（借书证有效期改为 %1）").arg(expiry.toString(Qt::ISODate))
                              : QString();
    if (!prompts().confirm(
            QStringLiteral("把 %1 名学生升入新班级%2，%3 名学生按毕业处理吗？升级后可撤销，直到下一次升级。")
                .arg(m_plan.pupilsMoving())
                .arg(cards)
                .arg(m_plan.pupilsGraduating())))
        return;
    try {
        PromotionOptions options;
        // The graduate category is resolved, and possibly created, only when some pupils actually
        // graduate.
        if (m_plan.pupilsGraduating() > 0)
            options.graduateCategoryId = graduateCategory();
        Promotion promotion(m_conn);
        const int id = promotion.apply(m_plan, options);
        // An id of 0 means no promotion was recorded; then no expiry is set, m_applied stays false
        // and the no-change message is shown.
        const int cardsSet = id > 0 && expiry.isValid() ? promotion.setPromotedExpiry(id, expiry) : 0;
        m_applied = id > 0;
        m_previewed = false;
        showPlan();
        ListPreview->clear();
        // Lines with no pupils are left out of the completed list.
        for (const PromotionLine& line : m_plan.lines())
            if (line.pupils > 0)
                ListPreview->addItem(QStringLiteral("已完成：") + line.previewText());
        showLatest();
        enableActions();
        const QString done =
            expiry.isValid()
                ? QStringLiteral(
                      "学年升级已完成，共 %1 人，其中 %2 人的借书证有效期改为 %3。如有错误可按 Alt+Z "
                      "撤销（有效期不随之恢复）。")
                      .arg(promotion.latest().readers)
                      .arg(cardsSet)
                      .arg(expiry.toString(Qt::ISODate))
                : QStringLiteral("学年升级已完成，共 %1 人。如有错误可按 Alt+Z 撤销。")
                      .arg(promotion.latest().readers);
        prompts().message(Prompts::Icon::Information,
                          id > 0 ? done : QStringLiteral("方案没有要改变的班级。"));
    } catch (const DatabaseError& e) {
        prompts().message(Prompts::Icon::Error,
                          QStringLiteral("学年升级没有完成，读者未作改动：%1").arg(e.message()));
    }
}

void SchoolYearForm::undo()
{
    Promotion promotion(m_conn);
    const PromotionInfo last = promotion.latest();
    // An id of 0 means there has never been a promotion, and only the latest promotion can be
    // undone, once.
    if (last.id == 0 || last.undone) {
        prompts().message(Prompts::Icon::Information,
                          last.id == 0 ? QStringLiteral("还没有做过学年升级，没有可撤销的升级。")
                                       : QStringLiteral("上次学年升级已撤销，只能撤销最近一次升级。"));
        return;
    }
    if (!prompts().confirm(QStringLiteral("撤销 %1 的学年升级，让 %2 名读者恢复原班级和类别吗？")
                               .arg(last.at.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                               .arg(last.readers)))
        return;
    try {
        const int restored = promotion.undoLatest();
        // Proposing again rebuilds the plan from the restored classes and clears m_applied, so the
        // leaver documents follow the plan again.
        propose();
        showLatest();
        prompts().message(Prompts::Icon::Information,
                          QStringLiteral("已撤销，%1 名读者恢复原班级。").arg(restored));
    } catch (const std::exception&) {
        prompts().message(Prompts::Icon::Error, QStringLiteral("撤销没有完成，读者未作改动。"));
    }
}

void SchoolYearForm::showLatest()
{
    const PromotionInfo last = Promotion(m_conn).latest();
    if (last.id == 0)
        LblLast->setText(QStringLiteral("尚未做过学年升级。"));
    else
        LblLast->setText(QStringLiteral("上次升级：%1，%2 人%3")
                             .arg(last.at.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                             .arg(last.readers)
                             .arg(last.undone ? QStringLiteral("（已撤销）") : QStringLiteral("（可撤销）")));
    enableActions();
}

void SchoolYearForm::importPlan()
{
    const QString path =
        prompts().openFileName(QStringLiteral("导入升级方案"), QStringLiteral("升级方案 (*.csv *.txt)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    QString error;
    // The import works on a copy because applyCsv changes rows one by one, so a failing file
    // leaves m_plan untouched.
    PromotionPlan plan = m_plan;
    if (!file.open(QIODevice::ReadOnly))
        error = QStringLiteral("无法读取文件 %1").arg(path);
    else if (plan.applyCsv(file.readAll(), &error))
        m_plan = plan;
    // error stays empty only when the file was read and every row applied.
    if (!error.isEmpty()) {
        prompts().message(Prompts::Icon::Warning, error);
        return;
    }
    m_previewed = false;
    showPlan();
    enableActions();
}

// Before applying, the leavers come from the plan's graduating classes. After applying, they come
// from the reader ids that the latest promotion recorded.
LeaverSelection SchoolYearForm::leavers()
{
    // Once applied, the graduates' classes hold the next year's pupils: the
    // promotion's record names its leavers.
    if (!m_applied)
        return graduatesOf(m_conn, m_plan);
    Promotion promotion(m_conn);
    LeaverSelection selection;
    selection.readerIds = promotion.readersOf(promotion.latest().id, true);
    return selection;
}

void SchoolYearForm::writeLoans()
{
    const LeaverSelection leavers = this->leavers();
    const QString path =
        prompts().saveFileName(QStringLiteral("未还图书名单"), QStringLiteral("PDF 文件 (*.pdf)"),
                               QStringLiteral("毕业生未还图书.pdf"));
    if (path.isEmpty())
        return;
    const QList<LeaverLoan> loans = Leavers(m_conn).openLoans(leavers);
    // The workbook goes next to the PDF with the same complete base name; for example,
    // "out/list.v2.pdf" gives "out/list.v2.xlsx".
    const QString book = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                         QStringLiteral(".xlsx");
    QString error;
    const LeaverPapers papers{ParManager(m_conn).CorpName(), m_conn.serverNow().date()};
    // The workbook is written only when the PDF succeeded, and error holds the message of
    // whichever writer failed.
    if (!writeLeaverLoansPdf(loans, papers, path, &error) || !writeLeaverLoansXlsx(loans, book, &error)) {
        prompts().message(Prompts::Icon::Error, error);
        return;
    }
    prompts().message(
        Prompts::Icon::Information,
        QStringLiteral("毕业生未还图书 %1 册，名单已导出到 %2 和 %3").arg(loans.size()).arg(path, book));
}

void SchoolYearForm::writeSlips()
{
    const LeaverSelection leavers = this->leavers();
    const QString path = prompts().saveFileName(
        QStringLiteral("离校证明"), QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("离校证明.pdf"));
    if (path.isEmpty())
        return;
    const QList<ClearedLeaver> cleared = Leavers(m_conn).cleared(leavers);
    QString error;
    const LeaverPapers papers{ParManager(m_conn).CorpName(), m_conn.serverNow().date()};
    if (!writeClearanceSlipsPdf(cleared, papers, path, &error)) {
        prompts().message(Prompts::Icon::Error, error);
        return;
    }
    prompts().message(Prompts::Icon::Information,
                      QStringLiteral("离校证明 %1 份已导出到 %2（有未还图书的学生不出具）。")
                          .arg(cleared.size())
                          .arg(path));
}

void SchoolYearForm::deleteCleared()
{
    const LeaverSelection leavers = this->leavers();
    Leavers service(m_conn);
    // The cleared leavers are counted first, so nothing is asked or deleted when there are none.
    const int cleared = int(service.cleared(leavers).size());
    if (cleared == 0) {
        prompts().message(Prompts::Icon::Information, QStringLiteral("毕业班级中没有已还清图书的学生。"));
        return;
    }
    if (!prompts().confirm(QStringLiteral("删除 %1 名已还清图书的毕业生（连同其借阅记录）吗？删除后不能撤销。"
                                          "有未还图书的学生保留。")
                               .arg(cleared)))
        return;
    const int deleted = service.deleteCleared(leavers);
    // Refreshes the grid counts after the deletion. This also marks the plan as previewed, which
    // re-enables apply when the plan has not been applied yet.
    preview();
    prompts().message(Prompts::Icon::Information, QStringLiteral("已删除 %1 名毕业生。").arg(deleted));
}

void SchoolYearForm::enableActions()
{
    // The leaver actions follow the plan's graduating pupils, while undo follows the latest
    // promotion stored in the database.
    const bool graduates = m_plan.pupilsGraduating() > 0;
    ActionApply->setEnabled(m_previewed && !m_applied);
    ActionLoans->setEnabled(graduates);
    ActionSlips->setEnabled(graduates);
    ActionDelete->setEnabled(graduates);
    const PromotionInfo last = Promotion(m_conn).latest();
    ActionUndo->setEnabled(last.id > 0 && !last.undone);
}

} // namespace dedizo
