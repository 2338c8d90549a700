// Every handler of every window on a database where each statement fails:
// the errors reach the error box and the program goes on. An exception that
// left a handler would end this program.

#include "AboutDialog.h"
#include "ChildWindows.h"
#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "TestSql.h"
#include "admin/EditCategoryDialog.h"
#include "admin/EditOperatorWindow.h"
#include "data/DataModule.h"
#include "login/LockScreen.h"
#include "login/LoginDialog.h"
#include "members/EditMemberDialog.h"
#include "members/ImportMembersDialog.h"
#include "members/AllMembersWindow.h"
#include "members/TeamDialog.h"
#include "grid/DataGrid.h"
#include "ui/FileDialogs.h"
#include "ui_AllMembersWindow.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Only buttons that are both enabled and visible are returned, so the list holds what a user could
// press. exercise takes the list's size once and then indexes a freshly built list on every pass.
QList<QAbstractButton *> enabledButtons(QWidget *w)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->isEnabled() && b->isVisible())
            out << b;
    return out;
}

// Actions are kept when enabled, whether or not they are visible. Actions whose parent is a
// QLineEdit belong to the box itself rather than to the window, so they are left out.
QList<QAction *> enabledActions(QWidget *w)
{
    QList<QAction *> out;
    for (QAction *a : w->findChildren<QAction *>())
        if (a->isEnabled() && !qobject_cast<QLineEdit *>(a->parent()))
            out << a;
    return out;
}

// Returns visible, enabled boxes that are not read-only. The line edits inside spin boxes are
// included here, and fillBoxes skips them.
QList<QLineEdit *> typingBoxes(QWidget *w)
{
    QList<QLineEdit *> out;
    for (QLineEdit *e : w->findChildren<QLineEdit *>())
        if (e->isEnabled() && e->isVisible() && !e->isReadOnly())
            out << e;
    return out;
}

// Gives every empty box a value, so the work behind Enter and the buttons
// gets past its checks of empty boxes and reaches the database.
void fillBoxes(QWidget *w)
{
    // Only empty boxes get "1", so text set earlier stays, such as a category name set by
    // dialogs(). A spin box's own line edit is skipped because its text follows the spin box's
    // value.
    for (QLineEdit *e : typingBoxes(w))
        if (e->text().isEmpty() && !qobject_cast<QAbstractSpinBox *>(e->parent()))
            e->setText(QStringLiteral("1"));
}

// QTest::qWait processes events while it waits. Three short waits therefore let queued signals,
// due timers and the deferred deletion of closed windows run before the next press.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QTest::qWait(1);
}

// The boxes that showed a failed read or save.
int errorBoxes(const PromptRecorder &prompts)
{
    // Each prompt adds 0 or 1 from the bool, however often the word appears in its text. Callers
    // compare the total with a count taken before their handlers ran.
    int n = 0;
    for (const ui::MessageRequest &r : prompts.asked())
        n += r.text.contains(QStringLiteral("数据库"));
    return n;
}

} // namespace

// main_, prompts_ and folder_ come from DeskFixture. init sets them up and cleanup tears them down
// for every test function and data row.
class HandlersTest : public QObject, public DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void childWindows_data();
    void childWindows();
    void dialogs_data();
    void dialogs();
    void mainWindowItems();
    void listFailingMidway_data();
    void listFailingMidway();

private:
    // Renames every table, so that each read and save fails.
    void breakDatabase();
    // Finds the tables breakDatabase renamed and gives each its name back. t.chopped(5) drops the
    // five characters of "_gone", so "members_gone" becomes "members".
    void mendDatabase();
    // Presses Enter in each box, triggers each button and item and
    // double-clicks each grid of the window `open` gives, opening it again
    // after one that closed it.
    // readsData: the window reads or saves through the database.
    void exercise(const std::function<QWidget *()> &open, bool readsData = true);
    // A modal window that opened meanwhile: its buttons and boxes, then closed.
    void exerciseModal();

    // Fires every 10 ms, even while a handler waits in a modal window's own event loop. This lets
    // exerciseModal work through and close that window so the handler can return.
    QTimer modalWatch_;
    // Is above zero while exerciseModal presses buttons in a modal. A modal opened by one of those
    // presses is then only closed, not exercised in turn.
    int modalDepth_ = 0;
};

// The warning check is set first, so it covers every later step. The file dialog handler answers
// without showing a window: a save goes to "out." plus the default extension in the fixture's
// folder ("csv" gives out.csv, none gives out.txt), and an open names missing.xls there, which
// this test does not create.
void HandlersTest::init()
{
    // What Qt says when an exception passes through its event loop.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("exception")));
    setUpDesk({.operatorNumber = QStringLiteral("0001"), .activate = true});
    ui::setFileDialogHandler([this](const ui::FileDialogRequest &request) {
        const QString name = request.save ? QStringLiteral("out.") + (request.defaultExt.isEmpty() ? QStringLiteral("txt") : request.defaultExt)
                                          : QStringLiteral("missing.xls");
        return ui::FileDialogResult{true, folder_->file(name), request.filterIndex};
    });
    // Each timeout runs exerciseModal, which returns at once when no modal window is active.
    connect(&modalWatch_, &QTimer::timeout, this, &HandlersTest::exerciseModal);
    modalWatch_.start(10);
}

// The timer is stopped and disconnected before the desk goes, so no timeout calls exerciseModal on
// windows being destroyed. The handler set in init is cleared.
void HandlersTest::cleanup()
{
    modalWatch_.stop();
    modalWatch_.disconnect();
    ui::setFileDialogHandler({});
    tearDownDesk();
}

void HandlersTest::breakDatabase()
{
    QStringList tables;
    {
        // The '!' escape makes '_' literal; unescaped, it would match any one character. Tables
        // already ending in _gone and SQLite's own sqlite_ tables are left out, so calling this
        // again on every open renames nothing twice.
        Statement s(dataModule->connection,
                    QStringLiteral("select name from sqlite_master where type = 'table' and name not like '%!_gone' escape '!'"
                                   " and name not like 'sqlite!_%' escape '!'"));
        while (s.step())
            tables << s.column(0).asString();
    }
    // The names are gathered in the inner scope, whose end finishes the select, before any rename
    // changes the schema that select reads.
    for (const QString &t : tables)
        dataModule->connection.exec(QStringLiteral("alter table \"%1\" rename to \"%1_gone\"").arg(t));
}

void HandlersTest::mendDatabase()
{
    QStringList tables;
    {
        Statement s(dataModule->connection,
                    QStringLiteral("select name from sqlite_master where type = 'table' and name like '%!_gone' escape '!'"));
        while (s.step())
            tables << s.column(0).asString();
    }
    for (const QString &t : tables)
        dataModule->connection.exec(QStringLiteral("alter table \"%1\" rename to \"%2\"").arg(t, t.chopped(5)));
}

void HandlersTest::exerciseModal()
{
    // A progress dialog is left alone and not closed.
    QWidget *m = QApplication::activeModalWidget();
    if (!m || qobject_cast<QProgressDialog *>(m))
        return;
    QPointer<QWidget> modal(m);
    // Only the outermost modal is exercised: its boxes are filled, Enter is pressed in each box
    // and every enabled button is clicked. Each loop stops once the window is hidden, or deleted,
    // which turns the QPointer to null.
    if (modalDepth_ == 0) {
        ++modalDepth_;
        fillBoxes(modal);
        for (QLineEdit *e : typingBoxes(modal)) {
            if (!modal || !modal->isVisible())
                break;
            QTest::keyClick(e, Qt::Key_Return);
        }
        // The ternary avoids calling enabledButtons on a modal that an Enter press has already
        // deleted.
        for (QAbstractButton *b : modal ? enabledButtons(modal) : QList<QAbstractButton *>{}) {
            if (!modal || !modal->isVisible())
                break;
            b->click();
        }
        --modalDepth_;
    }
    // A window still showing is rejected if it is a QDialog, so a waiting exec() returns; any
    // other window is closed.
    if (modal && modal->isVisible()) {
        if (auto *d = qobject_cast<QDialog *>(modal.data()))
            d->reject();
        else
            modal->close();
    }
}

// Each loop takes its count once, then on every pass calls open again and rebuilds the list,
// because the previous handler may have closed the window or changed what is enabled. With three
// buttons where the first closes the window, the second pass reopens it and clicks index 1. A list
// shorter than the index ends that loop.
void HandlersTest::exercise(const std::function<QWidget *()> &open, bool readsData)
{
    // Error prompts recorded before this window opened are kept out of the final comparison.
    const int shownBefore = errorBoxes(*prompts_);
    QWidget *w = open();
    QVERIFY(w);
    settle();
    const int boxes = typingBoxes(w).size();
    for (int i = 0; i < boxes; ++i) {
        w = open();
        fillBoxes(w);
        const auto list = typingBoxes(w);
        if (i >= list.size())
            break;
        QTest::keyClick(list.at(i), Qt::Key_Return);
        settle();
    }
    const int buttons = enabledButtons(open()).size();
    for (int i = 0; i < buttons; ++i) {
        w = open();
        fillBoxes(w);
        const auto list = enabledButtons(w);
        if (i >= list.size())
            break;
        list.at(i)->click();
        settle();
    }
    // Each visible item view is double-clicked at (5, 5) in its viewport, where the first row lies
    // when there is one. Hidden views are counted but skipped.
    const int views = open()->findChildren<QAbstractItemView *>().size();
    for (int i = 0; i < views; ++i) {
        const auto list = open()->findChildren<QAbstractItemView *>();
        if (i >= list.size())
            break;
        if (list.at(i)->isVisible())
            QTest::mouseDClick(list.at(i)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        settle();
    }
    // Actions are triggered directly, so none needs its menu or button to be shown.
    const int actions = enabledActions(open()).size();
    for (int i = 0; i < actions; ++i) {
        const auto list = enabledActions(open());
        if (i >= list.size())
            break;
        list.at(i)->trigger();
        settle();
    }
    // Still running, and the failures were shown.
    if (readsData)
        QVERIFY(errorBoxes(*prompts_) > shownBefore);
}

void HandlersTest::childWindows_data()
{
    // Adds one row per ChildKind value from 0 up to ChildKind::Birthdays, each named by its
    // caption. childWindows casts the int back to ChildKind.
    QTest::addColumn<int>("kind");
    for (int k = 0; k <= int(ChildKind::Birthdays); ++k)
        QTest::newRow(qPrintable(childCaption(ChildKind(k)))) << k;
}

void HandlersTest::childWindows()
{
    QFETCH(int, kind);
    // breakDatabase runs before every open; since it skips tables already renamed, the database
    // stays broken throughout. Only ShopSettings is expected to show no error box.
    exercise(
        [&] {
            breakDatabase();
            return main_->openChildWindow(ChildKind(kind));
        },
        ChildKind(kind) != ChildKind::ShopSettings);
}

void HandlersTest::dialogs_data()
{
    // The number picks the dialog in the switch in dialogs(). readsData false marks dialogs that
    // are not expected to show an error box.
    QTest::addColumn<int>("dialog");
    QTest::addColumn<bool>("readsData");
    QTest::newRow("login") << 0 << true;
    QTest::newRow("lock") << 1 << false;
    QTest::newRow("about") << 2 << false;
    QTest::newRow("edit category") << 3 << true;
    QTest::newRow("edit operator") << 4 << true;
    QTest::newRow("edit member") << 5 << true;
    QTest::newRow("team") << 6 << false;
    QTest::newRow("import members") << 7 << false;
}

void HandlersTest::dialogs()
{
    QFETCH(int, dialog);
    QFETCH(bool, readsData);
    // shown is a QPointer, so once a closed dialog has been deleted, the next open builds a new
    // one. Every other open reuses the dialog still alive.
    QPointer<QWidget> shown;
    exercise([&]() -> QWidget * {
        breakDatabase();
        if (!shown) {
            QWidget *w = nullptr;
            switch (dialog) {
            case 0: w = new LoginDialog(main_); break;
            case 1: w = new LockScreen(main_); break;
            case 2: w = new AboutDialog(main_); break;
            case 3: w = new EditCategoryDialog(main_); break;
            case 4: w = new EditOperatorWindow(main_); break;
            case 5: w = new EditMemberDialog(main_); break;
            case 6: w = new TeamDialog(main_); break;
            default: w = new ImportMembersDialog(main_); break;
            }
            // The category's name, which the operator does not type.
            if (auto *name = w->findChild<QLineEdit *>(QStringLiteral("nameEdit")); name && name->isReadOnly())
                name->setText(QStringLiteral("1"));
            // fillBoxes passes over read-only boxes, which is why the name above is set here.
            // WA_DeleteOnClose makes closing the dialog delete it.
            w->setAttribute(Qt::WA_DeleteOnClose);
            shown = w;
        }
        shown->show();
        return shown.data();
    }, readsData);
    // Deletes a dialog still alive at the end; when shown is null this does nothing.
    delete shown.data();
}

void HandlersTest::mainWindowItems()
{
    // The items of the main window's menus and tool bar, each on its own.
    const int shownBefore = errorBoxes(*prompts_);
    const QList<QAction *> items = main_->findChildren<QAction *>();
    for (QAction *item : items) {
        // The exit item and disabled items are skipped. Every other item runs on a database broken
        // again just before it.
        if (item == main_->ui->exitAction || !item->isEnabled())
            continue;
        breakDatabase();
        item->trigger();
        settle();
        // Closing every MDI subwindow after each item lets the next item start with an empty MDI
        // area.
        for (QMdiSubWindow *sub : main_->mdiArea->subWindowList())
            sub->close();
        settle();
    }
    QVERIFY(errorBoxes(*prompts_) > shownBefore);
}

void HandlersTest::listFailingMidway_data()
{
    QTest::addColumn<int>("handler");
    QTest::newRow("find next") << 0;
    QTest::newRow("print preview") << 1;
    QTest::newRow("export") << 2;
}

// A list still reading its rows when the database fails: the handlers that
// read the rest of them.
void HandlersTest::listFailingMidway()
{
    QFETCH(int, handler);
    // The recursive query inserts 5000 cards, 00001 to 05000; printf('%05d') pads 42 to 00042.
    // This many rows keep the list still fetching after showAll, which the check below confirms.
    testExec(QStringLiteral("insert into 会员卡信息 (会员卡号) with recursive n(i) as (select 1 union all select i + 1 from n "
                            "where i < 5000) select printf('%05d', i) from n"));
    auto *w = qobject_cast<AllMembersWindow *>(main_->openChildWindow(ChildKind::AllMembers));
    QVERIFY(w);
    settle();
    // Prompts from opening the window are cleared, so the final check counts only what follows the
    // failure.
    prompts_->clear();
    w->ui->showAllButton->click();
    QVERIFY(dataModule->membersList.isFetching());
    // The database is broken only after fetching has begun, so the handler under test reads the
    // remaining rows from renamed tables.
    breakDatabase();
    switch (handler) {
    case 0: {
        // Ctrl+F makes the grid show its find controls. The button is then found by its caption;
        // if several match, the last one is clicked.
        QTest::keyClick(w->ui->membersGrid, Qt::Key_F, Qt::ControlModifier);
        QPushButton *next = nullptr;
        for (QPushButton *b : w->ui->membersGrid->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("查找下一个"))
                next = b;
        QVERIFY(next);
        next->click();
        break;
    }
    case 1:
        w->ui->printButton->click();
        break;
    default:
        w->ui->exportButton->click();
        break;
    }
    settle();
    QVERIFY(errorBoxes(*prompts_) > 0);
    // The table names are given back once the checks have passed.
    mendDatabase();
}

HOTEL_TEST_MAIN(HandlersTest)

#include "tst_handlers.moc"
