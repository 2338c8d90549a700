// Start-up and the main window.

#include "PictureTraps.h"
#include "PromptRecorder.h"
#include "TestFolder.h"

#include "data/DatabaseFile.h"
#include "data/DataModule.h"
#include "login/LoginDialog.h"
#include "login/Session.h"
#include "MainWindow.h"
#include "settings/Settings.h"
#include "ui/StatusPanes.h"
#include "ui_LoginDialog.h"
#include "ui_MainWindow.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

namespace {

// Logs in as 0001 with the empty password once the login dialog is up.
void loginWhenAsked()
{
    // The queued call runs only once an event loop turns, which happens inside the login dialog's
    // own loop during start(). It must therefore be posted before start() is called, and it then
    // finds the dialog as the active modal widget.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        // QVERIFY inside the lambda returns only from the lambda. A missing dialog records the
        // failure, but it does not end the test function that is waiting in start().
        QVERIFY(dialog);
        dialog->ui->enterButton->click();
    });
}

// Writes an 8×8 solid-colour BMP at the path, so the start-up finds a picture that loads.
void writePicture(const QString &path)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(path, "BMP"));
}

} // namespace

// Each test gets a fresh folder, data module, main window and prompt recorder from init(), and
// cleanup() deletes them again. No state carries from one test to the next.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUpWithDefaults();
    void startUpWithSettings();
    void startUpSkipsPictureThatIsNoFile_data();
    void startUpSkipsPictureThatIsNoFile();
    void unreachableDatabaseEndsBeforeLogin_data();
    void unreachableDatabaseEndsBeforeLogin();
    void childWindowFoundByKind();
    void everyKindOpensUnderItsCaption();
    void closeQuestion_data();
    void closeQuestion();
    void disabledItemDoesNothing();
    void toolBarTexts();
    void labelsFollowFormulas();
    void secondCopyEndsAtOnce();

private:
    // Made first and deleted last, so the objects built after it never outlive it.
    TestFolder *folder_ = nullptr;
    DataModule *dm_ = nullptr;
    // Built but not started. Each test calls start() or show() itself, depending on what it
    // checks.
    MainWindow *main_ = nullptr;
    // Collects the message requests made while a test runs. It also supplies the answer set
    // through answer(), so no real box blocks the test.
    PromptRecorder *prompts_ = nullptr;
};

void TestMainWindow::init()
{
    folder_ = new TestFolder;
    // The image subfolder must exist before start-up looks for the default background in it.
    QDir().mkpath(folder_->file("image"));
    dm_ = new DataModule;
    main_ = new MainWindow;
    // Shown, the main window would open the birthday list 0.1 s later, at
    // whatever step a test has reached then (later on a loaded machine), on
    // a database not connected here. The start-up reads the setting again;
    // the reminder's own test turns it on.
    main_->remindOnStart = false;
    prompts_ = new PromptRecorder;
}

void TestMainWindow::cleanup()
{
    // Deleted in the reverse order of creation, with the folder last.
    delete main_;
    delete dm_;
    delete prompts_;
    delete folder_;
}

void TestMainWindow::startUpWithDefaults()
{
    // An empty background setting makes start-up use image/001.bmp in the folder. Writing it here
    // gives that default a real picture to load.
    writePicture(folder_->file("image/001.bmp"));
    settings::writeString(settings::kBackground, QString());
    loginWhenAsked();
    // start() opens the database, runs the login dialog, and returns true only when both succeed.
    QVERIFY(main_->start());
    // The title is the shop name, then the system name, then "V5.0". startUpWithSettings changes
    // only the shop name, and only that part of the title changes.
    QCOMPARE(main_->windowTitle(), QStringLiteral("Zentavo软件工作室酒店会员消费积分管理系统V5.0"));
    QCOMPARE(main_->shopNameLabel->text(), QStringLiteral("Zentavo软件工作室"));
    QCOMPARE(main_->systemNameLabel->text(), QStringLiteral("酒店会员消费积分管理系统"));
    QCOMPARE(main_->backgroundPath, folder_->file("image/001.bmp"));
    QVERIFY(main_->mdiArea->hasPicture());
    QVERIFY(main_->sloganPane->text().isEmpty());
    QVERIFY(main_->remindOnStart);
    QCOMPARE(main_->operatorPane->text(), QStringLiteral("当前用户为:0001"));
    QVERIFY(dm_->connection.isOpen());
    QVERIFY(prompts_->asked().isEmpty());
    // A successful start leaves the window hidden; showing it is up to the caller.
    QVERIFY(!main_->isVisible());
}

void TestMainWindow::startUpWithSettings()
{
    settings::writeString(settings::kShopName, "金龙大酒店");
    settings::writeString(settings::kSlogan, "欢迎光临");
    // The background names a file that does not exist. The start-up must end with no picture and
    // without asking anything.
    settings::writeString(settings::kBackground, folder_->file("image/missing.jpg"));
    settings::writeBool(settings::kRemind, false);
    loginWhenAsked();
    QVERIFY(main_->start());
    QCOMPARE(main_->windowTitle(), QStringLiteral("金龙大酒店酒店会员消费积分管理系统V5.0"));
    QCOMPARE(main_->shopNameLabel->text(), QStringLiteral("金龙大酒店"));
    QCOMPARE(main_->sloganPane->text(), QStringLiteral("欢迎光临"));
    QVERIFY(!main_->mdiArea->hasPicture());
    QVERIFY(!main_->remindOnStart);
    QVERIFY(prompts_->asked().isEmpty());
}

void TestMainWindow::startUpSkipsPictureThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    // Each row picks the kind of trap PictureTrap builds at the background path.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("file larger than a picture") << "oversized";
}

// Only a regular file of bounded size is read as the background: a FIFO
// neither hangs the start nor is read, and neither loads.
void TestMainWindow::startUpSkipsPictureThatIsNoFile()
{
    QFETCH(QString, kind);
    const QString path = folder_->file("image/trap.bmp");
    // The trap stands where a picture is expected. fed() must stay 0, which shows nothing was read
    // from it.
    const PictureTrap trap(kind, path);
    QVERIFY(trap.made());
    settings::writeString(settings::kBackground, path);
    loginWhenAsked();
    QVERIFY(main_->start());
    // Gives any queued work from the start-up a moment to run before the picture is checked.
    QTest::qWait(50);
    QVERIFY(!main_->mdiArea->hasPicture());
    QCOMPARE(trap.fed(), 0);
    QVERIFY(prompts_->asked().isEmpty());
}

void TestMainWindow::unreachableDatabaseEndsBeforeLogin_data()
{
    QTest::addColumn<QString>("how");
    // Each row breaks the database connection a different way. Every one must end with the same
    // single error prompt, before any login.
    QTest::newRow("wrong password") << "wrong";
    QTest::newRow("no password setting") << "missing key";
    QTest::newRow("no database file") << "no file";
    QTest::newRow("zero-byte database") << "empty";
    QTest::newRow("keyed file without the member tables") << "foreign keyed";
    QTest::newRow("plain SQLite file") << "foreign plain";
    QTest::newRow("database with another key") << "other key";
}

void TestMainWindow::unreachableDatabaseEndsBeforeLogin()
{
    QFETCH(QString, how);
    if (how == "wrong") {
        // The password setting holds a wrong value, so opening the database with it fails.
        settings::writeString(settings::kDatabasePassword, "vemrokdaspluniq-not");
    } else if (how == "missing key") {
        // The settings file is overwritten with only a section header, so the password key is
        // absent.
        QFile f(settings::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[\xb3\xcc\xd0\xf2\xb2\xce\xca\xfd]\r\n"); // [程序参数] in GBK
    } else if (how == "no file") {
        QVERIFY(QFile::remove(folder_->databasePath()));
    } else {
        // The encoded name is taken while the path is still in hand. sqlite3_open needs it as
        // bytes once the member database has been removed.
        const QByteArray path = QFile::encodeName(folder_->databasePath());
        QVERIFY(QFile::remove(folder_->databasePath()));
        if (how == "empty") {
            QFile f(folder_->databasePath());
            // Opening for writing and closing leaves a file of zero bytes.
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (how == "other key") {
            createMemberDatabase(folder_->databasePath(), "another-key");
        } else {
            // sqlite3_open creates a fresh file. For "foreign keyed" it is encrypted with the
            // right password, so it opens but has no member tables. For "foreign plain" it is
            // unencrypted.
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(path.constData(), &db), SQLITE_OK);
            const QByteArray key = TestFolder::kPassword.toUtf8();
            if (how == "foreign keyed")
                QCOMPARE(sqlite3_key(db, key.constData(), key.size()), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "create table 笔记 (内容 text); insert into 笔记 values ('x')", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        }
    }
    // Snapshot of the file's bytes, or empty when there is no file. After the failed start the
    // file must compare equal.
    QByteArray before;
    if (QFile f(folder_->databasePath()); f.open(QIODevice::ReadOnly))
        before = f.readAll();
    // No loginWhenAsked is queued here, because start() must fail before the dialog appears.
    QVERIFY(!main_->start());
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(prompts_->last(),
             (ui::MessageRequest{"无法连接到指定的数据库！请重试！", "错误", ui::Icon::Error, ui::Buttons::Ok}));
    // A failed start leaves no operator logged in and the connection closed.
    QVERIFY(currentSession().operatorNumber.isEmpty());
    QVERIFY(!dm_->connection.isOpen());
    // A file that is not the member database is left as it was.
    if (QFile f(folder_->databasePath()); f.open(QIODevice::ReadOnly))
        QVERIFY(f.readAll() == before);
}

void TestMainWindow::childWindowFoundByKind()
{
    // Shown so that minimising, restoring and activating sub-windows take effect.
    main_->show();
    // Adding by kind gives the form that kind's caption; the first window reads "会员查询".
    main_->addChildWindow(new QWidget, ChildKind::MemberQuery);
    main_->addChildWindow(new QWidget, ChildKind::AllMembers);
    QMdiSubWindow *first = main_->mdiArea->subWindowList().first();
    QCOMPARE(first->widget()->windowTitle(), QStringLiteral("会员查询"));
    first->showMinimized();
    // Minimised and disabled, so the check below can see openChildWindow undo both.
    first->widget()->setEnabled(false);
    // Opening an open kind brings it forward and makes no other.
    QCOMPARE(main_->openChildWindow(ChildKind::MemberQuery), first->widget());
    QVERIFY(!first->isMinimized());
    QVERIFY(first->widget()->isEnabled());
    QCOMPARE(main_->mdiArea->activeSubWindow(), first);
    QCOMPARE(main_->mdiArea->subWindowList().size(), 2);
    // Found by its kind, not by its caption.
    first->widget()->setWindowTitle("会员查询 ");
    QCOMPARE(main_->findChildWindow(ChildKind::MemberQuery), first);
    QMdiSubWindow *list = main_->mdiArea->subWindowList().at(1);
    // This window has the same caption as the AllMembers window but was added without a kind. The
    // lookup by kind must still return the original window.
    main_->addChildWindow(new QWidget, QStringLiteral("全部会员信息"));
    QCOMPARE(main_->findChildWindow(ChildKind::AllMembers), list);
    // Two kinds of one class are two windows.
    main_->addChildWindow(new QWidget, ChildKind::PointsDetail);
    QVERIFY(!main_->findChildWindow(ChildKind::PointsHistory));
    // Four sub-windows: the first two, the caption-only one, and the points-detail one.
    QCOMPARE(main_->mdiArea->subWindowList().size(), 4);
    // Closing a child frees it.
    QPointer<QWidget> form = first->widget();
    first->close();
    // The form is freed later through the event loop, so the test polls the guarded pointer until
    // it clears.
    QTRY_VERIFY(form.isNull());
    QVERIFY(!main_->findChildWindow(ChildKind::MemberQuery));
}

void TestMainWindow::everyKindOpensUnderItsCaption()
{
    // Every child form is opened here, and some of them read the database, so it is connected
    // first.
    dm_->connectDatabase(TestFolder::kPassword);
    main_->show();
    // Relies on the kinds numbering from 0 up to Birthdays with no gaps. Each pass adds exactly
    // one sub-window, so after kind k there are k + 1.
    for (int k = 0; k <= int(ChildKind::Birthdays); ++k) {
        const auto kind = ChildKind(k);
        QWidget *window = main_->openChildWindow(kind);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), childCaption(kind));
        QCOMPARE(main_->findChildWindow(kind)->widget(), window);
        // A second request for the same kind returns the same form and adds nothing.
        QCOMPARE(main_->openChildWindow(kind), window);
        QCOMPARE(main_->mdiArea->subWindowList().size(), k + 1);
    }
}

void TestMainWindow::closeQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("staysOpen");
    // Cancel keeps the window and its child open; Ok lets the window close.
    QTest::newRow("cancel") << int(ui::Answer::Cancel) << true;
    QTest::newRow("ok") << int(ui::Answer::Ok) << false;
}

void TestMainWindow::closeQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, staysOpen);
    main_->show();
    main_->addChildWindow(new QWidget, ChildKind::MemberQuery);
    prompts_->answer(ui::Answer(answer));
    // The exit button asks the question before closing, and the answer decides the outcome.
    main_->ui->exitToolAction->trigger();
    QCOMPARE(prompts_->last(), (ui::MessageRequest{"确实要退出本系统吗？", "系统提示", ui::Icon::Question, ui::Buttons::OkCancel}));
    QCOMPARE(main_->isVisible(), staysOpen);
    if (staysOpen)
        QCOMPARE(main_->mdiArea->subWindowList().size(), 1);
}

void TestMainWindow::disabledItemDoesNothing()
{
    // The item opens the birthday list, which reads the database.
    dm_->connectDatabase(TestFolder::kPassword);
    int opened = 0;
    // Counts the menu action's triggered signal. This works because the toolbar button and the
    // reminder both reach the birthday list only through that action.
    QObject::connect(main_->ui->openBirthdaysAction, &QAction::triggered, [&] { ++opened; });
    main_->ui->openBirthdaysAction->setEnabled(false);
    // While the menu action is disabled, neither the toolbar button nor the reminder call triggers
    // it.
    main_->ui->birthdaysToolAction->trigger();
    main_->remindBirthdays();
    QCOMPARE(opened, 0);
    main_->ui->openBirthdaysAction->setEnabled(true);
    main_->ui->birthdaysToolAction->trigger();
    QCOMPARE(opened, 1);
    // The reminder timer fires once after the window is shown.
    main_->remindOnStart = true;
    // Showing the window with the reminder on starts its one-shot timer, which the test waits for.
    main_->show();
    QTRY_COMPARE(opened, 2);
    // Waits well past the 0.1 s delay to confirm the timer does not fire a second time.
    QTest::qWait(300);
    QCOMPARE(opened, 2);
}

void TestMainWindow::toolBarTexts()
{
    // The buttons as the operator reads them, in order.
    const QStringList texts = {"刷卡消费/增加积分", "积分兑换", "会员管理", "会员查询", "生日提醒", "系统帮助", "暂时离开", "退出"};
    QStringList seen;
    // Separators have no button, so they are skipped; the order of the texts must match the order
    // of the actions.
    for (QAction *a : main_->ui->toolBar->actions())
        if (!a->isSeparator())
            seen << qobject_cast<QToolButton *>(main_->ui->toolBar->widgetForAction(a))->text();
    QCOMPARE(seen, texts);
    // A button with its menu item's text is that item; the menu shows no picture for it.
    for (QAction *item : {main_->ui->openRedemptionAction, main_->ui->openMemberQueryAction}) {
        QVERIFY(main_->ui->toolBar->actions().contains(item));
        QVERIFY(!item->isIconVisibleInMenu());
    }
}

void TestMainWindow::labelsFollowFormulas()
{
    // A short name gives a label narrower than the window, so the centring formulas apply as
    // written.
    main_->setShopName("店");
    for (const QSize size : {QSize(1000, 700), QSize(300, 100)}) {
        main_->resize(size);
        // The window is never shown here, so the titles are placed by calling placeTitles directly
        // after each resize.
        main_->placeTitles();
        // The formulas use the frame's size, title bar included, not the client area.
        const int w = main_->frameGeometry().width(), h = main_->frameGeometry().height();
        QCOMPARE(main_->shopNameLabel->x(), (w - main_->shopNameLabel->width()) / 2);
        // The shop label sits four of its heights above the vertical centre. For example, with a
        // label 30 high in a frame 100 high, y = (100 − 120) / 2 = −10. That is why the last size
        // leaves y negative.
        QCOMPARE(main_->shopNameLabel->y(), (h - 4 * main_->shopNameLabel->height()) / 2);
        QCOMPARE(main_->systemNameLabel->x(), (w - main_->systemNameLabel->width()) / 2);
        QCOMPARE(main_->systemNameLabel->y(), (h - main_->systemNameLabel->height()) / 2);
    }
    QVERIFY(main_->shopNameLabel->y() < 0);
}

void TestMainWindow::secondCopyEndsAtOnce()
{
    // Runs the built program from the directory the build passes in HOTEL_DIST_DIR.
    const QString program = QStringLiteral(HOTEL_DIST_DIR "/hotel");
    QProcess first, second;
    // Both copies in a session of their own, so a copy running beside the
    // test does not count.
    const QString session = QStringLiteral("hotel-test-%1").arg(QCoreApplication::applicationPid());
    first.setProcessEnvironment([&session] {
        auto env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the copies open windows without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_SESSION_ID", session);
        return env;
    }());
    second.setProcessEnvironment(first.processEnvironment());
    first.start(program);
    QVERIFY(first.waitForStarted());
    // The first copy sits at its login dialog.
    QTest::qWait(1500);
    QCOMPARE(first.state(), QProcess::Running);
    second.start(program);
    // The second copy must quit by itself within 10 s, normally and with exit code 0.
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // Killing gives the first copy no chance to clean up. The restart below must run anyway.
    first.kill();
    first.waitForFinished();
    // A copy that died leaves nothing behind that blocks the next start.
    second.start(program);
    QVERIFY(second.waitForStarted());
    QTest::qWait(1500);
    QCOMPARE(second.state(), QProcess::Running);
    second.kill();
    second.waitForFinished();
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
