// The windows under a real X server with a window manager (Xvfb and
// openbox, started here on a free display): native titles, the places of
// the dialogs, texts and columns that must show whole. With HOTEL_SCREENSHOTS
// naming a folder, each check leaves a picture of the screen there.

#include "PromptRecorder.h"
#include "TestFolder.h"
#include "TestSql.h"

#include "data/DataModule.h"
#include "login/LockScreen.h"
#include "login/LoginDialog.h"
#include "login/Session.h"
#include "AboutDialog.h"
#include "loss/VerbalLossRecordsWindow.h"
#include "MainWindow.h"
#include "members/EditMemberDialog.h"
#include "members/ImportMembersDialog.h"
#include "members/TeamDialog.h"
#include "members/AllMembersWindow.h"
#include "ui/MessageBox.h"
#include "ui/ErrorReport.h"
#include "ui_LockScreen.h"
#include "ui_LoginDialog.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An X server and its window manager for the length of the test program.
class XSession {
public:
    // It looks for every needed program first and records what is missing. If any is missing it
    // returns before starting anything, leaving display_ empty so running() is false.
    XSession()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        for (const char *tool : {"xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                missing_ << QLatin1String(tool);
        if (xvfb.isEmpty())
            missing_ << QStringLiteral("Xvfb");
        if (openbox.isEmpty())
            missing_ << QStringLiteral("openbox");
        if (!missing_.isEmpty())
            return;

        // The server picks a free display and tells its number on the pipe.
        int fds[2];
        // If the pipe cannot be made, nothing starts and the session never counts as running.
        if (pipe(fds) != 0)
            return;
        // -displayfd makes Xvfb choose a free display and write its number to that descriptor,
        // which spawn keeps open in the child; -nolisten tcp limits it to local connections.
        server_ = spawn({xvfb, QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")},
                        fds[1]);
        // The parent closes its write end so that read() reaches end-of-file if Xvfb exits without
        // writing, instead of blocking.
        close(fds[1]);
        QByteArray number;
        char c;
        // It reads one byte at a time up to the newline that ends the display number.
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        // No number means the server did not come up, and display_ stays empty.
        if (number.isEmpty())
            return;
        display_ = QStringLiteral(":") + QString::fromLatin1(number);
        // DISPLAY is set in this process so openbox, xprop, xwininfo and, later, the Qt xcb
        // platform all connect to this server.
        qputenv("DISPLAY", display_.toLatin1());
        // -1 keeps no extra descriptor open in the window manager.
        wm_ = spawn({openbox}, -1);
        // The window manager is up once it names itself on the root window.
        for (int i = 0; i < 100 && !managed(); ++i)
            usleep(50000);
    }

    // It stops the window manager before the server and waits for each, so no child is left
    // behind. A pid of -1 means it never started, which is also what a failed fork returns.
    ~XSession()
    {
        for (pid_t pid : {wm_, server_}) {
            if (pid <= 0)
                continue;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    // Running needs a display and a window manager that answers now; the check runs xprop each
    // time it is called.
    bool running() const { return !display_.isEmpty() && managed(); }
    QStringList missing() const { return missing_; }

private:
    // It forks and calls execv with args[0], which does no PATH search, so callers pass the full
    // path from findExecutable. In the child, stdout and stderr go to /dev/null, and descriptors 3
    // to 255 are closed except keepFd, so the child holds no pipe ends or descriptors of this
    // process.
    static pid_t spawn(const QStringList &args, int keepFd)
    {
        // These byte arrays must stay alive while argv, which points into their data, is used.
        QList<QByteArray> bytes;
        for (const QString &a : args)
            bytes << a.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            for (int fd = 3; fd < 256; ++fd)
                if (fd != keepFd)
                    close(fd);
            execv(argv[0], argv.data());
            // If exec fails, _exit ends the child without running the parent's exit handlers or
            // destructors; 127 is the usual status for a command that could not run.
            _exit(127);
        }
        return pid;
    }

    // An EWMH window manager sets _NET_SUPPORTING_WM_CHECK on the root window, and xprop prints
    // "window id" only when it is set.
    bool managed() const
    {
        QProcess p;
        p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return p.waitForFinished(5000) && p.readAllStandardOutput().contains("window id");
    }

    QStringList missing_;
    QString display_;
    pid_t server_ = -1;
    pid_t wm_ = -1;
};

// main sets it before QTest runs, and initTestCase reads it.
XSession *session = nullptr;

// Prints one property of the widget's native window; winId() creates that window if it does not
// exist yet. LC_ALL is set to a UTF-8 locale because the output is read as UTF-8.
QString xprop(QWidget *w, const char *property)
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), QLatin1String(property)});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The title the window manager shows: _NET_WM_NAME of the native window.
QString nativeTitle(QWidget *w)
{
    // Captures the quoted value that ends the xprop line, so titles that contain quotes are taken
    // whole.
    static const QRegularExpression quoted(QStringLiteral("= \"(.*)\"$"));
    const auto m = quoted.match(xprop(w, "_NET_WM_NAME"));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<none>");
}

// The window with the frame the window manager drew around it.
QRect framedGeometry(QWidget *w)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())});
    p.waitForFinished(5000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    auto number = [&info](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    // xwininfo gives the absolute position and size of the client area, without the frame.
    QRect client(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    // _NET_FRAME_EXTENTS lists left, right, top and bottom, and the rect grows by each side. For
    // example, extents 1, 1, 24, 4 on a 400x300 client at 100,124 give 402x328 at 99,100.
    const QStringList extents = xprop(w, "_NET_FRAME_EXTENTS").section(QLatin1Char('='), 1).split(QLatin1Char(','));
    // Without four extents, as before the window is framed, the client rect is returned unchanged.
    if (extents.size() == 4)
        client.adjust(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(), extents[1].trimmed().toInt(),
                      extents[3].trimmed().toInt());
    return client;
}

// The frame once the window manager has framed the window and it has stayed
// put; with `centre`, once it stays centred there (a window that centres
// itself may take a while on a loaded machine). Gives up after 10 s.
QRect settledFrame(QWidget *w, std::optional<QPoint> centre = std::nullopt)
{
    QRect frame, last;
    QElapsedTimer clock;
    clock.start();
    // Settled means three reads in a row that are equal and differ in size from the widget, so a
    // frame is there. With centre, they must also lie within 2 px of it by Manhattan distance. Any
    // other read resets the count. After 10 s the last read is returned as it is.
    for (int still = 0; still < 3 && clock.elapsed() < 10000;) {
        frame = framedGeometry(w);
        const bool there = !centre || (frame.center() - *centre).manhattanLength() <= 2;
        still = frame.size() != w->size() && there && frame == last ? still + 1 : 0;
        last = frame;
        QTest::qWait(50);
    }
    return frame;
}

// Formats a rect for failure messages and for comparing rects as text, so a mismatch prints both
// values.
QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A picture of the whole screen, where HOTEL_SCREENSHOTS names a folder.
void snapshot(const QString &name)
{
    // When the variable is unset or empty no picture is taken; `import -window root` captures the
    // whole root window into a PNG named after the check.
    const QString dir = qEnvironmentVariable("HOTEL_SCREENSHOTS");
    if (!dir.isEmpty())
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"), dir + QLatin1Char('/') + name + ".png"});
}

// Where a label shows less than its whole text, the text.
QString cutText(const QLabel *label)
{
    // Returns the text when its pixel width exceeds the space inside the label's margins,
    // otherwise an empty string, so callers collect only cut texts.
    return label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width() ? label->text()
                                                                                                   : QString();
}

// The columns of a grid whose width is less than what their title or their
// widest cell needs, and whether the rows are wider than the window shows.
QStringList narrowColumns(QTableView *grid)
{
    QStringList out;
    QHeaderView *header = grid->horizontalHeader();
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        // The need is the larger of the header's hint and the widest cell's hint. The cast reaches
        // sizeHintForColumn through the public base declaration, and virtual dispatch still runs
        // the QTableView override.
        const int need = qMax(header->sectionSizeHint(c), static_cast<QAbstractItemView *>(grid)->sizeHintForColumn(c));
        if (grid->columnWidth(c) < need)
            out << QStringLiteral("%1 %2<%3")
                       .arg(grid->model()->headerData(c, Qt::Horizontal).toString())
                       .arg(grid->columnWidth(c))
                       .arg(need);
    }
    // A horizontal scroll range above zero means the columns together are wider than the viewport.
    if (grid->horizontalScrollBar()->maximum() > 0)
        out << QStringLiteral("rows %1 wider than the view %2").arg(header->length()).arg(grid->viewport()->width());
    // Nor is the window much wider than its columns.
    if (grid->viewport()->width() > header->length() + 40)
        out << QStringLiteral("view %1 for rows of %2").arg(grid->viewport()->width()).arg(header->length());
    return out;
}

// Runs `check` on the modal window once the window manager has it.
void whenModal(std::function<void(QWidget *)> check)
{
    // The timer is armed before the caller opens the window, and it fires 100 ms later inside that
    // window's modal loop. QVERIFY returns only from the lambda, so check must close the window
    // itself, or the caller's exec never returns.
    QTimer::singleShot(100, [check = std::move(check)] {
        QWidget *w = QApplication::activeModalWidget();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // A pause after exposure for the window manager to map and frame the window before check
        // reads it.
        QTest::qWait(300);
        check(w);
    });
}

} // namespace

// The tests share one main window, so later tests rely on the state earlier ones leave: logged in
// by loginDialogCentres, then maximised by mainWindowTitle. The fields are created in initTestCase
// and deleted in reverse order in cleanupTestCase.
class TestWindowManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void loginDialogCentres();
    void mainWindowTitle();
    void aboutBoxTitle();
    void messageBoxTitle();
    void childWindowTitle();
    void messageBoxTitlesFit_data();
    void messageBoxTitlesFit();
    void memberListColumnsFit();
    void verbalLossColumnsFit();
    void importDialogStaysCentred();
    void memberDialogsCentred_data();
    void memberDialogsCentred();
    void minimisedLockComesBack();

private:
    TestFolder *folder_ = nullptr;
    DataModule *dm_ = nullptr;
    MainWindow *main_ = nullptr;
};

void TestWindowManager::initTestCase()
{
    // Skipped only where the programs are missing; installed, they must work.
    QVERIFY(session);
    if (!session->missing().isEmpty())
        QSKIP(qPrintable(session->missing().join(QStringLiteral(", ")) + QStringLiteral(" not installed")));
    QVERIFY2(session->running(), "the X server or the window manager did not start");
    // Checking the platform keeps the suite from passing on offscreen, where native titles and
    // frames do not exist.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    folder_ = new TestFolder;
    dm_ = new DataModule;
    main_ = new MainWindow;
}

void TestWindowManager::cleanupTestCase()
{
    delete main_;
    delete dm_;
    delete folder_;
}

// The login dialog opens inside main_->start(), so whenModal is armed before that call. The check
// reads the title and frame, presses Escape to see the dialog stay open, then clicks enter so that
// start() can return.
void TestWindowManager::loginDialogCentres()
{
    QString title;
    QRect frame;
    bool openAfterEscape = false;
    whenModal([&](QWidget *w) {
        auto *login = qobject_cast<LoginDialog *>(w);
        QVERIFY(login);
        title = nativeTitle(login);
        // The frame may come a little after the window is shown.
        frame = settledFrame(login, QGuiApplication::primaryScreen()->geometry().center());
        QTest::keyClick(login, Qt::Key_Escape);
        QTest::qWait(200);
        // Escape must not close the login dialog: it still has to be visible and the active modal
        // widget.
        openAfterEscape = login->isVisible() && QApplication::activeModalWidget() == login;
        // After this click, the last check expects the session's operator number to be "0001".
        login->ui->enterButton->click();
    });
    QVERIFY(main_->start());
    QCOMPARE(title, QStringLiteral("进入系统"));
    // A screen larger than the main window's design size: centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A precondition for the centring check: the screen is larger than the main window in both
    // directions.
    QVERIFY(screen.width() > main_->width() && screen.height() > main_->height());
    // Each axis allows 1 px, which absorbs halving an odd size.
    QVERIFY2(qAbs(frame.center().x() - screen.center().x()) <= 1
                 && qAbs(frame.center().y() - screen.center().y()) <= 1,
             qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())));
    QVERIFY(openAfterEscape);
    QCOMPARE(currentSession().operatorNumber, QStringLiteral("0001"));
}

void TestWindowManager::mainWindowTitle()
{
    // This relies on the login done by loginDialogCentres.
    main_->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(main_));
    QCOMPARE(nativeTitle(main_), QStringLiteral("Zentavo软件工作室酒店会员消费积分管理系统V5.0"));
}

void TestWindowManager::aboutBoxTitle()
{
    QString title;
    QStringList cut;
    QRect frame;
    // Centred on the desktop, with its frame.
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    // whenModal is armed before trigger(), since the about box runs its own modal loop inside the
    // trigger.
    whenModal([&](QWidget *w) {
        title = nativeTitle(w);
        frame = settledFrame(w, centre);
        // Both labels must show their whole text inside the frame the window manager gives.
        for (const char *name : {"titleLabel", "versionLabel"})
            if (const QString text = cutText(w->findChild<QLabel *>(name)); !text.isEmpty())
                cut << text;
        snapshot(QStringLiteral("about"));
        w->close();
    });
    main_->ui->aboutAction->trigger();
    QCOMPARE(title, QStringLiteral("关于本系统"));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u',')));
    // The frame centre must be within 2 px, by Manhattan distance, of the screen centre.
    QVERIFY2((frame.center() - centre).manhattanLength() <= 2, qPrintable(describe(frame)));
}

void TestWindowManager::messageBoxTitle()
{
    QString title, text;
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        title = nativeTitle(box);
        text = box->text();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QStringLiteral("取消"))
                b->click();
    });
    // Closing the main window asks for confirmation. Clicking the button labelled 取消 must keep the
    // window open, which later tests also need.
    main_->close();
    QCOMPARE(text, QStringLiteral("确实要退出本系统吗？"));
    QCOMPARE(title, QStringLiteral("系统提示"));
    QVERIFY(main_->isVisible());
}

void TestWindowManager::childWindowTitle()
{
    // Opens an MDI child. The subwindow frame and the widget inside it must carry the same title.
    main_->ui->openConsumptionAction->trigger();
    QMdiSubWindow *sub = main_->mdiArea->activeSubWindow();
    QVERIFY(sub);
    QVERIFY(QTest::qWaitForWindowExposed(sub));
    QCOMPARE(sub->windowTitle(), QStringLiteral("会员消费增加积分"));
    QCOMPARE(sub->widget()->windowTitle(), QStringLiteral("会员消费增加积分"));
    // The frame's own title stays as it was.
    QCOMPARE(nativeTitle(main_), QStringLiteral("Zentavo软件工作室酒店会员消费积分管理系统V5.0"));
}

void TestWindowManager::messageBoxTitlesFit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("提示") << "是" << "提示";
    QTest::newRow("提示！") << "保存成功！" << "提示！";
    QTest::newRow("错误") << "错" << "错误";
    QTest::newRow("系统提示") << "是" << "系统提示";
    QTest::newRow("application title") << "x" << "Zentavo酒店会员消费积分管理系统";
}

// Each row shows a box through ui::message; its frame must be wide enough for the title bar to
// show the title in full.
void TestWindowManager::messageBoxTitlesFit()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QRect frame;
    int titleBar = 0;
    QString shown;
    whenModal([&](QWidget *w) {
        frame = settledFrame(w);
        // The title bar height is the distance from the top of the frame to the top of the client
        // area.
        titleBar = w->geometry().top() - frame.top();
        shown = nativeTitle(w);
        snapshot(QStringLiteral("message-") + QTest::currentDataTag());
        // Clicking the first button closes the box so ui::message returns.
        qobject_cast<QMessageBox *>(w)->buttons().first()->click();
    });
    ui::message(text, title, ui::Icon::Information);
    QCOMPARE(shown, title);
    // The window manager's title bar holds the title beside an icon and
    // three buttons, each about as wide as the bar is high.
    QVERIFY(titleBar > 0);
    // The need is the title width plus five bar heights: one for the icon, three for the buttons,
    // and one more as slack. For example, a 100 px title with a 24 px bar needs 220 px.
    const int need = QFontMetrics(QApplication::font()).horizontalAdvance(title) + 5 * titleBar;
    QVERIFY2(frame.width() >= need, qPrintable(QStringLiteral("%1 < %2").arg(frame.width()).arg(need)));
}

void TestWindowManager::memberListColumnsFit()
{
    // Members with the widest values of each column, more than a page of them.
    for (int i = 0; i < 40; ++i)
        testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 性别, 职业, 身份证号, 会员生日, 积分, 地址, 固定电话, "
                 "起用日期, 手机, 口头挂失标志) values (:c, '欧阳明月', '男', '公务员', '11010119901231447X', "
                 "'1990-12-31', 123456.78, '北京市西城区长安街', '010-66668888', '2026-12-16', '13800138000', 1)",
                 {{"c", QStringLiteral("80000000%1").arg(i, 2, 10, QLatin1Char('0'))}});
    // The rows are inserted beforehand with card numbers 8000000000 to 8000000039, the counter
    // padded to two digits.
    main_->ui->openAllMembersAction->trigger();
    auto *list = qobject_cast<AllMembersWindow *>(main_->mdiArea->activeSubWindow()->widget());
    QVERIFY(list);
    // The click fills the grid, and QTRY_COMPARE polls until it holds the 40 rows.
    list->findChild<QPushButton *>("showAllButton")->click();
    auto *grid = list->findChild<QTableView *>("membersGrid");
    QTRY_COMPARE(grid->model()->rowCount(), 40);
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QTest::qWait(200);
    snapshot(QStringLiteral("member-list"));
    // The columns are measured before close(), and the verdict comes after it, so the window is
    // closed even when the check fails.
    const QStringList narrow = narrowColumns(grid);
    list->close();
    QVERIFY2(narrow.isEmpty(), qPrintable(narrow.join(QStringLiteral("; "))));
}

void TestWindowManager::verbalLossColumnsFit()
{
    // The records use the same card numbering and long values in every column, forty rows.
    for (int i = 0; i < 40; ++i)
        testExec("insert into 口头挂失记录 values (:c, '欧阳明月', '2026-12-16', '23:59:58', '0001', "
                 "'2026-12-31', '12:34:56', '0001')",
                 {{"c", QStringLiteral("80000000%1").arg(i, 2, 10, QLatin1Char('0'))}});
    main_->ui->openVerbalLossRecordsAction->trigger();
    auto *list = qobject_cast<VerbalLossRecordsWindow *>(main_->mdiArea->activeSubWindow()->widget());
    QVERIFY(list);
    list->findChild<QPushButton *>("showAllButton")->click();
    auto *grid = list->findChild<QTableView *>("recordsGrid");
    QTRY_COMPARE(grid->model()->rowCount(), 40);
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QTest::qWait(200);
    snapshot(QStringLiteral("verbal-loss"));
    const QStringList narrow = narrowColumns(grid);
    list->close();
    QVERIFY2(narrow.isEmpty(), qPrintable(narrow.join(QStringLiteral("; "))));
}

void TestWindowManager::importDialogStaysCentred()
{
    // One dialog object is opened three times, and each opening must land in the same centred
    // place.
    ImportMembersDialog dialog;
    // Centred on availableGeometry, the screen minus the areas the window manager reserves, not on
    // the whole screen as for the about box.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QList<QRect> frames;
    for (int opening = 0; opening < 3; ++opening) {
        whenModal([&](QWidget *w) {
            frames << settledFrame(w, centre);
            snapshot(QStringLiteral("import-%1").arg(opening + 1));
            w->findChild<QPushButton *>("closeButton")->click();
        });
        dialog.exec();
    }
    QCOMPARE(frames.size(), 3);
    for (const QRect &f : frames) {
        // Frames are compared as text so a mismatch prints both rects.
        QCOMPARE(describe(f), describe(frames.first()));
        QVERIFY2((f.center() - centre).manhattanLength() <= 2, qPrintable(describe(f)));
    }
}

void TestWindowManager::memberDialogsCentred_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("modify") << QStringLiteral("修改会员信息");
    QTest::newRow("team") << QStringLiteral("查看团队");
}

void TestWindowManager::memberDialogsCentred()
{
    // Centred on the desktop with their frames, at each opening.
    QFETCH(QString, title);
    std::unique_ptr<QDialog> dialog;
    // Any title other than the team one gets EditMemberDialog.
    if (title == QStringLiteral("查看团队"))
        dialog = std::make_unique<TeamDialog>();
    else
        dialog = std::make_unique<EditMemberDialog>();
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QList<QRect> frames;
    QString shownTitle;
    // The dialog is opened twice; the title is read at each opening and the last one is compared.
    for (int opening = 0; opening < 2; ++opening) {
        whenModal([&](QWidget *w) {
            shownTitle = nativeTitle(w);
            frames << settledFrame(w, centre);
            snapshot(QStringLiteral("%1-%2").arg(QLatin1String(QTest::currentDataTag())).arg(opening + 1));
            w->findChild<QPushButton *>("closeButton")->click();
        });
        dialog->exec();
    }
    QCOMPARE(shownTitle, title);
    QCOMPARE(frames.size(), 2);
    for (const QRect &f : frames)
        QVERIFY2((f.center() - centre).manhattanLength() <= 2, qPrintable(describe(f)));
}

// The window manager's state of a window: WM_STATE and _NET_WM_STATE.
QString wmState(QWidget *w)
{
    // The two outputs are joined so one contains() can test both: "Normal" comes from WM_STATE and
    // "HIDDEN" from _NET_WM_STATE.
    return xprop(w, "WM_STATE") + QLatin1Char(' ') + xprop(w, "_NET_WM_STATE");
}

void TestWindowManager::minimisedLockComesBack()
{
    // Minimised by the window manager while locked, the lock screen is shown
    // and active again at once, the desk still locked behind it.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool not installed");
    // The lock screen is checked against this session's operator and password; the same password
    // is typed below.
    currentSession().operatorNumber = QStringLiteral("0001");
    currentSession().loginPassword = QStringLiteral("pw");
    LockScreen lock;
    QStringList states;
    bool back = false;
    whenModal([&](QWidget *w) {
        QCOMPARE(w, &lock);
        // After the password is typed and leaveButton is clicked, the screen must report locked,
        // and both minimise rounds run in that state.
        lock.ui->passwordEdit->setText(QStringLiteral("pw"));
        lock.ui->leaveButton->click();
        QVERIFY(lock.isLocked());
        for (int time = 0; time < 2; ++time) {
            // xdotool asks the window manager to iconify the native window, as a user's minimise
            // would. This happens twice, so coming back must work more than once.
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(lock.winId())});
            // The window manager has long iconified it by then.
            QTest::qWait(500);
            QElapsedTimer clock;
            clock.start();
            bool shown = false;
            // It polls for up to 5 s. The window must be Normal and not HIDDEN to the window
            // manager, active and visible to Qt, and not minimised. Each failed poll keeps the
            // state for the failure message.
            while (!shown && clock.elapsed() < 5000) {
                const QString state = wmState(&lock);
                shown = state.contains(QLatin1String("Normal")) && !state.contains(QLatin1String("HIDDEN"))
                    && QApplication::activeWindow() == &lock && lock.isVisible()
                    && !(lock.windowState() & Qt::WindowMinimized);
                if (!shown) {
                    states << state;
                    QTest::qWait(100);
                }
            }
            back = shown;
            // A round that fails ends the loop with back false.
            if (!shown)
                break;
        }
        QTest::qWait(300);
        snapshot(QStringLiteral("lock-after-minimise"));
        QVERIFY(lock.isLocked());
        // done() ends the lock screen's exec() so the test can go on.
        lock.done(QDialog::Accepted);
    });
    lock.exec();
    // On failure the message shows the last window manager state seen.
    QVERIFY2(back, qPrintable(states.isEmpty() ? QString() : states.last()));
}

int main(int argc, char **argv)
{
    // The X session starts before the application so DISPLAY is set when Qt connects. Locals are
    // destroyed in reverse order, so the server outlives the application.
    XSession x;
    session = &x;
    // Without a running session Qt uses offscreen so the application can still be built.
    // initTestCase then skips when programs are missing, and fails otherwise.
    qputenv("QT_QPA_PLATFORM", x.running() ? "xcb" : "offscreen");
    ui::HotelApplication app(argc, argv);
    TestWindowManager test;
    // Records this source's folder so QFINDTESTDATA can look for files relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowmanager.moc"
