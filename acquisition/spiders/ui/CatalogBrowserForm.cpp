/*
 * Builds the catalogue search window: a server list taken from a CatalogDownloader, a field and
 * value to search, a grid of hits, and a status label laid over the grid. DoSearch asks the
 * downloader's active spider to Search. showHits copies the hits into FCatalogItems and the table.
 * DoDownload passes the chosen row's hidden URL text to GetItem and falls back to the stored hit
 * when the spider returns no title. The chosen server index goes to the saveServer callback in
 * done and again in the destructor. CatalogBrowser keeps one parentless form for the run, and
 * installCatalogBrowser registers a static instance as the search window source.
 */
#include "acquisition/spiders/ui/CatalogBrowserForm.h"

#include "acquisition/spiders/CatalogTargets.h"
#include "acquisition/spiders/ui/CatalogTargetsDialog.h"

#include "core/DataModule.h"
#include "core/Prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// The order must match the header labels and the order in which showHits appends items.
// ColumnCount must stay last, because it sizes the model.
enum Column
{
    ColTitle,
    ColResponsibility,
    ColPublisher,
    ColClassNumber,
    ColURL,
    ColumnCount
};

// "北京: 中华书局, 2005" from the hit's parts, without spaces, colons and
// commas at either end.
QString publicationText(const Resource& r)
{
    // Example: place "北京", publisher "中华书局" and date "2005" give "北京: 中华书局, 2005". With an empty
    // place and date, the raw ": 中华书局, " is trimmed to "中华书局".
    QString s =
        r.publicationPlace + QStringLiteral(": ") + r.publisher + QStringLiteral(", ") + r.publicationDate;
    const QString strip = QStringLiteral(" :,");
    // Index a scans forward and b scans backward over the separator characters. When every part is
    // empty, the two meet and an empty string is returned.
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && strip.contains(s.at(a)))
        ++a;
    while (b > a && strip.contains(s.at(b - 1)))
        --b;
    return s.mid(a, b - a);
}

// Keeps the wait cursor and the status panel for the length of a scope, also
// when the work raises.
class BusyScope
{
public:
    // The callback runs in the destructor after the cursor is restored, so it also runs while an
    // exception unwinds the scope.
    explicit BusyScope(std::function<void()> restore) : m_restore(std::move(restore))
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyScope()
    {
        QApplication::restoreOverrideCursor();
        m_restore();
    }

private:
    std::function<void()> m_restore;
};

} // namespace

CatalogBrowserForm::CatalogBrowserForm(CatalogSettings settings, QWidget* parent,
                                       std::function<void(int)> saveServer)
    : QDialog(parent), m_saveServer(std::move(saveServer))
{
    setObjectName(QStringLiteral("TCatalogBrowserForm"));
    setWindowTitle(QStringLiteral("书目检索"));

    // The stored index is read before the settings are moved into the downloader.
    const int stored = settings.catalogServer;
    FDownloader = std::make_unique<CatalogDownloader>(std::move(settings));

    CboServers = new QComboBox(this);
    CboServers->setObjectName(QStringLiteral("CboServers"));
    // fillServers must run after FDownloader exists, because it reads server names and calls
    // SetServer.
    fillServers(stored);

    LblField = new QLabel(QStringLiteral("检索项目"), this);
    CboField = new QComboBox(this);
    CboField->setObjectName(QStringLiteral("CboField"));
    CboField->addItems({QStringLiteral("ISBN/ISSN"), QStringLiteral("书刊名称")});
    LblValue = new QLabel(QStringLiteral("检索值"), this);
    EditValue = new QLineEdit(this);
    EditValue->setObjectName(QStringLiteral("EditValue"));
    EditValue->setMinimumWidth(260);
    BtnSearch = new QToolButton(this);
    BtnSearch->setText(QStringLiteral("检索"));
    BtnSearch->setToolTip(QStringLiteral("检索"));
    LblHint = new QLabel(QStringLiteral("提示：如果某一服务器连接异常，可换其它服务器检索。"), this);
    LblHint->setStyleSheet(QStringLiteral("color: #a04000;"));

    CatalogTable = new QStandardItemModel(0, ColumnCount, this);
    CatalogTable->setHorizontalHeaderLabels({QStringLiteral("书刊名称"), QStringLiteral("著者"),
                                             QStringLiteral("出版单位"), QStringLiteral("分类号"),
                                             QStringLiteral("URL")});
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(CatalogTable);
    // The URL column stays in the model but is hidden, because DoDownload reads the key for
    // GetItem from it.
    Grid->setColumnHidden(ColURL, true);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 8);
    Grid->verticalHeader()->hide();
    Grid->setColumnWidth(ColTitle, 300);
    Grid->setColumnWidth(ColResponsibility, 160);
    Grid->setColumnWidth(ColPublisher, 220);
    Grid->setColumnWidth(ColClassNumber, 90);
    Grid->horizontalHeader()->setStretchLastSection(true);
    // The filter sends Enter on the grid to DoDownload and re-centres the status label when the
    // grid is resized.
    Grid->installEventFilter(this);

    // The status label is a child of the grid, so it floats over the table and placeStatus
    // positions it in grid coordinates.
    PanStatus = new QLabel(QStringLiteral("检索中……"), Grid);
    PanStatus->setObjectName(QStringLiteral("PanStatus"));
    PanStatus->setAlignment(Qt::AlignCenter);
    PanStatus->setFrameShape(QFrame::Box);
    PanStatus->setAutoFillBackground(true);
    PanStatus->setStyleSheet(QStringLiteral("background: #fffbe6; padding: 8px;"));
    PanStatus->hide();

    BtnSettings = new QPushButton(QStringLiteral("服务器设置(&S)..."), this);
    BtnSettings->setToolTip(QStringLiteral("Z39.50/SRU 服务器：新增、修改、删除、测试连接"));
    BtnDownload = new QPushButton(QStringLiteral("下载(&D)"), this);
    BtnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    // No push button becomes the default, so Enter is left to the line edit's returnPressed and
    // the grid's filter.
    for (QPushButton* b : {BtnSettings, BtnDownload, BtnClose}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("服务器"), this), 0, 0);
    top->addWidget(CboServers, 0, 1);
    top->addWidget(LblField, 0, 2);
    top->addWidget(CboField, 0, 3);
    top->addWidget(LblValue, 1, 0, 1, 2);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(EditValue, 1);
    valueRow->addWidget(BtnSearch);
    top->addLayout(valueRow, 1, 2, 1, 2);
    top->setColumnStretch(3, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LblHint, 1);
    bottom->addWidget(BtnSettings);
    bottom->addWidget(BtnDownload);
    bottom->addWidget(BtnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Grid, 1);
    layout->addLayout(bottom);
    resize(860, 520);

    connect(EditValue, &QLineEdit::returnPressed, this, &CatalogBrowserForm::DoSearch);
    connect(BtnSearch, &QToolButton::clicked, this, &CatalogBrowserForm::DoSearch);
    connect(BtnSettings, &QPushButton::clicked, this, &CatalogBrowserForm::EditTargets);
    connect(BtnDownload, &QPushButton::clicked, this, &CatalogBrowserForm::DoDownload);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The index is ignored; the click has already made that row current, and DoDownload reads the
    // current row.
    connect(Grid, &QTableView::doubleClicked, this, [this] { DoDownload(); });
}

// The server is stored here too, so a window destroyed without done still records its choice.
CatalogBrowserForm::~CatalogBrowserForm()
{
    if (m_saveServer)
        m_saveServer(FDownloader->server());
}

void CatalogBrowserForm::fillServers(int selected)
{
    const QSignalBlocker quiet(CboServers);
    CboServers->clear();
    for (int i = 0; i < FDownloader->serverCount(); ++i) {
        // Skipped servers make combo positions differ from server indexes, so each entry carries
        // its server index as item data, and selectedServer reads that back.
        if (!FDownloader->isOffered(i))
            continue;
        QString text = FDownloader->serverName(i);
        // Indexes from kFirstTarget on are configured targets; the name of the target at i -
        // kFirstTarget is appended to the server name.
        if (i >= CatalogDownloader::kFirstTarget)
            text += QStringLiteral(" ") +
                    FDownloader->settings().targets.at(i - CatalogDownloader::kFirstTarget).name;
        CboServers->addItem(text, i);
    }
    // Falls back to the first entry when the stored server is no longer offered, then hands the
    // actual choice to the downloader so the two agree.
    const int at = CboServers->findData(selected);
    CboServers->setCurrentIndex(at >= 0 ? at : 0);
    FDownloader->SetServer(selectedServer());
}

void CatalogBrowserForm::EditTargets()
{
    CatalogTargetsDialog dialog(FDownloader->settings().targets, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Without a saver, the edited list lives only in this window's downloader.
    if (m_saveTargets)
        m_saveTargets(dialog.targets());
    CatalogSettings settings = FDownloader->settings();
    settings.targets = dialog.targets();
    const int server = FDownloader->server();
    // The downloader is rebuilt from the edited settings, keeping the current server; fillServers
    // then falls back to the first entry if that server is gone.
    FDownloader = std::make_unique<CatalogDownloader>(std::move(settings), server);
    fillServers(server);
}

int CatalogBrowserForm::selectedServer() const
{
    // An empty combo yields server 0.
    return CboServers->count() > 0 ? CboServers->currentData().toInt() : 0;
}

QString CatalogBrowserForm::statusText() const
{
    return PanStatus->text();
}

bool CatalogBrowserForm::statusVisible() const
{
    return !PanStatus->isHidden();
}

void CatalogBrowserForm::placeStatus()
{
    PanStatus->adjustSize();
    // Example: a label adjusted to 180×30 gets a 260×46 box (the width is at least 260). On a
    // 600×400 grid it is placed at (170, 177).
    const QSize size(qMax(PanStatus->width() + 40, 260), PanStatus->height() + 16);
    PanStatus->setGeometry(
        QRect(QPoint((Grid->width() - size.width()) / 2, (Grid->height() - size.height()) / 2), size));
}

void CatalogBrowserForm::setStatus(const QString& text)
{
    PanStatus->setText(text);
    placeStatus();
    PanStatus->show();
    PanStatus->raise();
    // repaint paints at once instead of waiting for the event loop, so the text is visible before
    // the search or download call starts.
    PanStatus->repaint();
}

void CatalogBrowserForm::hideStatus()
{
    PanStatus->hide();
}

void CatalogBrowserForm::showHits(const Resources& hits)
{
    // Positions in FCatalogItems match table rows, so DoDownload can map a numeric key back to its
    // hit.
    FCatalogItems = hits;
    CatalogTable->removeRows(0, CatalogTable->rowCount());
    for (const Resource& r : hits) {
        QList<QStandardItem*> row;
        row << new QStandardItem(r.title) << new QStandardItem(r.responsibility)
            << new QStandardItem(publicationText(r)) << new QStandardItem(r.classNumber)
            << new QStandardItem(r.url);
        CatalogTable->appendRow(row);
    }
    if (CatalogTable->rowCount() > 0) {
        // Making the first hit current lets Enter download it straight away.
        Grid->setCurrentIndex(CatalogTable->index(0, ColTitle));
        Grid->setFocus();
        hideStatus();
    } else {
        setStatus(QStringLiteral("没有搜索到书刊信息！"));
    }
}

void CatalogBrowserForm::DoSearch()
{
    const QString text = EditValue->text();
    // Blank text returns without touching the earlier hits.
    if (text.trimmed().isEmpty())
        return;
    bool failed = false;
    QString message;
    {
        setStatus(QStringLiteral("正在检索中，请稍候..."));
        // Runs after showHits. With no rows, the "no hits" text that showHits set is kept;
        // otherwise the status is hidden.
        BusyScope busy([this] {
            if (CatalogTable->rowCount() > 0)
                hideStatus();
        });
        CatalogTable->removeRows(0, CatalogTable->rowCount());
        FCatalogItems.clear();
        // The combo's server is pushed to the downloader before each search, so a choice made
        // since fillServers takes effect.
        FDownloader->SetServer(selectedServer());
        Resources hits;
        try {
            // The combo index is the field: 0 for ISBN/ISSN, 1 for title.
            FDownloader->GetActiveSpider()->Search(CboField->currentIndex(), text, hits);
        } catch (const CatalogError& e) {
            failed = true;
            message = e.message();
        } catch (const std::exception& e) {
            // Any other exception is reported with the current server's name in front of its text.
            failed = true;
            message = QStringLiteral("%1：%2").arg(FDownloader->serverName(FDownloader->server()),
                                                   QString::fromUtf8(e.what()));
        }
        // Also runs after a failure, with empty hits. The failure text set below then replaces the
        // "no hits" status.
        showHits(hits);
    }
    if (failed) {
        setStatus(QStringLiteral("检索失败，可换其它服务器检索。"));
        ShowError(message);
    }
}

void CatalogBrowserForm::DoDownload()
{
    const QModelIndex current = Grid->currentIndex();
    if (CatalogTable->rowCount() == 0 || !current.isValid())
        return;
    const int row = current.row();
    // The key is read from the hidden URL column of the current row.
    const QString url = CatalogTable->item(row, ColURL)->text();
    // Taken before the download, because the record from GetItem may lack a class number.
    const QString listedClass = CatalogTable->item(row, ColClassNumber)->text();
    Resource item;
    try {
        setStatus(QStringLiteral("正在下载当前书刊信息，请稍候……"));
        // The status is hidden on every exit from this block, including a throw from GetItem.
        BusyScope busy([this] { hideStatus(); });
        FDownloader->GetActiveSpider()->GetItem(url, item);
    } catch (const CatalogError& e) {
        ShowError(e.message());
        return;
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("%1：%2").arg(FDownloader->serverName(FDownloader->server()),
                                               QString::fromUtf8(e.what())));
        return;
    }
    // A database source hands back only the key: the hit itself is the record.
    if (item.title.isEmpty()) {
        bool ok = false;
        // Here the key is the hit's position as text: "3" picks the fourth hit. A non-numeric or
        // out-of-range key leaves the empty item, which is still accepted.
        const int index = url.toInt(&ok);
        if (ok && index >= 0 && index < FCatalogItems.size())
            item = FCatalogItems.at(index);
    } else if (item.classNumber.isEmpty()) {
        // A downloaded record without a class number takes the one listed in the grid.
        item.classNumber = listedClass;
    }
    // Search returns FCatalogItem once exec reports Accepted.
    FCatalogItem = item;
    accept();
}

bool CatalogBrowserForm::Search(int field, const QString& value, Resource& item)
{
    // sfTitle selects the title entry; any other field selects ISBN/ISSN.
    CboField->setCurrentIndex(field == sfTitle ? 1 : 0);
    CboField->hide();
    LblField->hide();
    LblValue->setText(QStringLiteral("输入%1并回车进行检索：").arg(CboField->currentText()));
    EditValue->setText(value);
    // Cleared so a record from an earlier run is never returned.
    FCatalogItem = Resource();
    // The search is deferred to showEvent, because exec below blocks until the window closes.
    m_searchOnShow = true;
    if (exec() != QDialog::Accepted)
        return false;
    item = FCatalogItem;
    return true;
}

void CatalogBrowserForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placeStatus();
    if (m_searchOnShow) {
        m_searchOnShow = false;
        // Posting with a zero delay starts the search after the window is shown and exec's event
        // loop is running.
        QTimer::singleShot(0, this, &CatalogBrowserForm::DoSearch);
    }
}

// Every close path (accept, reject, Escape) passes through here, so the server choice is stored on
// each.
void CatalogBrowserForm::done(int result)
{
    if (m_saveServer)
        m_saveServer(FDownloader->server());
    QDialog::done(result);
}

bool CatalogBrowserForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            DoDownload();
            // Returning true consumes the key, so the view does not also handle it.
            return true;
        }
    }
    if (watched == Grid && event->type() == QEvent::Resize)
        placeStatus();
    return QDialog::eventFilter(watched, event);
}

CatalogBrowser::CatalogBrowser(std::function<CatalogSettings()> settings, std::function<void(int)> saveServer)
    : m_settings(std::move(settings)), m_saveServer(std::move(saveServer))
{
}

CatalogBrowser::~CatalogBrowser() = default;

bool CatalogBrowser::Search(SearchField field, const QString& text, Resource& resource)
{
    // No parent: the window outlives the editor that first asked for it.
    if (!m_form) {
        // The settings function is called only here, on first use; later searches reuse this form
        // and its downloader.
        m_form = std::make_unique<CatalogBrowserForm>(m_settings(), nullptr, m_saveServer);
        // The saver is copied into the form only when the form is made.
        m_form->setTargetsSaver(m_saveTargets);
    }
    return m_form->Search(field, text, resource);
}

namespace {

CatalogSettings runSettings()
{
    CatalogSettings s = CatalogSettings::read(ConfigManager::instance());
    // The catalogue database parameters are taken from the DataModule only when one exists.
    if (DataModule::hasInstance())
        s.catalogueDatabase = DataModule::instance().catalogueParams();
    return s;
}

} // namespace

void installCatalogBrowser()
{
    // A function-local static: one browser for the run. Later calls reuse it but set the saver and
    // register it again.
    static CatalogBrowser browser(runSettings, [](int server) {
        CatalogSettings::writeCatalogServer(ConfigManager::instance(), server);
    });
    browser.setTargetsSaver(
        [](const QList<CatalogTarget>& targets) { writeCatalogTargets(ConfigManager::instance(), targets); });
    setCatalogSearch(CatalogSource::SearchWindow, &browser);
}

} // namespace dedizo
