// Operators and permissions, the lock screen and the change of one's own password.

#include "db/EngineError.h"
#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "TestSql.h"

#include "admin/OperatorForm.h"
#include "admin/OperatorsWindow.h"
#include "admin/ShopSettingsWindow.h"
#include "admin/CategoriesWindow.h"
#include "admin/NewOperatorWindow.h"
#include "admin/EditOperatorWindow.h"
#include "data/DataModule.h"
#include "login/PasswordHash.h"
#include "login/Permissions.h"
#include "login/LockScreen.h"
#include "login/Session.h"
#include "login/ChangePasswordWindow.h"
#include "MainWindow.h"
#include "ui_OperatorForm.h"
#include "ui_OperatorsWindow.h"
#include "ui_LockScreen.h"
#include "ui_MainWindow.h"
#include "ui_ChangePasswordWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using ui::Answer;
using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

namespace {

// Snapshot of one 操作员 row read straight from the database. flags lists the numbers of the
// permission columns that are true, in ascending order. found stays false when no row matched, and
// the other fields are then left empty.
struct OperatorRow {
    QString number, name, password;
    QList<int> flags;
    bool found = false;
};

OperatorRow readOperator(const QString &number)
{
    OperatorRow r;
    // Only the first matching row is read, so with duplicate numbers the later rows are ignored.
    Statement s(dataModule->connection, "select * from 操作员 where 操作员 = :o", {{"o", number}});
    if (!s.step())
        return r;
    r.found = true;
    r.number = s.column("操作员").asString();
    r.name = s.column("姓名").asString();
    r.password = s.column("密码").asString();
    // Columns named "1" to "21" are the permission flags. For example, a row with columns 13 and
    // 14 true yields flags {13, 14}, the same order that ticked() produces from the boxes.
    for (int n = 1; n <= 21; ++n)
        if (s.column(QString::number(n)).asBoolean())
            r.flags << n;
    return r;
}

// A statement of the test's own, beside the windows' queries.
void runSql(const QString &sql, std::initializer_list<std::pair<QString, QVariant>> params = {})
{
    testExec(sql, params);
}

int operatorCount()
{
    // count(*) comes back through asFloat and is truncated to int, so three rows give 3.
    return int(testValue("select count(*) from 操作员").asFloat());
}

// Box position maps to flag number, 1-based: list index n-1 holds flag n. This holds only while
// boxes are in flag order, which permissionBoxesLayout checks against permissionBox for every
// flag.
QList<int> ticked(const QList<QCheckBox *> &boxes)
{
    QList<int> flags;
    for (int n = 1; n <= boxes.size(); ++n)
        if (boxes.at(n - 1)->isChecked())
            flags << n;
    return flags;
}

void tick(const QList<QCheckBox *> &boxes, const QList<int> &flags)
{
    // Every box is set, not just the listed ones, so a box whose flag is absent from flags is
    // unticked. Flag numbers outside 1..boxes.size() are simply never matched.
    for (int n = 1; n <= boxes.size(); ++n)
        boxes.at(n - 1)->setChecked(flags.contains(n));
}

// A missing cell becomes an empty string, so the result always has rowCount entries and index i
// still means row i when selectNumber searches it.
QStringList gridColumn(const QTableWidget *grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts << (grid->item(row, column) ? grid->item(row, column)->text() : QString());
    return texts;
}

// Flags 1 through 21, the expected list whenever every box is ticked, such as for the seeded 0001
// row. It is built once by an immediately invoked lambda.
const QList<int> kAll = [] {
    QList<int> all;
    for (int n = 1; n <= 21; ++n)
        all << n;
    return all;
}();

} // namespace

// Each private slot is one Qt Test case. A slot ending in _data supplies the rows for the slot of
// the same name without that suffix, and init and cleanup run around every row.
class TestOperators : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuItemsOpenTheirWindows_data();
    void menuItemsOpenTheirWindows();

    void listShowsOperatorsAndFlags();
    void listRebuildsWhenItComesBack();
    void listKeepsSelectionWhenLeft();
    void failedRebuildReportsOnce();
    void protections_data();
    void protections();
    void deleteTakesTheNumberAskedAbout();

    void newOperatorChecks_data();
    void newOperatorChecks();
    void newOperatorSaved();
    void permissionBoxesLayout_data();
    void permissionBoxesLayout();
    void selectAllCaption();
    void enterChain();
    void modifyOperator();
    void modifyCaptionCarriesOver();
    void failingModifyKeepsRowAndDialog();

    void lockScreen_data();
    void lockScreen();
    void lockedRefusesEveryOtherWayOut();
    void readyClosesOnCancelOrClose();
    void lockIsModalOverEverything();
    void minimisedLockComesBack_data();
    void minimisedLockComesBack();

    void changePassword_data();
    void changePassword();
    void lockTakesLoginPasswordAfterChange();
    void changeForDeletedOperator();
    void failingDeleteAndPasswordChangeShowTheErrorBox_data();
    void failingDeleteAndPasswordChangeShowTheErrorBox();

private:
    void addOperator(const QString &number, const QString &name, const QString &stored, const QList<int> &flags);
    OperatorsWindow *openList();
    // Lets the rebuild that the window schedules run.
    void settle() { QCoreApplication::processEvents(); }
    // A QVERIFY failure inside this helper returns only from the helper. The calling test goes on,
    // although the test is already marked failed.
    void selectNumber(OperatorsWindow *w, const QString &number);

    // The one EditOperatorWindow for a test. It is created in init and published through
    // editOperatorWindow, so the list's modify button opens this same instance, as the
    // operatorNumber checks after modifyButton clicks rely on. It is deleted in cleanup.
    EditOperatorWindow *modify_ = nullptr;
};

void TestOperators::init()
{
    // The tests below expect operator 0001 to be logged in, named 系统管理员, with every flag and an
    // empty stored password (listShowsOperatorsAndFlags and changePassword check these).
    setUpDesk({.operatorNumber = "0001", .activate = true});
    modify_ = new EditOperatorWindow;
    // Must be set before any test clicks the list's modify button, otherwise the list would have
    // no dialog to open.
    editOperatorWindow = modify_;
}

void TestOperators::cleanup()
{
    delete modify_;
    tearDownDesk();
}

void TestOperators::addOperator(const QString &number, const QString &name, const QString &stored, const QList<int> &flags)
{
    // The stored value is written exactly as given, so a test can seed a verifier, plain text or
    // an empty string. Each flag is then set by its own update, with the flag number quoted as the
    // column name.
    testExec("insert into 操作员 (操作员, 姓名, 密码) values (:o, :n, :p)", {{"o", number}, {"n", name}, {"p", stored}});
    for (int f : flags)
        testExec(QStringLiteral("update 操作员 set \"%1\" = 1 where 操作员 = :o").arg(f), {{"o", number}});
}

OperatorsWindow *TestOperators::openList()
{
    // settle runs the rebuild the window schedules, so the grid is filled and row 0 is current
    // before the caller reads it.
    auto *w = openChild<OperatorsWindow>(main_->ui->openOperatorsAction, false);
    settle();
    return w;
}

void TestOperators::selectNumber(OperatorsWindow *w, const QString &number)
{
    // The row is found by the text in the number column. selectNumber must be called again after
    // any rebuild, because a rebuild moves the selection back to row 0.
    const int row = gridColumn(w->ui->operatorsTable, 0).indexOf(number);
    QVERIFY(row >= 0);
    w->ui->operatorsTable->setCurrentCell(row, 0);
}

void TestOperators::menuItemsOpenTheirWindows_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("className");
    // position is the expected top-left corner of the sub-window inside the MDI area.
    QTest::addColumn<QPoint>("position");

    QTest::newRow("operators") << "openOperatorsAction" << "操作人员设置" << "OperatorsWindow" << QPoint(270, 0);
    QTest::newRow("password") << "openChangePasswordAction" << "修改密码" << "ChangePasswordWindow" << QPoint(330, 0);
    QTest::newRow("categories") << "openCategoriesAction" << "会员消费类别设置" << "CategoriesWindow" << QPoint(100, 0);
    QTest::newRow("shop settings") << "openShopSettingsAction" << "店铺名称及小票打印设置" << "ShopSettingsWindow" << QPoint(330, 0);
}

void TestOperators::menuItemsOpenTheirWindows()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, className);
    QFETCH(QPoint, position);

    // The action is looked up by object name, which is ASCII, hence toLatin1.
    QAction *action = main_->action(item.toLatin1().constData());
    QVERIFY(action);
    // A disabled action must open nothing. Once it is enabled, two clicks must still leave a
    // single sub-window, so the second click reuses the open window rather than adding one.
    action->setEnabled(false);
    MainWindow::clickItem(action);
    QVERIFY(main_->mdiArea->subWindowList().isEmpty());

    action->setEnabled(true);
    MainWindow::clickItem(action);
    MainWindow::clickItem(action);
    QCOMPARE(main_->mdiArea->subWindowList().size(), 1);
    QMdiSubWindow *sub = main_->mdiArea->subWindowList().first();
    QCOMPARE(sub->widget()->windowTitle(), caption);
    QCOMPARE(QString::fromLatin1(sub->widget()->metaObject()->className()), className);
    QCOMPARE(sub->pos(), position);
}

void TestOperators::listShowsOperatorsAndFlags()
{
    addOperator("0002", "收银员", "", {13, 14});
    // A row with both number and name empty must not be listed, while 0003 with only an empty name
    // is.
    addOperator("", "", "", {1});
    addOperator("0003", "", "", {});
    OperatorsWindow *w = openList();
    QTableWidget *grid = w->ui->operatorsTable;
    QCOMPARE(w->windowTitle(), QStringLiteral("操作人员设置"));
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("编号"));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("姓名"));
    QCOMPARE(grid->columnWidth(0), 88);
    QCOMPARE(grid->columnWidth(1), 88);
    QCOMPARE(grid->horizontalHeader()->height(), 20);
    QCOMPARE(grid->rowHeight(0), 21);
    // Row 1, column 1 is the name cell of 0002, checked for centred text.
    QCOMPARE(grid->item(1, 1)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(grid->toolTip(), QStringLiteral("双击编号即在右边显示该操作人员的权限！"));
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectItems);
    // In table order; a row with neither number nor name is not listed.
    QCOMPARE(gridColumn(grid, 0), (QStringList{"0001", "0002", "0003"}));
    QCOMPARE(gridColumn(grid, 1), (QStringList{"系统管理员", "收银员", ""}));

    const QList<QCheckBox *> boxes = operators::permissionBoxes(w);
    QCOMPARE(operators::permissionBox(w, 7)->text(), QStringLiteral("会员消费类型类别设置"));
    QCOMPARE(operators::permissionBox(w, 8)->text(), QStringLiteral("新增/修改会员卡信息"));
    // On opening, the first row is current and the boxes show its flags; 0001 has all 21.
    QCOMPARE(grid->currentRow(), 0);
    QCOMPARE(ticked(boxes), kAll);

    // A double click on either column makes that row current and loads its flags. Cell (2, 0) is
    // 0003, which has no flags.
    emit grid->cellDoubleClicked(1, 1);
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(ticked(boxes), (QList<int>{13, 14}));
    emit grid->cellDoubleClicked(2, 0);
    QCOMPARE(ticked(boxes), QList<int>{});
    // Ticking a box there stores nothing.
    operators::permissionBox(w, 5)->setChecked(true);
    QCOMPARE(readOperator("0003").flags, QList<int>{});
    // Neither the double clicks nor the ticking raised any prompt.
    QVERIFY(prompts_->asked().isEmpty());
}

void TestOperators::listRebuildsWhenItComesBack()
{
    addOperator("0002", "收银员", "", {13});
    OperatorsWindow *w = openList();
    QTableWidget *grid = w->ui->operatorsTable;
    const QList<QCheckBox *> boxes = operators::permissionBoxes(w);

    // An operator added elsewhere shows when the main window is active again,
    // and the first operator is selected again.
    emit grid->cellDoubleClicked(1, 0);
    QCOMPARE(ticked(boxes), QList<int>{13});
    addOperator("0009", "新人", "", {2});
    // Sending WindowActivate to the main window stands for the user coming back to it. The rebuild
    // it schedules only runs at settle, which is why settle follows every such event.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(main_, &activate);
    settle();
    QCOMPARE(gridColumn(grid, 0), (QStringList{"0001", "0002", "0009"}));
    QCOMPARE(grid->currentRow(), 0);
    QCOMPARE(ticked(boxes), kAll);

    // Restored from minimized.
    emit grid->cellDoubleClicked(2, 0);
    QCOMPARE(ticked(boxes), QList<int>{2});
    QMdiSubWindow *sub = main_->mdiArea->subWindowList().first();
    // The name changes while the sub-window is minimised, so the new name can only appear if
    // restoring it triggers a rebuild.
    sub->showMinimized();
    settle();
    runSql("update 操作员 set 姓名 = '改名' where 操作员 = '0002'");
    sub->showNormal();
    settle();
    QCOMPARE(gridColumn(grid, 1), (QStringList{"系统管理员", "改名", "新人"}));
    // The restore also resets the selection to 0001, hence all flags.
    QCOMPARE(ticked(boxes), kAll);

    // Brought to the front over another child window.
    emit grid->cellDoubleClicked(1, 0);
    main_->ui->openCategoriesAction->trigger();
    QVERIFY(main_->mdiArea->activeSubWindow() != sub);
    // Triggering the menu item again brings the existing list forward rather than opening a second
    // one, and that too reselects row 0.
    main_->ui->openOperatorsAction->trigger();
    settle();
    QCOMPARE(main_->mdiArea->activeSubWindow(), sub);
    QCOMPARE(grid->currentRow(), 0);

    // After the modify dialog closed over it.
    emit grid->cellDoubleClicked(1, 0);
    // Queued on a zero timer so it runs after the click has opened the dialog. It sets flag 5
    // behind the list's back and then closes the dialog without saving.
    QTimer::singleShot(0, [this] {
        runSql("update 操作员 set \"5\" = 1 where 操作员 = '0002'");
        modify_->reject();
    });
    w->ui->modifyButton->click();
    // The dialog was given the number of the row selected at the click, 0002.
    QCOMPARE(modify_->operatorNumber(), QStringLiteral("0002"));
    settle();
    // Closing the dialog rebuilds the list, so a double click is needed to see flag 5 read fresh
    // from the row.
    QCOMPARE(grid->currentRow(), 0);
    emit grid->cellDoubleClicked(1, 0);
    QCOMPARE(ticked(boxes), (QList<int>{5, 13}));
}

void TestOperators::listKeepsSelectionWhenLeft()
{
    addOperator("0002", "收银员", "", {13});
    OperatorsWindow *w = openList();
    QTableWidget *grid = w->ui->operatorsTable;
    // Kept to tell whether another child window has taken over as the active one.
    QMdiSubWindow *sub = main_->mdiArea->activeSubWindow();
    QVERIFY(sub);

    // Another child window taking the focus uncovers nothing of the list.
    emit grid->cellDoubleClicked(1, 0);
    main_->ui->openCategoriesAction->trigger();
    settle();
    QVERIFY(main_->mdiArea->activeSubWindow() != sub);
    // Unlike coming back to the front in listRebuildsWhenItComesBack, losing the focus to another
    // child leaves the row and boxes as they were.
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(ticked(operators::permissionBoxes(w)), QList<int>{13});
}

void TestOperators::failedRebuildReportsOnce()
{
    OperatorsWindow *w = openList();
    // Renaming the table makes the next rebuild query fail with a schema error.
    runSql("alter table 操作员 rename to 旧操作员");
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(main_, &activate);
    settle();
    // Exactly one report, whose text starts with the schema-error sentence.
    QCOMPARE(prompts_->asked().size(), 1);
    QVERIFY(prompts_->last().text.startsWith(dberror::sentence(dberror::Kind::Schema)));
    // The box closing gives the main window back: no second report for it.
    QApplication::sendEvent(main_, &activate);
    settle();
    QCOMPARE(prompts_->asked().size(), 1);
    // With the table back, the next activation rebuilds normally: no new box appears and the grid
    // shows 0001 again.
    runSql("alter table 旧操作员 rename to 操作员");
    QApplication::sendEvent(main_, &activate);
    settle();
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(gridColumn(w->ui->operatorsTable, 0), QStringList{"0001"});
}

void TestOperators::protections_data()
{
    // number and name are what the row gets; loggedIn makes that operator the session's;
    // modifiable and deletable are the expected outcomes.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("modifiable");
    QTest::addColumn<bool>("deletable");

    // Taken together, the rows show that modify is refused only for the number exactly "0001", and
    // delete only when the number is exactly "0001" and the name exactly 系统管理员. Comparisons keep
    // blanks: "0001 " and "系统管理员 " do not count.
    QTest::newRow("0001 系统管理员") << "0001" << "系统管理员" << false << false << false;
    QTest::newRow("0001 under another name") << "0001" << "老板" << false << false << true;
    QTest::newRow("系统管理员 under another number") << "0002" << "系统管理员" << false << true << true;
    QTest::newRow("0001 with a blank in its name") << "0001" << "系统管理员 " << false << false << true;
    QTest::newRow("the operator logged in") << "0003" << "收银员" << true << true << true;
    QTest::newRow("number with a blank") << "0001 " << "系统管理员" << false << true << true;
}

void TestOperators::protections()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(bool, loggedIn);
    QFETCH(bool, modifiable);
    QFETCH(bool, deletable);

    // Only the seeded row exists at this point, so this update without a where clause renames
    // 0001.
    if (number == "0001")
        runSql("update 操作员 set 姓名 = :n", {{"n", name}});
    else
        addOperator(number, name, "", {3});
    if (loggedIn)
        currentSession().operatorNumber = number;
    OperatorsWindow *w = openList();

    // Modify
    selectNumber(w, number);
    bool shown = false;
    // shown records whether the dialog was up when the zero timer fired. The processEvents below
    // makes the timer fire even when no dialog was opened, so a refused modify is seen as not
    // shown.
    QTimer::singleShot(0, [&] {
        shown = modify_->isVisible();
        modify_->reject();
    });
    w->ui->modifyButton->click();
    QCoreApplication::processEvents();
    if (modifiable) {
        QVERIFY(shown);
        QCOMPARE(modify_->operatorNumber(), number);
        QVERIFY(prompts_->asked().isEmpty());
    } else {
        QVERIFY(!shown);
        // A refused modify shows only this error box and never opens the dialog.
        QCOMPARE(prompts_->last(),
                 (MessageRequest{"对不起！系统管理员的信息不能修改！如要修改密码，请点击“密码修改”！", "提示", Icon::Error, Buttons::Ok}));
    }
    // settle lets the rebuild that follows the dialog run. The prompts are then cleared, so the
    // delete checks see only their own boxes.
    settle();
    prompts_->clear();

    // Delete, first cancelled.
    selectNumber(w, number);
    const int before = operatorCount();
    if (deletable) {
        // The first confirmation is answered Cancel and must leave the count unchanged. The second
        // click's confirmation lets the deletion go ahead, followed by the success box.
        prompts_->answer(Answer::Cancel);
        w->ui->deleteButton->click();
        QCOMPARE(prompts_->last(), (MessageRequest{"确实删除记录？该操作不可恢复！", "删除记录", Icon::Question, Buttons::OkCancel}));
        QCOMPARE(operatorCount(), before);
        selectNumber(w, number);
        w->ui->deleteButton->click();
        QCOMPARE(prompts_->last(), (MessageRequest{"删除操作人员成功！", "提示", Icon::Information, Buttons::Ok}));
        QCOMPARE(operatorCount(), before - 1);
        QVERIFY(!readOperator(number).found);
        QVERIFY(!gridColumn(w->ui->operatorsTable, 0).contains(number));
    } else {
        w->ui->deleteButton->click();
        // A refused delete asks no confirmation first: its error is the only prompt.
        QCOMPARE(prompts_->asked().size(), 1);
        QCOMPARE(prompts_->last(), (MessageRequest{"对不起！系统管理员不能删除！", "提示", Icon::Error, Buttons::Ok}));
        QCOMPARE(operatorCount(), before);
    }
    // The login stays as it was.
    QCOMPARE(currentSession().operatorNumber, loggedIn ? number : QStringLiteral("0001"));
}

void TestOperators::deleteTakesTheNumberAskedAbout()
{
    addOperator("0002", "甲", "", {});
    addOperator("0003", "乙", "", {});
    OperatorsWindow *w = openList();
    selectNumber(w, "0003");
    // A rebuild while the question is open selects the first operator again.
    bool rebuilt = false;
    // While the confirmation is open, the handler rebuilds the table, which reselects row 0
    // (0001). Only 0003 may disappear afterwards, so the window must have taken the number before
    // asking rather than reading the selection after the answer.
    ui::setMessageHandler([&](const ui::MessageRequest &r) {
        if (r.buttons == Buttons::OkCancel) {
            w->fillOperatorsTable();
            rebuilt = w->ui->operatorsTable->currentRow() == 0;
        }
        return Answer::Ok;
    });
    w->ui->deleteButton->click();
    ui::setMessageHandler({});
    QVERIFY(rebuilt);
    QVERIFY(readOperator("0001").found);
    QVERIFY(readOperator("0002").found);
    QVERIFY(!readOperator("0003").found);
}

void TestOperators::newOperatorChecks_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("boxesAfter"); // number, password, repeated password

    // Each row triggers exactly one check. The number checks come first: the second row has a
    // taken number and differing passwords but gets the taken-number message. A number error
    // clears only the number, a password mismatch clears both passwords and keeps the number, and
    // passwords differing only in case count as different.
    QTest::newRow("empty number") << "" << "a" << "a" << "编号不能为空！" << QStringList{"", "a", "a"};
    QTest::newRow("number taken, passwords differ") << "0002" << "a" << "b" << "此编号已经存在！" << QStringList{"", "a", "b"};
    QTest::newRow("administrator number taken") << "0001" << "" << "" << "此编号已经存在！"
                                                           << QStringList{"", "", ""};
    QTest::newRow("passwords differ") << "0005" << "abc" << "abd" << "两次密码不一致！" << QStringList{"0005", "", ""};
    QTest::newRow("passwords differ in case") << "0005" << "abc" << "ABC" << "两次密码不一致！" << QStringList{"0005", "", ""};
}

void TestOperators::newOperatorChecks()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(QString, again);
    QFETCH(QString, message);
    QFETCH(QStringList, boxesAfter);

    addOperator("0002", "甲", "", {});
    NewOperatorWindow w;
    w.show();
    w.ui->numberEdit->setText(number);
    w.ui->nameEdit->setText("新人");
    w.ui->passwordEdit->setText(password);
    w.ui->repeatPasswordEdit->setText(again);
    w.ui->saveButton->click();
    // Only one error box appears and nothing is saved: 0001 and 0002 remain.
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(prompts_->last(), (MessageRequest{message, "提示", Icon::Error, Buttons::Ok}));
    QCOMPARE((QStringList{w.ui->numberEdit->text(), w.ui->passwordEdit->text(), w.ui->repeatPasswordEdit->text()}), boxesAfter);
    QCOMPARE(w.ui->nameEdit->text(), QStringLiteral("新人"));
    QCOMPARE(operatorCount(), 2);
}

void TestOperators::newOperatorSaved()
{
    NewOperatorWindow w;
    w.show();
    QCOMPARE(w.ui->passwordEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(operators::permissionBox(&w, 7)->text(), QStringLiteral("会员消费类别设置"));
    // These cases cover an empty name and password, and a number of two blanks. readOperator("  ")
    // must then find the row, so the number is stored untrimmed.
    const struct {
        QString number, name, password;
        QList<int> flags;
    } cases[] = {
        {"0002", "收银员", "Secret1", {8, 13, 14}},
        {"0003", "", "", {}},
        {"  ", "空格", "密码", {21}},
    };
    for (const auto &c : cases) {
        w.ui->numberEdit->setText(c.number);
        w.ui->nameEdit->setText(c.name);
        w.ui->passwordEdit->setText(c.password);
        w.ui->repeatPasswordEdit->setText(c.password);
        tick(operators::permissionBoxes(&w), c.flags);
        w.ui->saveButton->click();
        QCOMPARE(prompts_->last(), (MessageRequest{"新增操作人员成功！", "提示", Icon::Information, Buttons::Ok}));
        const OperatorRow row = readOperator(c.number);
        QVERIFY(row.found);
        QCOMPARE(row.name, c.name);
        QCOMPARE(row.flags, c.flags);
        // Never the plain text: a verifier, the empty password too.
        QVERIFY(isPasswordVerifier(row.password));
        QVERIFY(row.password != c.password);
        // The lower-cased text matching shows the check ignores case: Secret1 is accepted as
        // secret1. The same verifier must reject the text with a character added.
        QVERIFY(passwordMatches(c.password.toLower(), row.password));
        QVERIFY(!passwordMatches(c.password + "x", row.password));
        // Reset for the next operator; the window stays.
        QVERIFY(w.isVisible());
        for (QLineEdit *box : {w.ui->numberEdit, w.ui->nameEdit, w.ui->passwordEdit, w.ui->repeatPasswordEdit})
            QVERIFY(box->text().isEmpty());
        QCOMPARE(ticked(operators::permissionBoxes(&w)), QList<int>{});
    }
    // 0001 plus the three saved operators.
    QCOMPARE(operatorCount(), 4);
}

void TestOperators::permissionBoxesLayout_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QList<QPoint>>("cells"); // (column, row) of flags 1, 2, 3, 4, 20 and 21
    QTest::addColumn<QString>("flag7Caption");

    // The two forms share one layout of three columns from row 1. The list uses two columns from
    // row 0, and its caption for flag 7 differs.
    const QList<QPoint> form = {{0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 7}, {2, 7}};
    QTest::newRow("operator list") << "list" << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 9}, {0, 10}}
                                   << "会员消费类型类别设置";
    QTest::newRow("new operator") << "new" << form << "会员消费类别设置";
    QTest::newRow("modify operator") << "modify" << form << "会员消费类别设置";
}

void TestOperators::permissionBoxesLayout()
{
    QFETCH(QString, window);
    QFETCH(QList<QPoint>, cells);
    QFETCH(QString, flag7Caption);

    OperatorsWindow list;
    NewOperatorWindow fresh;
    // For "list", form still points at modify_'s ui but is never read.
    QWidget *w = window == "list" ? static_cast<QWidget *>(&list) : window == "new" ? static_cast<QWidget *>(&fresh) : modify_;
    const Ui::OperatorForm *form = window == "new" ? fresh.ui : modify_->ui;

    const QList<QCheckBox *> boxes = operators::permissionBoxes(w);
    // All the boxes are expected in one grid layout, the one belonging to the first box's parent.
    auto *grid = qobject_cast<QGridLayout *>(boxes.first()->parentWidget()->layout());
    QVERIFY(grid);
    QSet<QPoint> taken;
    // For every entry of kPermissionFlags: the box at index flag-1 must be the one permissionBox
    // returns; its caption comes from the table, except flag 7; no two boxes share a cell; and the
    // six sample flags sit on the given (column, row) cells.
    for (const PermissionFlag &p : kPermissionFlags) {
        QCheckBox *box = boxes.at(p.flag - 1);
        QVERIFY(box);
        QCOMPARE(box, operators::permissionBox(w, p.flag));
        QCOMPARE(box->text(), p.flag == 7 ? flag7Caption : QString::fromUtf16(p.checkBoxCaption));
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(box), &row, &column, &rowSpan, &columnSpan);
        // The failure message names the flag whose cell is taken twice.
        QVERIFY2(!taken.contains({column, row}), qPrintable(QString::number(p.flag)));
        taken.insert({column, row});
        const int sample = QList<int>{1, 2, 3, 4, 20, 21}.indexOf(p.flag);
        if (sample >= 0)
            QCOMPARE(QPoint(column, row), cells.at(sample));
    }

    // Tab order among the controls: the boxes in flag order, where the window had them.
    QList<QWidget *> expected;
    if (window == "list")
        expected << list.ui->operatorsTable;
    else
        expected << form->numberEdit << form->nameEdit << form->passwordEdit << form->repeatPasswordEdit
                 << form->saveButton << form->exitButton << form->selectAllButton;
    for (QCheckBox *box : boxes)
        expected << box;
    if (window == "list")
        expected << list.ui->newButton << list.ui->modifyButton << list.ui->deleteButton << list.ui->exitButton;
    QList<QWidget *> chain;
    // Walks the focus chain from w all the way round back to w and keeps only the expected
    // widgets. Their relative order is compared, and any other widget in the chain is ignored.
    for (QWidget *next = w->nextInFocusChain(); next != w; next = next->nextInFocusChain())
        if (expected.contains(next))
            chain << next;
    QCOMPARE(chain, expected);
}

void TestOperators::selectAllCaption()
{
    NewOperatorWindow w;
    w.show();
    const QList<QCheckBox *> boxes = operators::permissionBoxes(&w);
    QCOMPARE(w.ui->selectAllButton->text(), QStringLiteral("全选"));
    // The button acts on its caption, not on the boxes. 全选 ticks every box and switches the
    // caption, saving resets the boxes but keeps the caption, and a click under 全清 then clears
    // every box, even one ticked by hand, before switching back.
    w.ui->selectAllButton->click();
    QCOMPARE(ticked(boxes), kAll);
    QCOMPARE(w.ui->selectAllButton->text(), QStringLiteral("全清"));
    w.ui->numberEdit->setText("0002");
    w.ui->saveButton->click();
    QCOMPARE(readOperator("0002").flags, kAll);
    // The reset unticks all but leaves the caption.
    QCOMPARE(ticked(boxes), QList<int>{});
    QCOMPARE(w.ui->selectAllButton->text(), QStringLiteral("全清"));
    operators::permissionBox(&w, 3)->setChecked(true);
    w.ui->selectAllButton->click();
    QCOMPARE(ticked(boxes), QList<int>{});
    QCOMPARE(w.ui->selectAllButton->text(), QStringLiteral("全选"));
}

void TestOperators::enterChain()
{
    main_->ui->openOperatorsAction->trigger();
    // The new-operator window is opened from the list's new button and becomes the active
    // sub-window at (250, 0).
    qobject_cast<OperatorsWindow *>(main_->mdiArea->activeSubWindow()->widget())->ui->newButton->click();
    QMdiSubWindow *sub = main_->mdiArea->activeSubWindow();
    auto *w = qobject_cast<NewOperatorWindow *>(sub->widget());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("新增操作人员"));
    QCOMPARE(sub->pos(), QPoint(250, 0));
    // Keyboard focus only arrives once the main window is truly active, so the check waits for
    // that and then retries until the number box has focus.
    QVERIFY(QTest::qWaitForWindowActive(main_));
    QTRY_VERIFY(w->ui->numberEdit->hasFocus());
    const QList<QWidget *> chain = {w->ui->numberEdit, w->ui->nameEdit, w->ui->passwordEdit, w->ui->repeatPasswordEdit, w->ui->saveButton};
    QTest::keyClicks(w->ui->numberEdit, "0008");
    // Return in each box moves the focus to the next control in chain. Return on the save button
    // saves 0008 with an empty name and empty passwords.
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QTest::keyClick(chain.at(i), Qt::Key_Return);
        QVERIFY(chain.at(i + 1)->hasFocus());
    }
    QTest::keyClick(w->ui->saveButton, Qt::Key_Return);
    QCOMPARE(prompts_->last().text, QStringLiteral("新增操作人员成功！"));
    QVERIFY(readOperator("0008").found);
}

void TestOperators::modifyOperator()
{
    // The verifier is stored directly, so the test can later tell whether a save rewrote it.
    const QString oldVerifier = makePasswordVerifier("old");
    addOperator("0002", "收银员", oldVerifier, {1, 3});
    modify_->setOperator("0002");
    // exec runs its own event loop, and this zero-timer lambda runs inside it: it checks the
    // fields loaded for 0002, changes the name and flags, and clicks save. exec can only return
    // Accepted if that save closes the dialog.
    QTimer::singleShot(0, [this] {
        QCOMPARE(modify_->windowTitle(), QStringLiteral("修改操作人员"));
        QCOMPARE(modify_->ui->numberEdit->text(), QStringLiteral("0002"));
        QVERIFY(modify_->ui->numberEdit->isReadOnly());
        QCOMPARE(modify_->ui->nameEdit->text(), QStringLiteral("收银员"));
        QVERIFY(modify_->ui->passwordEdit->text().isEmpty() && modify_->ui->repeatPasswordEdit->text().isEmpty());
        QCOMPARE(ticked(operators::permissionBoxes(modify_)), (QList<int>{1, 3}));
        modify_->ui->nameEdit->setText("");
        tick(operators::permissionBoxes(modify_), {2, 21});
        modify_->ui->saveButton->click();
    });
    QCOMPARE(modify_->exec(), int(QDialog::Accepted));
    QCOMPARE(prompts_->last(), (MessageRequest{"修改操作人员成功！请牢记编号和密码！", "提示", Icon::Information, Buttons::Ok}));
    OperatorRow row = readOperator("0002");
    // An emptied name is saved as empty rather than refused.
    QCOMPARE(row.name, QString());
    QCOMPARE(row.flags, (QList<int>{2, 21}));
    // Nothing typed in the password boxes keeps the stored value.
    QCOMPARE(row.password, oldVerifier);

    // A password in the boxes replaces it; the boxes were emptied at showing.
    QTimer::singleShot(0, [this] {
        QVERIFY(modify_->ui->passwordEdit->text().isEmpty());
        QCOMPARE(ticked(operators::permissionBoxes(modify_)), (QList<int>{2, 21}));
        modify_->ui->passwordEdit->setText("New");
        modify_->ui->repeatPasswordEdit->setText("New");
        modify_->ui->saveButton->click();
    });
    modify_->exec();
    row = readOperator("0002");
    QVERIFY(isPasswordVerifier(row.password));
    QVERIFY(passwordMatches("new", row.password));
    QVERIFY(!passwordMatches("old", row.password));

    // Passwords that differ, and an empty number from the list.
    modify_->show();
    modify_->ui->passwordEdit->setText("a");
    modify_->ui->repeatPasswordEdit->setText("b");
    modify_->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"两次密码不一致！", "提示", Icon::Error, Buttons::Ok}));
    QVERIFY(modify_->ui->passwordEdit->text().isEmpty() && modify_->ui->repeatPasswordEdit->text().isEmpty());
    QVERIFY(modify_->isVisible());
    modify_->hide();
    // With an empty number, no row is loaded and no box is ticked. Save is refused with the
    // empty-number message and the stored password stays as it was.
    modify_->setOperator(QString());
    modify_->show();
    QCOMPARE(ticked(operators::permissionBoxes(modify_)), QList<int>{});
    modify_->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"编号不能为空！", "提示", Icon::Error, Buttons::Ok}));
    QVERIFY(modify_->isVisible());
    QCOMPARE(readOperator("0002").password, row.password);
}

void TestOperators::modifyCaptionCarriesOver()
{
    addOperator("0002", "甲", "", {4});
    // The boxes are reloaded from the row at each showing, while the select-all caption from the
    // previous showing stays. The next click therefore clears all rather than ticking all.
    modify_->setOperator("0002");
    modify_->show();
    modify_->ui->selectAllButton->click();
    QCOMPARE(modify_->ui->selectAllButton->text(), QStringLiteral("全清"));
    modify_->hide();
    modify_->show();
    // Reloaded from the row, the caption kept.
    QCOMPARE(ticked(operators::permissionBoxes(modify_)), QList<int>{4});
    QCOMPARE(modify_->ui->selectAllButton->text(), QStringLiteral("全清"));
    modify_->ui->selectAllButton->click();
    QCOMPARE(ticked(operators::permissionBoxes(modify_)), QList<int>{});
    QCOMPARE(modify_->ui->selectAllButton->text(), QStringLiteral("全选"));
}

void TestOperators::failingModifyKeepsRowAndDialog()
{
    const QString verifier = makePasswordVerifier("old");
    addOperator("0002", "甲", verifier, {4});
    // The trigger aborts every update of 操作员, so the save fails inside the database.
    runSql("create trigger refuse before update on 操作员 begin select raise(abort, '拒绝修改'); end");
    modify_->setOperator("0002");
    modify_->show();
    modify_->ui->nameEdit->setText("乙");
    modify_->ui->passwordEdit->setText("x");
    modify_->ui->repeatPasswordEdit->setText("x");
    modify_->ui->saveButton->click();
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(prompts_->last().text, dberror::sentence(dberror::Kind::Constraint));
    // The constraint sentence is shown with no icon, as the only prompt. The dialog stays up with
    // the typed name, and the row keeps its old name, verifier and flags.
    QCOMPARE(prompts_->last().icon, Icon::None);
    QVERIFY(modify_->isVisible());
    QCOMPARE(modify_->ui->nameEdit->text(), QStringLiteral("乙"));
    const OperatorRow row = readOperator("0002");
    QCOMPARE(row.name, QStringLiteral("甲"));
    QCOMPARE(row.password, verifier);
    QCOMPARE(row.flags, QList<int>{4});
}

void TestOperators::lockScreen_data()
{
    QTest::addColumn<QString>("loginPassword");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("right");

    // Leave and wake compare with the session's login password exactly: case and a trailing blank
    // both matter. The stored verifier, by contrast, ignores case.
    QTest::newRow("as typed at login") << "Secret" << "Secret" << true;
    QTest::newRow("other case") << "Secret" << "secret" << false;
    QTest::newRow("upper case typed at login") << "ABC" << "abc" << false;
    QTest::newRow("upper case again") << "ABC" << "ABC" << true;
    QTest::newRow("empty password") << "" << "" << true;
    QTest::newRow("empty password, text typed") << "" << "x" << false;
    QTest::newRow("text, nothing typed") << "x" << "" << false;
    QTest::newRow("chinese") << "密码Ab" << "密码Ab" << true;
    QTest::newRow("trailing blank") << "ab" << "ab " << false;
}

void TestOperators::lockScreen()
{
    QFETCH(QString, loginPassword);
    QFETCH(QString, typed);
    QFETCH(bool, right);

    // The lock screen reads the password kept in the session, not the stored row;
    // lockTakesLoginPasswordAfterChange depends on this.
    currentSession().loginPassword = loginPassword;
    LockScreen lock;
    lock.show();
    QCOMPARE(lock.windowTitle(), QStringLiteral("暂时离开"));
    QVERIFY(lock.ui->leaveButton->isVisible() && lock.ui->cancelButton->isVisible() && !lock.ui->wakeButton->isVisible());
    QCOMPARE(lock.ui->passwordEdit->echoMode(), QLineEdit::Password);
    const MessageRequest wrong{"对不起，密码错误！", "提示", Icon::Error, Buttons::Ok};

    lock.ui->passwordEdit->setText(typed);
    lock.ui->leaveButton->click();
    // A wrong password at leave keeps the screen unlocked with the text still typed. The right
    // password then locks it, so the same typed text can be tried at wake.
    if (!right) {
        QCOMPARE(prompts_->last(), wrong);
        QVERIFY(!lock.isLocked());
        QCOMPARE(lock.ui->passwordEdit->text(), typed);
        // Locked with the right one, to try the text at "唤醒".
        lock.ui->passwordEdit->setText(loginPassword);
        lock.ui->leaveButton->click();
    }
    // Locking swaps the titles and buttons and empties the password box.
    QVERIFY(lock.isLocked());
    QCOMPARE(lock.windowTitle(), QStringLiteral("唤醒系统"));
    QCOMPARE(lock.ui->lockGroup->title(), QStringLiteral("唤醒系统"));
    QVERIFY(!lock.ui->leaveButton->isVisible() && !lock.ui->cancelButton->isVisible() && lock.ui->wakeButton->isVisible());
    QVERIFY(lock.ui->passwordEdit->text().isEmpty());

    prompts_->clear();
    lock.ui->passwordEdit->setText(typed);
    lock.ui->wakeButton->click();
    if (right) {
        QCOMPARE(prompts_->last(), (MessageRequest{"系统已被成功唤醒！", "提示", Icon::Information, Buttons::Ok}));
        QVERIFY(!lock.isVisible());
    } else {
        QCOMPARE(prompts_->last(), wrong);
        // A wrong password at wake keeps the screen up and locked, and leaves the typed text in
        // the box.
        QVERIFY(lock.isVisible() && lock.isLocked());
        QCOMPARE(lock.ui->passwordEdit->text(), typed);
    }
}

void TestOperators::lockedRefusesEveryOtherWayOut()
{
    currentSession().loginPassword = "pw";
    LockScreen lock;
    lock.show();
    lock.ui->passwordEdit->setText("pw");
    lock.ui->leaveButton->click();
    QVERIFY(lock.isLocked());
    // While locked, close returns false. Escape, reject and Return do not hide it either, and none
    // of them raises a prompt.
    QVERIFY(!lock.close());
    QTest::keyClick(lock.ui->passwordEdit, Qt::Key_Escape);
    lock.reject();
    QTest::keyClick(lock.ui->passwordEdit, Qt::Key_Return);
    QVERIFY(lock.isVisible());
    QVERIFY(prompts_->asked().isEmpty());
    lock.ui->passwordEdit->setText("pw");
    lock.ui->wakeButton->click();
    QVERIFY(!lock.isVisible());
}

void TestOperators::readyClosesOnCancelOrClose()
{
    currentSession().loginPassword = "pw";
    // The three ways out of the unlocked screen are cancel, close and Escape. Each hides it
    // unlocked and without a prompt.
    for (int how = 0; how < 3; ++how) {
        LockScreen lock;
        lock.show();
        if (how == 0)
            lock.ui->cancelButton->click();
        else if (how == 1)
            QVERIFY(lock.close());
        else
            QTest::keyClick(lock.ui->passwordEdit, Qt::Key_Escape);
        QVERIFY(!lock.isVisible());
        QVERIFY(!lock.isLocked());
    }
    QVERIFY(prompts_->asked().isEmpty());
}

void TestOperators::lockIsModalOverEverything()
{
    // An empty login password lets the queued lambda lock and wake with the empty text already in
    // the box.
    currentSession().loginPassword = "";
    main_->ui->openCategoriesAction->trigger();
    bool checked = false;
    // The tool action blocks while the modal lock runs, so this zero-timer lambda runs inside that
    // modal loop. It checks the lock is application-modal, has no parent and has no title-bar
    // buttons, then locks and wakes it.
    QTimer::singleShot(0, [&] {
        auto *lock = qobject_cast<LockScreen *>(QApplication::activeModalWidget());
        QVERIFY(lock);
        QCOMPARE(lock->windowModality(), Qt::ApplicationModal);
        QVERIFY(!lock->parentWidget());
        // No title-bar buttons and no window menu.
        QVERIFY(!(lock->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint
                                         | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        lock->ui->leaveButton->click();
        // close is refused while locked, as in lockedRefusesEveryOtherWayOut.
        QVERIFY(!lock->close());
        lock->ui->wakeButton->click();
        checked = true;
    });
    // The tool button is never disabled at login.
    main_->ui->lockToolAction->trigger();
    QVERIFY(checked);
    // After waking, no modal widget is left and the success text was the last prompt.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(prompts_->last().text, QStringLiteral("系统已被成功唤醒！"));
}

void TestOperators::minimisedLockComesBack_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("ready") << false;
    QTest::newRow("locked") << true;
}

void TestOperators::minimisedLockComesBack()
{
    // Whatever the window manager offers, a minimise is undone at once.
    QFETCH(bool, locked);
    currentSession().loginPassword = "pw";
    LockScreen lock;
    lock.show();
    if (locked) {
        lock.ui->passwordEdit->setText("pw");
        lock.ui->leaveButton->click();
    }
    QCOMPARE(lock.isLocked(), locked);
    // Done twice, so the undo also holds on a repeat. QTRY_VERIFY keeps processing events until
    // the minimised state is cleared or its timeout runs out.
    for (int time = 0; time < 2; ++time) {
        lock.setWindowState(lock.windowState() | Qt::WindowMinimized);
        QTRY_VERIFY(!(lock.windowState() & Qt::WindowMinimized));
        QVERIFY(lock.isVisible());
        QCOMPARE(lock.isLocked(), locked);
    }
    QVERIFY(prompts_->asked().isEmpty());
}

void TestOperators::changePassword_data()
{
    QTest::addColumn<QString>("stored"); // "verifier:x" makes a verifier of x
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");

    const QString ok = QStringLiteral("修改成功！");
    // The old password is checked without case, both against a verifier and against a plain stored
    // value ("plain" accepts "PLAIN"). An empty stored value accepts only empty text. The
    // confirmation must match the new password in case, and an empty new password is accepted.
    QTest::newRow("verifier") << "verifier:abc" << "abc" << "new" << "new" << ok;
    QTest::newRow("old in another case") << "verifier:abc" << "ABC" << "new" << "new" << ok;
    QTest::newRow("old wrong") << "verifier:abc" << "abd" << "new" << "new" << "旧密码不正确！";
    QTest::newRow("plain of an earlier version") << "plain" << "PLAIN" << "new" << "new" << ok;
    QTest::newRow("plain, wrong") << "plain" << "plan" << "new" << "new" << "旧密码不正确！";
    QTest::newRow("empty stored") << "" << "" << "new" << "new" << ok;
    QTest::newRow("empty stored, text typed") << "" << "x" << "new" << "new" << "旧密码不正确！";
    QTest::newRow("confirmation differs in case") << "" << "" << "new" << "NEW" << "两次密码不一致！";
    QTest::newRow("new password empty") << "verifier:abc" << "abc" << "" << "" << ok;
}

void TestOperators::changePassword()
{
    QFETCH(QString, stored);
    QFETCH(QString, old);
    QFETCH(QString, fresh);
    QFETCH(QString, again);
    QFETCH(QString, message);

    // "verifier:" is 9 characters, so mid(9) keeps the rest: "verifier:abc" stores
    // makePasswordVerifier("abc").
    const QString value = stored.startsWith("verifier:") ? makePasswordVerifier(stored.mid(9)) : stored;
    addOperator("0002", "甲", value, {});
    // The window takes the number from the session and shows it in a disabled box.
    currentSession().operatorNumber = "0002";
    main_->ui->openChangePasswordAction->trigger();
    auto *w = qobject_cast<ChangePasswordWindow *>(main_->mdiArea->activeSubWindow()->widget());
    QVERIFY(w);
    QCOMPARE(w->ui->numberEdit->text(), QStringLiteral("0002"));
    QVERIFY(!w->ui->numberEdit->isEnabled());
    w->ui->oldPasswordEdit->setText(old);
    w->ui->newPasswordEdit->setText(fresh);
    w->ui->confirmEdit->setText(again);
    w->ui->confirmButton->click();

    QCOMPARE(prompts_->asked().size(), 1);
    // Success is recognised by its message; success and error boxes differ in title and icon.
    const bool changed = message == "修改成功！";
    QCOMPARE(prompts_->last(), (MessageRequest{message, changed ? "提示！" : "错误！",
                                               changed ? Icon::Information : Icon::Error, Buttons::Ok}));
    const QString now = readOperator("0002").password;
    if (changed) {
        QVERIFY(isPasswordVerifier(now));
        // The new verifier accepts the upper-cased text: "new" is checked as "NEW".
        QVERIFY(passwordMatches(fresh.toUpper(), now));
    } else {
        QCOMPARE(now, value);
    }
    // No box is cleared; the window stays.
    QCOMPARE((QStringList{w->ui->oldPasswordEdit->text(), w->ui->newPasswordEdit->text(), w->ui->confirmEdit->text()}),
             (QStringList{old, fresh, again}));
    QVERIFY(w->isVisible());
    // The logged-in 0001 row is untouched and its password stays empty.
    QCOMPARE(readOperator("0001").password, QString());
}

void TestOperators::lockTakesLoginPasswordAfterChange()
{
    addOperator("0002", "甲", makePasswordVerifier("old"), {});
    currentSession().operatorNumber = "0002";
    currentSession().loginPassword = "Old";
    main_->ui->openChangePasswordAction->trigger();
    auto *w = qobject_cast<ChangePasswordWindow *>(main_->mdiArea->activeSubWindow()->widget());
    w->ui->oldPasswordEdit->setText("old");
    w->ui->newPasswordEdit->setText("new");
    w->ui->confirmEdit->setText("new");
    w->ui->confirmButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("修改成功！"));
    // Changing the stored password leaves the session's login password as it was.
    QCOMPARE(currentSession().loginPassword, QStringLiteral("Old"));

    LockScreen lock;
    lock.show();
    lock.ui->passwordEdit->setText("new");
    lock.ui->leaveButton->click();
    // The lock screen still refuses the new password and accepts only the login one.
    QCOMPARE(prompts_->last().text, QStringLiteral("对不起，密码错误！"));
    QVERIFY(!lock.isLocked());
    lock.ui->passwordEdit->setText("Old");
    lock.ui->leaveButton->click();
    QVERIFY(lock.isLocked());
}

void TestOperators::changeForDeletedOperator()
{
    // The logged-in operator deleted its own row: nothing is stored, so no success.
    currentSession().operatorNumber = "0007";
    main_->ui->openChangePasswordAction->trigger();
    auto *w = qobject_cast<ChangePasswordWindow *>(main_->mdiArea->activeSubWindow()->widget());
    w->ui->newPasswordEdit->setText("new");
    w->ui->confirmEdit->setText("new");
    w->ui->confirmButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"修改失败！该操作员已不存在！", "错误！", Icon::Error, Buttons::Ok}));
    // No row was added for 0007: only 0001 remains.
    QCOMPARE(operatorCount(), 1);
}

void TestOperators::failingDeleteAndPasswordChangeShowTheErrorBox_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::newRow("delete") << true;
    QTest::newRow("password change") << false;
}

void TestOperators::failingDeleteAndPasswordChangeShowTheErrorBox()
{
    QFETCH(bool, deleting);
    addOperator("0002", "甲", "", {4});
    // The two triggers make both deleting and updating 操作员 fail in the database.
    runSql("create trigger refuse_delete before delete on 操作员 begin select raise(abort, '拒绝'); end");
    runSql("create trigger refuse_update before update on 操作员 begin select raise(abort, '拒绝'); end");
    if (deleting) {
        OperatorsWindow *w = openList();
        selectNumber(w, "0002");
        w->ui->deleteButton->click();
        // Two prompts: the delete confirmation, then the error box.
        QCOMPARE(prompts_->asked().size(), 2);
    } else {
        currentSession().operatorNumber = "0002";
        main_->ui->openChangePasswordAction->trigger();
        auto *w = qobject_cast<ChangePasswordWindow *>(main_->mdiArea->activeSubWindow()->widget());
        w->ui->newPasswordEdit->setText("new");
        w->ui->confirmEdit->setText("new");
        w->ui->confirmButton->click();
        // The password change asks nothing first, so the error box is the only prompt.
        QCOMPARE(prompts_->asked().size(), 1);
    }
    // The error box, not a plain one, and no success after it.
    QCOMPARE(prompts_->last(), (MessageRequest{ui::errorReportText(dberror::sentence(dberror::Kind::Constraint)),
                                               ui::applicationTitle(), Icon::Error, Buttons::Ok}));
    // The row survives either way, with its empty password unchanged.
    const OperatorRow row = readOperator("0002");
    QVERIFY(row.found);
    QCOMPARE(row.password, QString());
}

HOTEL_TEST_MAIN(TestOperators)
#include "tst_operators.moc"
