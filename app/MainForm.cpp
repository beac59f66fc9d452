/*
 * Builds and runs the program's main window: a ribbon and a navigation bar built from the function
 * tables, a picture panel with clickable statistics, user and supplier labels, and a status bar
 * naming the database. Login is posted to the event loop on the first show. Each successful login
 * applies the rights given by `m_hooks` to every button tagged with a key, then counts statistics
 * on a background thread. A timer refreshes the counts while the window is active. Closing may ask
 * for confirmation, then runs the backup reminder, writes the exit log and disconnects. Quiet
 * closes skip all three steps. `m_busyCursor` pairs the override cursor set at a background start
 * with its restore when `counted` or `failed` arrives.
 */
#include "app/MainForm.h"

#include "app/AboutForm.h"
#include "app/AppArt.h"
#include "app/ApplicationFilter.h"
#include "app/BackgroundStatistics.h"
#include "app/BackupReminder.h"
#include "app/ExitForm.h"
#include "app/GuideForm.h"
#include "app/SessionControl.h"
#include "app/Supplier.h"
#include "core/AppInfo.h"
#include "core/AppPaths.h"
#include "core/ConfigManager.h"
#include "core/DataModule.h"
#include "core/ParManager.h"
#include "core/Prompts.h"
#include "core/UserInfo.h"
#include "core/ui/DatabaseSettingsForm.h"
#include "core/ui/DesktopTools.h"
#include "core/ui/FunctionWindows.h"
#include "core/ui/WaitCursor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace dedizo {

namespace {

// Milliseconds between timer refreshes (120000 ms is two minutes). The timer runs only after the
// first successful login.
constexpr int kStatisticsInterval = 120000;

// The main window's background picture, scaled to the panel.
class MainPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The picture is rebuilt only when the panel's size differs from the cached one, so ordinary
    // repaints just draw the cache. The drawn background is made first as the fallback for a
    // missing or unloadable "Main.bmp". Either picture is stretched to the panel without keeping
    // its aspect ratio.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_cache.size() != size()) {
            const QPixmap fallback = AppArt::mainBackground(size());
            const QPixmap picture = AppArt::fromWorkingFolder(QStringLiteral("Main.bmp"), fallback);
            m_cache = picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        p.drawPixmap(0, 0, m_cache);
    }

private:
    // The background at the size last painted. It starts empty, so the first paint of a non-empty
    // panel fills it.
    QPixmap m_cache;
};

// Sets only the WindowText role, which labels use for their text and group boxes for their titles.
// The other palette colours stay inherited.
void setTextColor(QWidget* w, const QColor& color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

// Picks a standard style icon for a function key. Some keys share one (14 and 52; 22 and 32; 13
// and the copy list). Key 0 and unknown keys fall back to the file icon.
QStyle::StandardPixmap iconForKey(int key)
{
    switch (key) {
    case 11:
        return QStyle::SP_FileDialogDetailedView;
    case 12:
        return QStyle::SP_DirHomeIcon;
    case 13:
        return QStyle::SP_FileDialogListView;
    case 14:
        return QStyle::SP_DialogApplyButton;
    case 24:
        return QStyle::SP_ArrowUp;
    case 21:
        return QStyle::SP_DirIcon;
    case 22:
        return QStyle::SP_FileDialogContentsView;
    case 23:
        return QStyle::SP_FileDialogInfoView;
    case 31:
        return QStyle::SP_BrowserReload;
    case 32:
        return QStyle::SP_FileDialogContentsView;
    case 41:
        return QStyle::SP_MessageBoxWarning;
    case 42:
        return QStyle::SP_FileDialogInfoView;
    case 51:
        return QStyle::SP_DriveHDIcon;
    case 52:
        return QStyle::SP_DialogApplyButton;
    case 53:
        return QStyle::SP_FileIcon;
    case 54:
        return QStyle::SP_FileDialogDetailedView;
    case 55:
        return QStyle::SP_DriveNetIcon;
    default:
        return QStyle::SP_FileIcon;
    }
}

// OpenKey buttons with one of the four known parameters get their own icon. Any other OpenKey
// falls back to its key's icon, so "归还" (key 31, "Return") shows a left arrow while the plain key
// 31 item shows reload.
QStyle::StandardPixmap iconForButton(const RibbonButton& b)
{
    using C = RibbonCommand;
    switch (b.command) {
    case C::OpenKey:
        if (b.parameter == QLatin1String("Add"))
            return QStyle::SP_FileDialogNewFolder;
        if (b.parameter == QLatin1String("Loan"))
            return QStyle::SP_ArrowRight;
        if (b.parameter == QLatin1String("Return"))
            return QStyle::SP_ArrowLeft;
        if (b.parameter == QLatin1String("Reloan"))
            return QStyle::SP_BrowserReload;
        return iconForKey(b.tag);
    case C::OpenCopyList:
        return QStyle::SP_FileDialogListView;
    case C::CloseMain:
        return QStyle::SP_DialogCloseButton;
    case C::Relogin:
        return QStyle::SP_DialogResetButton;
    case C::ChangePassword:
        return QStyle::SP_DialogApplyButton;
    case C::ClientConfig:
        return QStyle::SP_ComputerIcon;
    case C::Backup:
        return QStyle::SP_DialogSaveButton;
    case C::LockScreen:
        return QStyle::SP_MessageBoxCritical;
    case C::Calculator:
        return QStyle::SP_DesktopIcon;
    case C::TextEditor:
        return QStyle::SP_FileIcon;
    case C::ToggleNavBar:
        return QStyle::SP_TitleBarUnshadeButton;
    case C::QuickStart:
        return QStyle::SP_MediaPlay;
    case C::UserManual:
        return QStyle::SP_DialogHelpButton;
    case C::OfficialWeb:
        return QStyle::SP_DriveNetIcon;
    case C::About:
        return QStyle::SP_MessageBoxInformation;
    }
    // The switch names all 15 commands, so this is reached only for a value outside them.
    return QStyle::SP_FileIcon;
}

} // namespace

// The base handler runs first. The signal fires only for a left-button release still inside the
// label, so pressing and then dragging off cancels the click.
void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// `m_hooks` starts as a default hook set, so calls made before `setHooks` still have an object to
// use. `applyTitleAndSupplier` and `setNavBarVisible` must run after the panel and ribbon are
// built, because they write to labels and to `m_navToggle`.
MainForm::MainForm(ConfigManager& config, QWidget* parent)
    : QMainWindow(parent), m_config(config), m_hooks(std::make_unique<MainWindowHooks>())
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowIcon(AppArt::appIcon());
    // Read once. It decides where the title and supplier texts come from and which guide is shown.
    m_oem = config.isOEM();
    // F1 opens the user manual, as in every window.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, [] { ShowHelp(); });
    m_background = new BackgroundStatistics(this);
    // The override cursor is a stack. The flag makes sure this restore matches only the one set in
    // `refreshStatisticsInBackground`.
    connect(m_background, &BackgroundStatistics::counted, this, [this](const StatisticsCounts& counts) {
        if (m_busyCursor) {
            QApplication::restoreOverrideCursor();
            m_busyCursor = false;
        }
        showStatistics(counts);
    });
    // Same cursor pairing as for `counted`. The error message is shown, and the previous counts
    // stay on screen.
    connect(m_background, &BackgroundStatistics::failed, this, [this](const QString& message) {
        if (m_busyCursor) {
            QApplication::restoreOverrideCursor();
            m_busyCursor = false;
        }
        ShowError(message);
    });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The ribbon sits above, and a row below holds the fixed-width navigation bar and the panel.
    // Stretch factor 1 gives the panel all the spare space.
    RibbonMain = new QTabWidget(central);
    RibbonMain->setObjectName(QStringLiteral("RibbonMain"));
    RibbonMain->setDocumentMode(true);
    layout->addWidget(RibbonMain);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildNavBar());
    body->addWidget(buildMainPanel(), 1);
    layout->addLayout(body, 1);
    setCentralWidget(central);
    buildRibbon();

    StaBarMain = new QStatusBar(this);
    StaBarMain->setObjectName(QStringLiteral("StaBarMain"));
    setStatusBar(StaBarMain);
    // The database line appears only when a data module exists. The server part is added only for
    // non-Access databases.
    if (DataModule::hasInstance()) {
        const CurrentDBInfo& info = DataModule::instance().dbInfo();
        QString text = QStringLiteral("数据库：%1 - %2").arg(info.currentDBType, info.currentDBName);
        if (!info.currentDBIsAccess)
            text += QStringLiteral(" - @") + info.currentDBServer;
        // A read-only program folder's configuration, taken over for this workstation.
        if (!AppPaths::configOrigin().isEmpty())
            text += QStringLiteral(" (配置取自 %1)").arg(QDir::toNativeSeparators(AppPaths::configOrigin()));
        auto* db = new QLabel(text, StaBarMain);
        db->setObjectName(QStringLiteral("LblDatabase"));
        StaBarMain->addWidget(db, 1);
    }

    // Configured but not started here. `Login` starts it after the first successful login.
    AppTimer = new QTimer(this);
    AppTimer->setObjectName(QStringLiteral("AppTimer"));
    AppTimer->setInterval(kStatisticsInterval);
    connect(AppTimer, &QTimer::timeout, this, &MainForm::timerRefresh);

    applyTitleAndSupplier();
    setNavBarVisible(m_config.flag(Setting::MainNavBar));

    // Installed application-wide with `LockScreen` as its callback, and removed again in the
    // destructor.
    m_filter = new ApplicationFilter([this] { LockScreen(); }, this);
    qApp->installEventFilter(m_filter);
    resize(1100, 720);
}

// Waits for the background count before members go away. If a count was pending, its `counted` or
// `failed` signal can no longer restore the cursor, so the restore happens here.
MainForm::~MainForm()
{
    qApp->removeEventFilter(m_filter);
    m_background->wait();
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

// A null argument brings back a default hook set, so `setHooks` never leaves `m_hooks` null.
void MainForm::setHooks(std::unique_ptr<MainWindowHooks> hooks)
{
    m_hooks = hooks ? std::move(hooks) : std::make_unique<MainWindowHooks>();
}

// Each item stores its key in the "tag" property, which `applyRights` and `navItem` read back. The
// close button hides the bar and saves the choice in the configuration.
QWidget* MainForm::buildNavBar()
{
    MainNavBar = new QWidget(this);
    MainNavBar->setObjectName(QStringLiteral("MainNavBar"));
    MainNavBar->setFixedWidth(190);
    auto* layout = new QVBoxLayout(MainNavBar);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("功能导航"), MainNavBar);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    BtnCloseNavBar = new QToolButton(MainNavBar);
    BtnCloseNavBar->setObjectName(QStringLiteral("BtnCloseNavBar"));
    BtnCloseNavBar->setAutoRaise(true);
    BtnCloseNavBar->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    BtnCloseNavBar->setToolTip(QStringLiteral("关闭功能导航栏"));
    connect(BtnCloseNavBar, &QToolButton::clicked, this, [this] {
        setNavBarVisible(false);
        m_config.setValue(Setting::MainNavBar, false);
    });
    header->addWidget(title, 1);
    header->addWidget(BtnCloseNavBar);
    layout->addLayout(header);

    NavBarGroups = new QToolBox(MainNavBar);
    NavBarGroups->setObjectName(QStringLiteral("NavBarGroups"));
    for (const NavGroup& group : navigationGroups()) {
        auto* page = new QWidget(NavBarGroups);
        auto* items = new QVBoxLayout(page);
        items->setSpacing(4);
        for (const NavItem& item : group.items) {
            auto* b = new QToolButton(page);
            b->setObjectName(QStringLiteral("NavItem%1").arg(item.key));
            b->setText(item.caption);
            b->setToolTip(item.hint);
            b->setProperty("tag", item.key);
            // Items stay enabled until the first login applies rights. The grey disabled picture
            // matters once `applyRights` disables items.
            b->setIcon(AppArt::greyWhenDisabled(style()->standardIcon(iconForKey(item.key)), {32}));
            b->setIconSize(QSize(32, 32));
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            b->setAutoRaise(true);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The key is copied into the lambda so the connection holds a plain number.
            const int key = item.key;
            connect(b, &QToolButton::clicked, this, [this, key] { OpenFun(key); });
            items->addWidget(b);
            m_navItems << b;
        }
        items->addStretch();
        NavBarGroups->addItem(page, group.caption);
    }
    layout->addWidget(NavBarGroups, 1);
    return MainNavBar;
}

// Large buttons sit side by side. Small buttons are stacked three to a column, so the settings
// group's seven make columns of 3, 3 and 1. The finished ribbon's height is fixed so that
// switching tabs never resizes the window.
void MainForm::buildRibbon()
{
    for (const RibbonTab& tab : ribbonTabs()) {
        auto* page = new QWidget(RibbonMain);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(4, 2, 4, 0);
        row->setSpacing(2);
        for (const RibbonGroup& group : tab.groups) {
            auto* box = new QWidget(page);
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(2, 0, 2, 0);
            column->setSpacing(0);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(1);
            // Null until a group's first small button. It is reset for every group, so small
            // buttons never join a column from an earlier group.
            auto* smallColumn = static_cast<QVBoxLayout*>(nullptr);
            int smallCount = 0;
            for (const RibbonButton& def : group.buttons) {
                auto* b = new QToolButton(box);
                b->setObjectName(def.objectName);
                b->setText(def.caption);
                b->setProperty("tag", def.tag);
                b->setAutoRaise(true);
                b->setIcon(AppArt::greyWhenDisabled(style()->standardIcon(iconForButton(def)), {16, 32}));
                if (!def.hint.isEmpty())
                    b->setToolTip(def.hint);
                if (def.large) {
                    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
                    b->setIconSize(QSize(32, 32));
                    b->setMinimumWidth(56);
                    buttons->addWidget(b);
                } else {
                    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                    b->setIconSize(QSize(16, 16));
                    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                    // `smallCount` values 0, 3 and 6 open a new column, and the others join the
                    // current one.
                    if (smallCount++ % 3 == 0) {
                        smallColumn = new QVBoxLayout;
                        smallColumn->setSpacing(0);
                        buttons->addLayout(smallColumn);
                    }
                    smallColumn->addWidget(b);
                }
                // The navigation-bar toggle is checkable, and its `clicked(bool)` carries the new
                // checked state, which is saved to the configuration. `setNavBarVisible` keeps
                // this check mark in step when the bar's own close button hides it.
                if (def.command == RibbonCommand::ToggleNavBar) {
                    b->setCheckable(true);
                    m_navToggle = b;
                    connect(b, &QToolButton::clicked, this, [this](bool on) {
                        setNavBarVisible(on);
                        m_config.setValue(Setting::MainNavBar, on);
                    });
                } else {
                    // The definition is copied into the lambda, so the click does not depend on
                    // the table entry's address.
                    connect(b, &QToolButton::clicked, this, [this, def] { runRibbon(def); });
                }
                // Each button is kept with its definition for `applyRights` and `ribbonButton`.
                m_ribbonButtons.append({b, def});
            }
            if (smallColumn)
                smallColumn->addStretch();
            column->addLayout(buttons, 1);
            auto* caption = new QLabel(group.caption, box);
            caption->setAlignment(Qt::AlignHCenter);
            // Group captions borrow the palette's disabled text colour so they read as labels
            // rather than buttons.
            setTextColor(caption, palette().color(QPalette::Disabled, QPalette::WindowText));
            column->addWidget(caption);
            row->addWidget(box);
            auto* separator = new QFrame(page);
            separator->setFrameShape(QFrame::VLine);
            separator->setFrameShadow(QFrame::Sunken);
            row->addWidget(separator);
        }
        row->addStretch();
        RibbonMain->addTab(page, tab.caption);
    }
    // Measured after all tabs exist, so the tallest page sets the height.
    RibbonMain->setFixedHeight(RibbonMain->sizeHint().height());
}

QWidget* MainForm::buildMainPanel()
{
    PanMain = new MainPanel(this);
    PanMain->setObjectName(QStringLiteral("PanMain"));
    setTextColor(PanMain, Qt::white);

    ImgMainWord = new QLabel(PanMain);
    ImgMainWord->setObjectName(QStringLiteral("ImgMainWord"));

    GrpStat = new QGroupBox(QStringLiteral("统计信息"), PanMain);
    GrpStat->setObjectName(QStringLiteral("GrpStat"));
    GrpStat->setToolTip(QStringLiteral("双击刷新统计数据"));
    GrpStat->installEventFilter(this);
    setTextColor(GrpStat, statColor());
    auto* stats = new QVBoxLayout(GrpStat);
    // Each statistics label opens its key when clicked: books 11, readers 21, overdue 41. The 1.25
    // factor enlarges the label's own font.
    auto statLabel = [this](const QString& name, int key) {
        auto* l = new ClickLabel(GrpStat);
        l->setObjectName(name);
        l->setCursor(Qt::PointingHandCursor);
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() * 1.25);
        l->setFont(f);
        setTextColor(l, statColor());
        connect(l, &ClickLabel::clicked, this, [this, key] { OpenFun(key); });
        return l;
    };
    LblBookStat = statLabel(QStringLiteral("LblBookStat"), 11);
    LblReaderStat = statLabel(QStringLiteral("LblReaderStat"), 21);
    LblExceedStat = statLabel(QStringLiteral("LblExceedStat"), 41);
    stats->addWidget(LblBookStat);
    stats->addWidget(LblReaderStat);
    stats->addWidget(LblExceedStat);
    // Fills the labels with empty counts before any count has run. This also emits
    // `statisticsRefreshed` during construction.
    showStatistics(StatisticsCounts());

    LblCurrUser = new QLabel(QStringLiteral("当前用户："), PanMain);
    LblCurrUser->setObjectName(QStringLiteral("LblCurrUser"));
    LblSecurityNotice = new ClickLabel(PanMain);
    LblSecurityNotice->setObjectName(QStringLiteral("LblSecurityNotice"));
    // Readable on the blue panel: dark red on a pale yellow band.
    LblSecurityNotice->setStyleSheet(QStringLiteral(
        "QLabel { color: #8a1010; background: #fff4c2; border: 1px solid #e0b000; padding: 4px 8px; }"));
    LblSecurityNotice->hide();
    // Only administrators get the password dialog from the notice. After it closes the notice is
    // read again, so a resolved warning disappears.
    connect(LblSecurityNotice, &ClickLabel::clicked, this, [this] {
        if (isAdministrator(currentUser().UserCode)) {
            m_hooks->changePassword(this);
            refreshSecurityNotice();
        }
    });
    LblVersion = new QLabel(
        QStringLiteral("软件版本：v%1 (%2)").arg(QStringLiteral("2021"), AppInfo::version()), PanMain);
    LblVersion->setObjectName(QStringLiteral("LblVersion"));
    LblCorpName = new QLabel(PanMain);
    LblCorpName->setObjectName(QStringLiteral("LblCorpName"));
    LblPhone = new QLabel(PanMain);
    LblPhone->setObjectName(QStringLiteral("LblPhone"));
    LblOfficialWeb = new ClickLabel(PanMain);
    LblOfficialWeb->setObjectName(QStringLiteral("LblOfficialWeb"));
    LblOfficialWeb->setCursor(Qt::PointingHandCursor);
    connect(LblOfficialWeb, &ClickLabel::clicked, this, [] { openSupplierSite(); });

    auto* right = new QVBoxLayout;
    right->addStretch();
    // The cast gives the braced list one element type, `QLabel*`, so the loop can deduce it.
    for (QLabel* l : {LblCurrUser, LblVersion, LblCorpName, LblPhone, static_cast<QLabel*>(LblOfficialWeb)}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(l);
    }
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(GrpStat, 0, Qt::AlignBottom);
    bottom->addStretch();
    bottom->addLayout(right);
    auto* layout = new QVBoxLayout(PanMain);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addWidget(ImgMainWord, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(LblSecurityNotice, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addLayout(bottom);
    return PanMain;
}

// In OEM mode the title and all three supplier texts come from the configuration. Otherwise the
// built-in title is used, replaced by the system-name parameter when a database is connected, and
// the phone label is not set. Any label left with empty text is hidden. The title is also drawn as
// the word picture unless "MainWord.png" takes its place.
void MainForm::applyTitleAndSupplier()
{
    QString title;
    if (m_oem) {
        title = m_config.text(Setting::OemSystemName);
        LblCorpName->setText(m_config.text(Setting::OemCorpName));
        LblPhone->setText(m_config.text(Setting::OemPhone));
        LblOfficialWeb->setText(m_config.text(Setting::OemOfficialWeb));
    } else {
        title = AppInfo::title();
        if (DataModule::hasInstance() && DataModule::instance().isConnected())
            title = ParManager(DataModule::instance().connection()).SystemName(title);
        LblCorpName->setText(Supplier::name());
        LblOfficialWeb->setText(Supplier::webAddress());
    }
    for (QLabel* l : {LblCorpName, LblPhone, static_cast<QLabel*>(LblOfficialWeb)})
        l->setVisible(!l->text().isEmpty());
    setWindowTitle(title);
    ImgMainWord->setPixmap(
        AppArt::fromWorkingFolder(QStringLiteral("MainWord.png"), AppArt::mainWord(title)));
}

// Returns the first navigation button tagged with `key`, or nullptr when none is.
QToolButton* MainForm::navItem(int key) const
{
    for (QToolButton* b : m_navItems)
        if (b->property("tag").toInt() == key)
            return b;
    return nullptr;
}

// Matches by object name over the ribbon buttons only, and returns nullptr when none matches.
QToolButton* MainForm::ribbonButton(const QString& objectName) const
{
    for (const auto& [button, def] : m_ribbonButtons)
        if (button->objectName() == objectName)
            return button;
    return nullptr;
}

// `m_navToggle` is null when the ribbon has no toggle button, hence the check.
void MainForm::setNavBarVisible(bool visible)
{
    MainNavBar->setVisible(visible);
    if (m_navToggle)
        m_navToggle->setChecked(visible);
}

// `isHidden` reflects the explicit hide, so the answer is right even before the main window itself
// is shown. `isVisible` would return false then.
bool MainForm::isNavBarVisible() const
{
    return !MainNavBar->isHidden();
}

// Only the first show triggers login. The zero-delay timer lets the show finish before the login
// dialog opens.
void MainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    QTimer::singleShot(0, this, [this] { Login(true); });
}

// A refused login closes the window without a query on the first show, or when no user remains
// logged in. A failed relogin by a logged-in user leaves the session as it was. Every success
// reapplies rights, the user label, the security notice and a background count. Only the first
// success also starts the timer and may open reader synchronization.
bool MainForm::Login(bool firstShow)
{
    if (!m_hooks->login(this, firstShow)) {
        if (firstShow || !currentUser().isLoggedIn())
            closeWithoutQuery();
        return false;
    }
    m_hooks->writeLog(QStringLiteral("进入系统"), QStringLiteral("打开"));
    m_hooks->loadRights();
    applyRights();
    const UserInfo& user = currentUser();
    QString text = QStringLiteral("当前用户：%1").arg(user.UserCode);
    if (user.hasBookRoom())
        text += QStringLiteral(" - ") + user.BookRoom;
    LblCurrUser->setText(text);
    refreshSecurityNotice();
    refreshStatisticsInBackground();

    if (!m_firstLoginDone) {
        m_firstLoginDone = true;
        AppTimer->start();
        if (m_config.ReadReaderSyncParams().isShowOnStartup) {
            const FunctionRight r = m_hooks->right(21);
            const bool admin = isAdministrator(user.UserCode);
            // Reader synchronization opens for administrators, or for users whose key 21 right
            // exists with both open and operate set.
            if (r.found && (admin || (r.isOpen && r.isOperate)))
                m_hooks->readerSync(this);
        }
    }
    Q_EMIT loggedIn();
    return true;
}

// Administrators may open every key. Anyone else needs a right for the key that exists and is
// open.
bool MainForm::mayOpen(int key) const
{
    if (isAdministrator(currentUser().UserCode))
        return true;
    const FunctionRight r = m_hooks->right(key);
    return r.found && r.isOpen;
}

// Buttons tagged 0 are skipped and keep their enabled state. For non-administrators, "BtnBooksAdd"
// also needs the operate right on key 11, so a user may browse books yet not add them.
void MainForm::applyRights()
{
    const bool admin = isAdministrator(currentUser().UserCode);
    for (QToolButton* b : m_navItems)
        b->setEnabled(mayOpen(b->property("tag").toInt()));
    for (const auto& [button, def] : m_ribbonButtons) {
        if (def.tag == 0)
            continue;
        bool on = mayOpen(def.tag);
        if (on && !admin && def.objectName == QLatin1String("BtnBooksAdd"))
            on = m_hooks->right(11).isOperate;
        button->setEnabled(on);
    }
}

// Key 0 or a missing right returns silently. When opening reports false, the "not installed"
// message appears only for navigation keys.
void MainForm::OpenFun(int key, const QString& parameter)
{
    if (key == 0 || !mayOpen(key))
        return;
    if (!OpenFunctionByKey(key, parameter, this) && isFunctionKey(key))
        ShowInfo(notInstalledText());
}

// The copy list is checked against key 11's rights and found by its window class name rather than
// by a key.
void MainForm::openCopyList()
{
    if (!mayOpen(11))
        return;
    if (const FunctionWindow* w = FunctionWindows::byClassName(copyListClassName()))
        OpenFunctionWindow(*w, QString(), this);
    else
        ShowInfo(notInstalledText());
}

// ToggleNavBar does nothing here, because its button has its own `clicked(bool)` connection. The
// password change re-reads the security notice just as the notice's own click does.
void MainForm::runRibbon(const RibbonButton& b)
{
    using C = RibbonCommand;
    switch (b.command) {
    case C::OpenKey:
        OpenFun(b.tag, b.parameter);
        break;
    case C::OpenCopyList:
        openCopyList();
        break;
    case C::CloseMain:
        close();
        break;
    case C::Relogin:
        Login(false);
        break;
    case C::ChangePassword:
        m_hooks->changePassword(this);
        refreshSecurityNotice();
        break;
    case C::ClientConfig:
        runClientConfig();
        break;
    case C::Backup:
        openBackupWindow();
        break;
    case C::LockScreen:
        LockScreen();
        break;
    case C::Calculator:
        runCalculator();
        break;
    case C::TextEditor:
        runTextEditor();
        break;
    case C::ToggleNavBar:
        break;
    case C::QuickStart:
        showGuide();
        break;
    case C::UserManual:
        ShowHelp();
        break;
    case C::OfficialWeb:
        openSupplierSite();
        break;
    case C::About:
        showAbout();
        break;
    }
}

// A notice hook that throws a standard exception leaves the notice empty and therefore hidden.
void MainForm::refreshSecurityNotice()
{
    QString notice;
    try {
        notice = m_hooks->securityNotice();
    } catch (const std::exception&) {
    }
    LblSecurityNotice->setText(notice);
    LblSecurityNotice->setVisible(!notice.isEmpty());
}

// When the backup window is not registered, or has no positive key, the rights check is skipped
// and the backup hook alone decides. A false result from the hook shows "not installed".
void MainForm::openBackupWindow()
{
    // The window shares its function key with the advanced tools; an
    // operator without that right is told so instead of nothing happening.
    const FunctionWindow* window = FunctionWindows::byClassName(backupWindowClassName());
    if (window && window->key > 0 && !mayOpen(window->key)) {
        ShowInfo(QStringLiteral("您没有使用“%1”功能的权限，请与系统管理员联系。").arg(window->caption));
        return;
    }
    if (!m_hooks->backup(this))
        ShowInfo(notInstalledText());
}

void MainForm::runClientConfig()
{
    // Opens a modal dialog. It works on the shared configuration instance.
    DatabaseSettingsForm form(ConfigManager::instance(), this);
    form.exec();
}

// Does nothing while no user is logged in, which covers the application filter's callback arriving
// before the first login.
void MainForm::LockScreen()
{
    if (!currentUser().isLoggedIn())
        return;
    m_hooks->lockScreen(this);
}

// The guide is created on first use and then reused and brought to the front. `closeDown` closes
// it.
void MainForm::showGuide()
{
    if (!m_guide)
        m_guide = new GuideForm(m_oem, this);
    m_guide->show();
    m_guide->raise();
    m_guide->activateWindow();
}

void MainForm::showAbout()
{
    showAboutWindow(this);
}

QColor MainForm::statColor()
{
    return Qt::white;
}

QColor MainForm::overdueColor()
{
    return Qt::yellow;
}

// Stores the counts, then colours the overdue label with `overdueColor` whenever any book is
// overdue. `statisticsRefreshed` is emitted after every update, both synchronous and background.
void MainForm::showStatistics(const StatisticsCounts& counts)
{
    m_counts = counts;
    LblBookStat->setText(counts.bookText());
    LblReaderStat->setText(counts.readerText());
    LblExceedStat->setText(counts.exceedText());
    setTextColor(LblExceedStat, counts.hasOverdue() ? overdueColor() : statColor());
    Q_EMIT statisticsRefreshed();
}

// Counts on the main connection on this thread, under a wait cursor. Exceptions propagate to the
// caller.
void MainForm::refreshStatistics()
{
    WaitCursor wait;
    showStatistics(StatisticsCounts::read(mainConnection(), StatisticsQueries::forCurrentUser()));
}

// Returns false when a count is already running or the start is refused. In both cases the cursor
// is left unchanged. The busy cursor is pushed at most once.
bool MainForm::refreshStatisticsInBackground()
{
    if (m_background->isRunning())
        return false;
    // The statements (and the server clock) are read here, on this thread.
    const StatisticsQueries queries = StatisticsQueries::forCurrentUser();
    if (!m_background->start(mainConnection().params(), queries))
        return false;
    if (!m_busyCursor) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_busyCursor = true;
    }
    return true;
}

// Also true in the gap after the thread has finished but before its `counted` or `failed` signal
// has restored the cursor.
bool MainForm::isRefreshingInBackground() const
{
    return m_background->isRunning() || m_busyCursor;
}

// Skipped while another window is active. A failing refresh stops the timer so the error does not
// recur every two minutes, then the exception is rethrown.
void MainForm::timerRefresh()
{
    if (!isActiveWindow())
        return;
    try {
        refreshStatistics();
    } catch (...) {
        AppTimer->stop();
        throw;
    }
}

// A double-click on the statistics box refreshes synchronously and consumes the event.
bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GrpStat && event->type() == QEvent::MouseButtonDblClick) {
        refreshStatistics();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// If reading the exit-confirmation parameter throws, the error is shown and the window closes
// without asking. Cancelling the dialog keeps the window open. For power-off or reboot, a failed
// request is reported but the window still closes.
bool MainForm::closeQuery()
{
    bool confirm = false;
    try {
        confirm = ParManager(mainConnection()).IsExitConfirm();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    if (!confirm)
        return true;
    ExitForm form(this);
    if (form.exec() != QDialog::Accepted)
        return false;
    const ExitForm::Choice choice = form.choice();
    if (choice != ExitForm::Choice::Exit) {
        QString error;
        const auto action = choice == ExitForm::Choice::PowerOff ? SessionControl::Action::PowerOff
                                                                 : SessionControl::Action::Reboot;
        if (!SessionControl::request(action, &error))
            ShowError(error);
    }
    return true;
}

// Runs once. The timer is stopped and the background count joined before the database is
// disconnected. A quiet close skips the backup reminder and the exit log, but still disconnects.
void MainForm::closeDown(bool quiet)
{
    if (m_closedDown)
        return;
    m_closedDown = true;
    AppTimer->stop();
    m_background->wait();
    if (!quiet)
        runBackupReminder(m_config, [this] { return m_hooks->backup(this); });
    if (m_guide)
        m_guide->close();
    try {
        if (!quiet)
            m_hooks->writeLog(QStringLiteral("退出系统"), QStringLiteral("关闭"));
        if (DataModule::hasInstance())
            DataModule::instance().disconnect();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// The flag stays set, so `closeEvent` skips the query and closes quietly.
void MainForm::closeWithoutQuery()
{
    m_closeWithoutQuery = true;
    close();
}

// A refused query ignores the event, so the window stays open. Every accepted close goes through
// `closeDown`.
void MainForm::closeEvent(QCloseEvent* event)
{
    if (!m_closeWithoutQuery && !closeQuery()) {
        event->ignore();
        return;
    }
    closeDown(m_closeWithoutQuery);
    event->accept();
}

} // namespace dedizo
