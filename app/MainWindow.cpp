#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "admin/Maintenance.h"
#include "admin/OperatorsWindow.h"
#include "admin/ShopSettingsWindow.h"
#include "admin/CategoriesWindow.h"
#include "admin/BirthdayWindow.h"
#include "admin/MaintenanceWindow.h"
#include "core/Error.h"
#include "core/ProgramFolder.h"
#include "data/DataModule.h"
#include "AboutDialog.h"
#include "login/LockScreen.h"
#include "login/LoginDialog.h"
#include "login/ChangePasswordWindow.h"
#include "loss/FormalLossWindow.h"
#include "loss/LossHistoryWindow.h"
#include "loss/VerbalLossWindow.h"
#include "loss/VerbalLossRecordsWindow.h"
#include "members/MemberQueryWindow.h"
#include "members/AllMembersWindow.h"
#include "members/NewMemberWindow.h"
#include "points/ConsumptionWindow.h"
#include "points/RedemptionWindow.h"
#include "points/PointsHistoryWindow.h"
#include "points/ConsumptionRecordsWindow.h"
#include "settings/Settings.h"
#include "text/DelphiText.h"
#include "ui/MessageBox.h"
#include "ui/StatusPanes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLayout>
#include <QPainter>
#include <QUrl>

MainWindow *mainWindow = nullptr;

namespace {

const QString kTitleSuffix = QStringLiteral("酒店会员消费积分管理系统V5.0");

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
    const QString suffix = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (suffix == QLatin1String("bmp"))
        format = "bmp";
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        format = "jpeg";
    QImage image;
    if (!format.isEmpty()) {
        QImageReader reader(path, format);
        image = reader.read();
    }
    picture_ = image;
    viewport()->update();
    return !picture_.isNull();
}

void BackgroundArea::paintEvent(QPaintEvent *event)
{
    QMdiArea::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(viewport()->rect(), picture_);
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    if (!mainWindow)
        mainWindow = this;
    ui->setupUi(this);
    setObjectName(QStringLiteral("mainWindow"));

    Image1 = new BackgroundArea(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    setCentralWidget(Image1);

    QFont titleFont(QStringLiteral("楷体_GB2312"));
    titleFont.setPixelSize(40);
    titleFont.setBold(true);
    Label1 = new QLabel(Image1->viewport());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("酒店会员消费积分管理系统"), Image1->viewport());
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel *label : {Label1, Label2}) {
        label->setFont(titleFont);
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    }
    Label1->setFixedHeight(57);
    Label2->setFixedHeight(65);
    QFont subtitle = titleFont;
    subtitle.setPixelSize(48);
    Label2->setFont(subtitle);

    RzStatusPane1 = new QLabel(this);
    RzStatusPane1->setObjectName(QStringLiteral("RzStatusPane1"));
    RzStatusPane1->setAlignment(Qt::AlignCenter);
    RzStatusPane1->setMinimumWidth(160);
    RzMarqueeStatus1 = new ui::MarqueePane(this);
    RzMarqueeStatus1->setObjectName(QStringLiteral("RzMarqueeStatus1"));
    RzClockStatus1 = new ui::ClockPane(this);
    RzClockStatus1->setObjectName(QStringLiteral("RzClockStatus1"));
    RzClockStatus1->setMinimumWidth(240);
    ui->statusBar->addWidget(RzStatusPane1);
    ui->statusBar->addWidget(RzMarqueeStatus1, 1);
    ui->statusBar->addPermanentWidget(RzClockStatus1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);

    const struct {
        QAction *button;
        const char *picture;
    } pictures[] = {
        {ui->consumptionToolAction, "consume"}, {ui->redemptionToolAction, "redeem"}, {ui->membersToolAction, "members"},
        {ui->memberQueryToolAction, "query"},  {ui->birthdaysToolAction, "birthday"}, {ui->helpToolAction, "help"},
        {ui->lockToolAction, "away"},    {ui->exitToolAction, "exit"},
    };
    for (const auto &p : pictures)
        p.button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(p.picture))));

    connectMenu();
}

MainWindow::~MainWindow()
{
    delete loginDialog;
    loginDialog = nullptr;
    delete ui;
    if (mainWindow == this)
        mainWindow = nullptr;
}

void MainWindow::connectMenu()
{
    const struct {
        QAction *button;
        QAction *item;
    } buttons[] = {
        {ui->consumptionToolAction, ui->openConsumptionAction}, {ui->redemptionToolAction, ui->openRedemptionAction}, {ui->membersToolAction, ui->openNewMemberAction},
        {ui->memberQueryToolAction, ui->openMemberQueryAction}, {ui->birthdaysToolAction, ui->openBirthdaysAction}, {ui->helpToolAction, ui->helpAction},
        {ui->exitToolAction, ui->exitAction},
    };
    for (const auto &b : buttons)
        connect(b.button, &QAction::triggered, this, [item = b.item] { clickItem(item); });

    connect(ui->openNewMemberAction, &QAction::triggered, this, [this] { OpenChildForm<NewMemberWindow>(QStringLiteral("新增/修改会员信息")); });
    connect(ui->openConsumptionAction, &QAction::triggered, this, [this] { OpenChildForm<ConsumptionWindow>(QStringLiteral("会员消费增加积分")); });
    connect(ui->openAllMembersAction, &QAction::triggered, this, [this] { OpenChildForm<AllMembersWindow>(QStringLiteral("全部会员信息")); });
    connect(ui->openRedemptionAction, &QAction::triggered, this, [this] { OpenChildForm<RedemptionWindow>(QStringLiteral("积分兑换")); });
    connect(ui->openVerbalLossAction, &QAction::triggered, this, [this] { OpenChildForm<VerbalLossWindow>(QStringLiteral("会员卡口头挂失及取消")); });
    connect(ui->openFormalLossAction, &QAction::triggered, this, [this] { OpenChildForm<FormalLossWindow>(QStringLiteral("会员卡正式挂失")); });
    connect(ui->openVerbalLossRecordsAction, &QAction::triggered, this, [this] { OpenChildForm<VerbalLossRecordsWindow>(QStringLiteral("口头挂失记录")); });
    connect(ui->openLossHistoryAction, &QAction::triggered, this, [this] { OpenChildForm<LossHistoryWindow>(QStringLiteral("全部挂失历史记录")); });
    connect(ui->openMemberQueryAction, &QAction::triggered, this, [this] { OpenChildForm<MemberQueryWindow>(QStringLiteral("会员查询")); });
    connect(ui->openPointsHistoryAction, &QAction::triggered, this, [this] { OpenChildForm<PointsHistoryWindow>(PointsHistoryWindow::kHistoryCaption); });
    connect(ui->openConsumptionRecordsAction, &QAction::triggered, this, [this] { OpenChildForm<ConsumptionRecordsWindow>(QStringLiteral("查询会员消费记录")); });
    connect(ui->openOperatorsAction, &QAction::triggered, this, [this] { OpenChildForm<OperatorsWindow>(QStringLiteral("操作人员设置")); });
    connect(ui->openChangePasswordAction, &QAction::triggered, this, [this] { OpenChildForm<ChangePasswordWindow>(QStringLiteral("修改密码")); });
    connect(ui->openCategoriesAction, &QAction::triggered, this, [this] { OpenChildForm<CategoriesWindow>(QStringLiteral("会员消费类别设置")); });
    connect(ui->openShopSettingsAction, &QAction::triggered, this, [this] { OpenChildForm<ShopSettingsWindow>(QStringLiteral("店铺名称及小票打印设置")); });
    // The lock screen: made anew at each opening, without an owner, and freed when it closes.
    connect(ui->lockToolAction, &QAction::triggered, this, [] {
        LockScreen lock;
        lock.exec();
    });
    connect(ui->exitAction, &QAction::triggered, this, &MainWindow::N8Click);
    connect(ui->helpAction, &QAction::triggered, this, &MainWindow::N27Click);
    connect(ui->aboutAction, &QAction::triggered, this, &MainWindow::N28Click);
    connect(ui->openBirthdaysAction, &QAction::triggered, this, [this] { OpenChildForm<BirthdayWindow>(QStringLiteral("会员生日提醒")); });
    connect(ui->openMaintenanceAction, &QAction::triggered, this, [this] { OpenChildForm<MaintenanceWindow>(QStringLiteral("数据整理")); });
    connect(ui->backupAction, &QAction::triggered, this, &MainWindow::N3Click);
    connect(ui->restoreAction, &QAction::triggered, this, &MainWindow::N12Click);
    connect(ui->clearPointsAction, &QAction::triggered, this, &MainWindow::N5Click);
    connect(ui->initialiseAction, &QAction::triggered, this, &MainWindow::N4Click);
}

QAction *MainWindow::action(const char *name) const
{
    return findChild<QAction *>(QLatin1String(name));
}

void MainWindow::clickItem(QAction *item)
{
    if (item && item->isEnabled())
        item->trigger();
}

bool MainWindow::FormCreate()
{
    SaveDialog1FileName = dtext::shortDateText(dtext::today());

    RemindOnStart = settings::readBool(settings::kRemind, true);
    const QString shopName = settings::readString(settings::kShopName, QStringLiteral("Zentavo软件工作室"));
    const QString defaultPicture = programfolder::file(QStringLiteral("image/001.bmp"));
    BackgroundPath = settings::readString(settings::kBackground, defaultPicture);
    if (BackgroundPath.isEmpty())
        BackgroundPath = defaultPicture;
    RzMarqueeStatus1->setText(settings::readString(settings::kSlogan, QString()));
    const QString password = settings::readString(settings::kDatabasePassword, QString());

    setShopName(shopName);
    loadBackground(BackgroundPath);

    // Copies that a killed restore left behind.
    maintenance::removeLeftoverCopies(QFileInfo(databasePath()).absolutePath());
    try {
        dataModule->connectDatabase(password);
    } catch (const std::exception &e) {
        logError(e);
        ui::message(QStringLiteral("无法连接到指定的数据库！请重试！"), QStringLiteral("错误"), ui::Icon::Error);
        return false;
    }

    loginDialog = new LoginDialog(this);
    return loginDialog->exec() == QDialog::Accepted;
}

void MainWindow::setShopName(const QString &shopName)
{
    setWindowTitle(shopName + kTitleSuffix);
    Label1->setText(shopName);
    Label1->adjustSize();
    Label1->setFixedHeight(57);
    FormResize();
}

void MainWindow::loadBackground(const QString &path)
{
    Image1->loadPicture(path);
}

bool MainWindow::FindChildForm(const QString &caption)
{
    for (QMdiSubWindow *sub : Image1->subWindowList()) {
        QWidget *form = sub->widget();
        if (!form || form->windowTitle() != caption)
            continue;
        sub->showNormal();
        sub->setEnabled(true);
        form->setEnabled(true);
        sub->show();
        Image1->setActiveSubWindow(sub);
        form->setFocus();
        return true;
    }
    return false;
}

QMdiSubWindow *MainWindow::addChildForm(QWidget *form, const QString &caption)
{
    form->setWindowTitle(caption);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The frame carries the form's own title-bar buttons and its designed
    // size (the size the form has before it is first shown).
    const QSize designed = form->size();
    Qt::WindowFlags flags = form->windowFlags() & ~Qt::WindowType_Mask;
    if (flags)
        flags |= Qt::SubWindow | Qt::WindowTitleHint;
    QMdiSubWindow *sub = Image1->addSubWindow(form, flags);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(QApplication::windowIcon());
    QMargins frame = sub->contentsMargins();
    if (sub->layout())
        frame += sub->layout()->contentsMargins();
    sub->resize(designed.grownBy(frame));
    // A form that closes itself takes its frame with it.
    connect(form, &QObject::destroyed, sub, &QObject::deleteLater);
    const QVariant position = form->property("formPosition");
    if (position.isValid())
        sub->move(position.toPoint());
    sub->show();
    Image1->setActiveSubWindow(sub);
    return sub;
}

void MainWindow::FormResize()
{
    const int w = frameGeometry().width();
    const int h = frameGeometry().height();
    Label1->move((w - Label1->width()) / 2, (h - 4 * Label1->height()) / 2);
    Label2->adjustSize();
    Label2->setFixedHeight(65);
    Label2->move((w - Label2->width()) / 2, (h - Label2->height()) / 2);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && RemindOnStart)
        Timer1->start();
}

void MainWindow::Timer1Timer()
{
    Timer1->stop();
    clickItem(ui->openBirthdaysAction);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (ui::message(QStringLiteral("确实要退出本系统吗？"), QStringLiteral("系统提示"), ui::Icon::Question,
                    ui::Buttons::OkCancel)
        != ui::Answer::Ok) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::N8Click()
{
    close();
}

void MainWindow::N27Click()
{
    const QString help = programfolder::file(QStringLiteral("help.chm"));
    if (QFileInfo::exists(help))
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void MainWindow::N28Click()
{
    AboutDialog about;
    about.exec();
}

void MainWindow::N3Click()
{
    maintenance::runBackup(SaveDialog1FileName);
}

void MainWindow::N12Click()
{
    // The restored file replaces the one every open window was reading, so
    // they close first.
    maintenance::runRestore(OpenDialog1FileName, [this] {
        Image1->closeAllSubWindows();
        // Closed windows are deleted later; one that refused stays visible.
        for (QMdiSubWindow *sub : Image1->subWindowList())
            if (sub->isVisible())
                return false;
        return true;
    });
}

void MainWindow::N5Click()
{
    maintenance::runPointsReset();
}

void MainWindow::N4Click()
{
    maintenance::runInitialisation();
}
