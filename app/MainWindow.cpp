/*
 * Builds the main frame. Its MDI area paints a stretched background picture under two centred
 * title labels, and its status bar holds the operator, slogan and clock panes. Menu and tool-bar
 * actions are wired to child windows and maintenance tasks. start() must run after construction:
 * it reads the settings, connects the database and runs the login, whose loggedIn signal fills the
 * operator pane and enables actions by permission. Each child window's frame is tagged with its
 * ChildKind, so an open window of a kind is found and brought forward instead of opened twice. The
 * first MainWindow built becomes the global mainWindow.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "admin/Maintenance.h"
#include "admin/OperatorSaves.h"
#include "AboutDialog.h"
#include "core/BoundedFile.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "ui/ErrorReport.h"
#include "core/ProgramFolder.h"
#include "data/DataModule.h"
#include "login/LockScreen.h"
#include "login/LoginDialog.h"
#include "login/Permissions.h"
#include "login/Session.h"
#include "settings/Settings.h"
#include "text/DelphiText.h"
#include "ui/MessageBox.h"
#include "ui/StatusPanes.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLayout>
#include <QPainter>
#include <QUrl>

// Set by the first constructor and reset by that same instance's destructor. The free functions in
// ChildWindows.cpp test it before every call.
MainWindow *mainWindow = nullptr;

namespace {

// Appended directly after the shop name in the window title, with no separator.
const QString kTitleSuffix = QStringLiteral("酒店会员消费积分管理系统V5.0");

// The dynamic property of a subwindow that holds its ChildKind.
const char *const kKindProperty = "childKind";

// The largest background picture read.
constexpr qint64 kMaxPictureBytes = qint64(64) << 20;

} // namespace

BackgroundArea::BackgroundArea(QWidget *parent) : QMdiArea(parent)
{
    setBackground(QColor(0x3a, 0x6e, 0xa5));
    // A child window larger than the frame can still be reached.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool BackgroundArea::loadPicture(const QString &path)
{
    // The extension alone picks the decoder. "Photo.JPG" lowers to "jpg" and is read as JPEG,
    // while "photo.png" leaves the format empty, so no picture loads even if the file is a valid
    // image.
    const QString suffix = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (suffix == QLatin1String("bmp"))
        format = "bmp";
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        format = "jpeg";
    // Only a regular file of bounded size is read: a pipe or a device would
    // block the reader, and it is left out as a picture that does not load.
    QImage image;
    QByteArray bytes;
    // The limit is 64 << 20 = 67,108,864 bytes. A larger file, or any result other than
    // Read::Whole, leaves the image null.
    if (!format.isEmpty() && boundedfile::read(path, kMaxPictureBytes, &bytes) == boundedfile::Read::Whole) {
        QBuffer buffer(&bytes);
        // The explicit format makes the reader decode the bytes as that format rather than guess
        // from their content.
        QImageReader reader(&buffer, format);
        image = reader.read();
    }
    // The picture is assigned even on failure, so a failed load clears any earlier picture instead
    // of keeping it.
    picture_ = image;
    viewport()->update();
    // loadBackground ignores this result, so a failure is silent.
    return !picture_.isNull();
}

void BackgroundArea::paintEvent(QPaintEvent *event)
{
    // The base class paints the background colour first. The picture then covers the whole
    // viewport, stretched to its size without keeping the aspect ratio.
    QMdiArea::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(viewport()->rect(), picture_);
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // Only the first instance claims the global. A later MainWindow still works, but the free
    // functions keep reaching the first one.
    if (!mainWindow)
        mainWindow = this;
    ui->setupUi(this);
    setObjectName(QStringLiteral("mainWindow"));

    // Created after setupUi, so it becomes the central widget in place of any set by the form.
    mdiArea = new BackgroundArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdiArea);

    QFont titleFont(QStringLiteral("楷体_GB2312"));
    titleFont.setPixelSize(40);
    titleFont.setBold(true);
    // The titles are children of the viewport, so they sit inside the MDI client area and are
    // positioned by placeTitles.
    shopNameLabel = new QLabel(mdiArea->viewport());
    shopNameLabel->setObjectName(QStringLiteral("shopNameLabel"));
    systemNameLabel = new QLabel(QStringLiteral("酒店会员消费积分管理系统"), mdiArea->viewport());
    systemNameLabel->setObjectName(QStringLiteral("systemNameLabel"));
    for (QLabel *label : {shopNameLabel, systemNameLabel}) {
        label->setFont(titleFont);
        label->setAlignment(Qt::AlignCenter);
        // Clicks pass through the titles to the MDI area below them.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    }
    // placeTitles' arithmetic relies on these fixed heights. setShopName re-applies 57 after every
    // text change.
    shopNameLabel->setFixedHeight(57);
    systemNameLabel->setFixedHeight(65);
    QFont subtitle = titleFont;
    subtitle.setPixelSize(48);
    // The system name gets 48 px, overriding the 40 px the loop gave both labels.
    systemNameLabel->setFont(subtitle);

    operatorPane = new QLabel(this);
    operatorPane->setObjectName(QStringLiteral("operatorPane"));
    operatorPane->setAlignment(Qt::AlignCenter);
    operatorPane->setMinimumWidth(160);
    sloganPane = new ui::MarqueePane(this);
    sloganPane->setObjectName(QStringLiteral("sloganPane"));
    clockPane = new ui::ClockPane(this);
    clockPane->setObjectName(QStringLiteral("clockPane"));
    clockPane->setMinimumWidth(240);
    ui->statusBar->addWidget(operatorPane);
    // Stretch factor 1 lets the slogan take all the width left between the operator pane and the
    // clock.
    ui->statusBar->addWidget(sloganPane, 1);
    ui->statusBar->addPermanentWidget(clockPane);

    reminderTimer = new QTimer(this);
    reminderTimer->setObjectName(QStringLiteral("reminderTimer"));
    // remindBirthdays stops the timer on its first timeout, so it acts as a single 100 ms delay.
    // The window finishes showing before the birthday list opens.
    reminderTimer->setInterval(100);
    connect(reminderTimer, &QTimer::timeout, this, &MainWindow::remindBirthdays);

    const struct {
        QAction *button;
        const char *picture;
    } pictures[] = {
        {ui->consumptionToolAction, "consume"}, {ui->openRedemptionAction, "redeem"}, {ui->membersToolAction, "members"},
        {ui->openMemberQueryAction, "query"},  {ui->birthdaysToolAction, "birthday"}, {ui->helpToolAction, "help"},
        {ui->lockToolAction, "away"},    {ui->exitToolAction, "exit"},
    };
    for (const auto &p : pictures) {
        // Each picture comes from the resource path :/icons/<name>.svg.
        p.button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(p.picture))));
        // Pictures on the tool bar only: a menu item it carries shows none in its menu.
        p.button->setIconVisibleInMenu(false);
    }

    // Needs the actions that setupUi created.
    connectMenu();
}

MainWindow::~MainWindow()
{
    delete ui;
    // The run's session ends with its main window.
    if (mainWindow == this) {
        mainWindow = nullptr;
        // Assigning a default-constructed value ends the session, so no operator stays logged in
        // after the frame is gone.
        currentSession() = {};
    }
}

void MainWindow::connectMenu()
{
    // The tool bar carries the menu items whose text it shows (积分兑换, 会员查询);
    // a button with a text of its own clicks its menu item.
    const struct {
        QAction *button;
        QAction *item;
    } buttons[] = {
        {ui->consumptionToolAction, ui->openConsumptionAction}, {ui->membersToolAction, ui->openNewMemberAction},
        {ui->birthdaysToolAction, ui->openBirthdaysAction},     {ui->helpToolAction, ui->helpAction},
        {ui->exitToolAction, ui->exitAction},
    };
    // These buttons trigger their menu item through clickItem. When permissions disable the menu
    // item, the button does nothing either.
    for (const auto &b : buttons)
        connect(b.button, &QAction::triggered, this, [item = b.item] { ui::guarded([item] { clickItem(item); }); });

    const struct {
        QAction *item;
        ChildKind kind;
    } windows[] = {
        {ui->openOperatorsAction, ChildKind::Operators},
        {ui->openChangePasswordAction, ChildKind::ChangePassword},
        {ui->openCategoriesAction, ChildKind::Categories},
        {ui->openShopSettingsAction, ChildKind::ShopSettings},
        {ui->openMaintenanceAction, ChildKind::Maintenance},
        {ui->openNewMemberAction, ChildKind::NewMember},
        {ui->openMemberQueryAction, ChildKind::MemberQuery},
        {ui->openAllMembersAction, ChildKind::AllMembers},
        {ui->openVerbalLossAction, ChildKind::VerbalLoss},
        {ui->openFormalLossAction, ChildKind::FormalLoss},
        {ui->openConsumptionAction, ChildKind::Consumption},
        {ui->openRedemptionAction, ChildKind::Redemption},
        {ui->openPointsHistoryAction, ChildKind::PointsHistory},
        {ui->openConsumptionRecordsAction, ChildKind::ConsumptionRecords},
        {ui->openVerbalLossRecordsAction, ChildKind::VerbalLossRecords},
        {ui->openLossHistoryAction, ChildKind::LossHistory},
        {ui->openBirthdaysAction, ChildKind::Birthdays},
    };
    // openPointsHistoryAction opens the PointsHistory kind. No menu item here opens PointsDetail.
    for (const auto &w : windows)
        connect(w.item, &QAction::triggered, this, [this, kind = w.kind] { ui::guarded([&] { openChildWindow(kind); }); });
    // The lock screen: made anew at each opening, without an owner, and freed when it closes.
    connect(ui->lockToolAction, &QAction::triggered, this, [] {
        ui::guarded([] {
            LockScreen lock;
            lock.exec();
        });
    });
    // Exiting goes through close(), so closeEvent's confirmation applies.
    connect(ui->exitAction, &QAction::triggered, this, &QWidget::close);
    connect(ui->helpAction, &QAction::triggered, this, &MainWindow::openHelp);
    connect(ui->aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(ui->backupAction, &QAction::triggered, this, &MainWindow::backUp);
    connect(ui->restoreAction, &QAction::triggered, this, &MainWindow::restore);
    connect(ui->clearPointsAction, &QAction::triggered, this, &MainWindow::clearPoints);
    connect(ui->initialiseAction, &QAction::triggered, this, &MainWindow::initialise);
}

QAction *MainWindow::action(const char *name) const
{
    // Searches all descendants by objectName and returns the first match. It returns nullptr when
    // none has the name.
    return findChild<QAction *>(QLatin1String(name));
}

void MainWindow::clickItem(QAction *item)
{
    // A null or disabled item is skipped, so a call here never bypasses a permission.
    if (item && item->isEnabled())
        item->trigger();
}

bool MainWindow::start()
{
    // The default backup name is today's short date text.
    backupFileName = dtext::shortDateText(appclock::today());

    remindOnStart = settings::readBool(settings::kRemind, true);
    const QString shopName = settings::readString(settings::kShopName, QStringLiteral("Zentavo软件工作室"));
    const QString defaultPicture = programfolder::file(QStringLiteral("image/001.bmp"));
    backgroundPath = settings::readString(settings::kBackground, defaultPicture);
    // An empty stored path falls back to image/001.bmp in the program folder, the same as a
    // missing one.
    if (backgroundPath.isEmpty())
        backgroundPath = defaultPicture;
    sloganPane->setText(settings::readString(settings::kSlogan, QString()));
    const QString password = settings::readString(settings::kDatabasePassword, QString());

    setShopName(shopName);
    loadBackground(backgroundPath);

    // Copies that a killed restore left behind.
    maintenance::removeLeftoverCopies(QFileInfo(databasePath()).absolutePath());
    try {
        // Any std::exception from the connection is logged and shown. start then returns false and
        // the program ends without a login.
        dataModule->connectDatabase(password);
    } catch (const std::exception &e) {
        logError(e);
        ui::message(QStringLiteral("无法连接到指定的数据库！请重试！"), QStringLiteral("错误"), ui::Icon::Error);
        return false;
    }

    // attachLogin connects before exec, so the loggedIn signal reaches applyOperator while the
    // dialog is still running.
    LoginDialog login(this);
    attachLogin(&login);
    return login.exec() == QDialog::Accepted;
}

void MainWindow::attachLogin(LoginDialog *login)
{
    connect(login, &LoginDialog::loggedIn, this, &MainWindow::applyOperator);
}

void MainWindow::applyOperator(const QString &operatorNumber)
{
    operatorPane->setText(QStringLiteral("当前用户为:") + operatorNumber);
    // A failed read leaves every item of a permission disabled.
    ui::guarded([&] { applyPermissions(operatorNumber); });
}

void MainWindow::applyPermissions(const QString &operatorNumber)
{
    // Every action that carries a permission is disabled first, so a previous operator's rights do
    // not carry over.
    for (const PermissionFlag &p : kPermissionFlags) {
        // Either name may be null when a flag has only a menu item or only a tool button.
        for (const char *name : {p.menuItem, p.toolButton})
            if (QAction *a = name ? action(name) : nullptr)
                a->setEnabled(false);
    }
    // No row, no permission.
    const operators::Flags flags = operators::readOperator(operatorNumber).flags;
    for (const PermissionFlag &p : kPermissionFlags) {
        // Flags are 1-based: flag n reads flags.at(n - 1), so flag 1 is element 0. Flag 15 is
        // never enabled here, whatever its stored value.
        if (p.flag == 15 || !flags.at(p.flag - 1))
            continue;
        for (const char *name : {p.menuItem, p.toolButton})
            if (QAction *a = name ? action(name) : nullptr)
                a->setEnabled(true);
    }
}

void MainWindow::setShopName(const QString &shopName)
{
    setWindowTitle(shopName + kTitleSuffix);
    shopNameLabel->setText(shopName);
    // adjustSize fits the width to the text, and the height is then fixed at 57 again.
    shopNameLabel->adjustSize();
    shopNameLabel->setFixedHeight(57);
    placeTitles();
}

void MainWindow::changeShopName(const QString &shopName)
{
    // The label is hidden while its size and position change, then shown again at its new place.
    shopNameLabel->hide();
    setShopName(shopName);
    shopNameLabel->show();
}

void MainWindow::loadBackground(const QString &path)
{
    mdiArea->loadPicture(path);
}

QMdiSubWindow *MainWindow::findChildWindow(ChildKind kind) const
{
    for (QMdiSubWindow *sub : mdiArea->subWindowList()) {
        const QVariant key = sub->property(kKindProperty);
        // A frame whose window is already gone is skipped. So is one added with its own caption,
        // because it has no kind property.
        if (sub->widget() && key.isValid() && key.toInt() == int(kind))
            return sub;
    }
    return nullptr;
}

void MainWindow::bringForward(QMdiSubWindow *sub)
{
    QWidget *window = sub->widget();
    // showNormal restores a minimised or maximised frame. The frame and its window are both
    // re-enabled, so a disabled window becomes usable again when brought forward.
    sub->showNormal();
    sub->setEnabled(true);
    window->setEnabled(true);
    sub->show();
    mdiArea->setActiveSubWindow(sub);
    window->setFocus();
}

QWidget *MainWindow::openChildWindow(ChildKind kind)
{
    if (QMdiSubWindow *sub = findChildWindow(kind)) {
        bringForward(sub);
        return sub->widget();
    }
    // Reached only when no frame of the kind exists, which keeps one window of each kind.
    QWidget *window = makeChildWindow(kind);
    addChildWindow(window, kind);
    return window;
}

QMdiSubWindow *MainWindow::addChildWindow(QWidget *window, ChildKind kind)
{
    QMdiSubWindow *sub = addChildWindow(window, childCaption(kind));
    // findChildWindow sees the frame only once this property is set.
    sub->setProperty(kKindProperty, int(kind));
    return sub;
}

QMdiSubWindow *MainWindow::addChildWindow(QWidget *window, const QString &caption)
{
    window->setWindowTitle(caption);
    // Closing the window deletes it, and the frame is also set to delete itself on close.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The frame carries the window's own title-bar buttons and its designed
    // size (the size the window has before it is first shown).
    const QSize designed = window->size();
    // The window type bits (Window, Dialog) are dropped and only the hint bits are kept. For
    // example, BirthdayWindow's Window | SystemMenu | MinMax | Close becomes SystemMenu | MinMax |
    // Close | SubWindow | WindowTitleHint. A window with no hints passes zero flags to
    // addSubWindow.
    Qt::WindowFlags flags = window->windowFlags() & ~Qt::WindowType_Mask;
    if (flags)
        flags |= Qt::SubWindow | Qt::WindowTitleHint;
    QMdiSubWindow *sub = mdiArea->addSubWindow(window, flags);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(QApplication::windowIcon());
    // The frame margins are the subwindow's own margins plus its layout's. With a designed size of
    // 600×400 and margins of 4, 24, 4 and 4, the frame becomes 608×428, so the window inside keeps
    // its designed size.
    QMargins frame = sub->contentsMargins();
    if (sub->layout())
        frame += sub->layout()->contentsMargins();
    sub->resize(designed.grownBy(frame));
    // A window that closes itself takes its frame with it.
    connect(window, &QObject::destroyed, sub, &QObject::deleteLater);
    // The formPosition property, such as BirthdayWindow's (200, 0), places the frame in the MDI
    // area. Without it, addSubWindow's own placement stays.
    const QVariant position = window->property("formPosition");
    if (position.isValid())
        sub->move(position.toPoint());
    sub->show();
    mdiArea->setActiveSubWindow(sub);
    return sub;
}

void MainWindow::placeTitles()
{
    // The main window's whole frame size is used, not the viewport's, so the titles are centred on
    // the window rather than on the client area.
    const int w = frameGeometry().width();
    const int h = frameGeometry().height();
    // With w = 1024, h = 768 and a 400×57 shop label, the label goes to x = 312 and y = (768 −
    // 228) / 2 = 270. The 65-px system name goes to y = (768 − 65) / 2 = 351, so the shop name
    // sits above it.
    shopNameLabel->move((w - shopNameLabel->width()) / 2, (h - 4 * shopNameLabel->height()) / 2);
    systemNameLabel->adjustSize();
    systemNameLabel->setFixedHeight(65);
    systemNameLabel->move((w - systemNameLabel->width()) / 2, (h - systemNameLabel->height()) / 2);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous shows, such as the window system restoring a minimised window, do not start the
    // reminder. Shows made by the program do, while remindOnStart is set.
    if (!event->spontaneous() && remindOnStart)
        reminderTimer->start();
}

void MainWindow::remindBirthdays()
{
    // Stopped first, so the reminder opens only once per start of the timer.
    reminderTimer->stop();
    // Goes through clickItem, so an operator without the birthday permission gets no reminder.
    clickItem(ui->openBirthdaysAction);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placeTitles();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Any answer other than Ok, including closing the message box, keeps the program running.
    if (ui::message(QStringLiteral("确实要退出本系统吗？"), QStringLiteral("系统提示"), ui::Icon::Question,
                    ui::Buttons::OkCancel)
        != ui::Answer::Ok) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::openHelp()
{
    const QString help = programfolder::file(QStringLiteral("help.chm"));
    // When the help file is missing, nothing happens and no message is shown.
    if (QFileInfo::exists(help))
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void MainWindow::showAbout()
{
    // Modal and without a parent, so AboutDialog's showEvent centres it on the screen.
    AboutDialog about;
    about.exec();
}

void MainWindow::backUp()
{
    ui::guarded([this] { maintenance::runBackup(backupFileName); });
}

void MainWindow::restore()
{
    // The restored file replaces the one every open window was reading, so
    // they close first.
    ui::guarded([this] {
        // The callback asks every frame to close and returns true only when none stays visible.
        maintenance::runRestore(restoreFileName, [this] {
            mdiArea->closeAllSubWindows();
            // Closed windows are deleted later; one that refused stays visible.
            for (QMdiSubWindow *sub : mdiArea->subWindowList())
                if (sub->isVisible())
                    return false;
            return true;
        });
    });
}

void MainWindow::clearPoints()
{
    // The function is passed directly; it needs no state from this window.
    ui::guarded(maintenance::runPointsReset);
}

void MainWindow::initialise()
{
    ui::guarded(maintenance::runInitialisation);
}
