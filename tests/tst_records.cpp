// Member query, points log with its reversal, consumption records, and the
// balances that the saves store rounded.

#include "db/EngineError.h"
#include "db/Statement.h"
#include "DeskFixture.h"
#include "HotelTestMain.h"

#include "data/DataModule.h"
#include "MainWindow.h"
#include "members/MemberQueryWindow.h"
#include "admin/MaintenanceWindow.h"
#include "points/ConsumptionWindow.h"
#include "points/Ledger.h"
#include "points/RedemptionWindow.h"
#include "points/PointsHistoryWindow.h"
#include "points/ConsumptionRecordsWindow.h"
#include "receipt/PrintReceipt.h"
#include "settings/Settings.h"
#include "text/DelphiText.h"
#include "text/Gbk.h"
#include "ui/FileDialogs.h"
#include "ui_RedemptionWindow.h"
#include "ui_MemberQueryWindow.h"
#include "ui_MainWindow.h"
#include "ui_PointsHistoryWindow.h"
#include "ui_ConsumptionRecordsWindow.h"
#include "ui_ConsumptionWindow.h"
#include "ui_MaintenanceWindow.h"

#include <QComboBox>
#include <QFile>
#include <QTest>

using ui::Answer;
using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

namespace {

const QString kAppTitle = QStringLiteral("Zentavo酒店会员消费积分管理系统");
const QDateTime kMoment(QDate(2024, 3, 31), QTime(18, 30, 5));

// Question asked before any reversal; with OkCancel buttons, answering Cancel stops the reversal
// with nothing changed, as the "question cancelled" case expects.
const MessageRequest kAskReverse{"确实删除该历史记录？该操作不可恢复！请谨慎操作！", "提示", Icon::Question,
                                 Buttons::OkCancel};
// Shown only after a reversal has gone through; tests expect it to follow kAskReverse directly.
const MessageRequest kReversed{"删除成功！如果是错误录入，请重新录入！", "提示", Icon::Information, Buttons::Ok};
// Shown in place of the question when the operator may not reverse records; nothing is asked or
// changed after it.
const MessageRequest kNoRight{"对不起，您没有删除消费记录的权限，请与管理员联系！", "提示", Icon::Error, Buttons::Ok};

// Runs one statement on the data module's connection, the same one the windows use, so tests can
// set up or alter tables behind an open window.
void exec(const QString &sql)
{
    Statement(dataModule->connection, sql).exec();
}

// Reads a card's 积分 as a double; tests compare it with exact equality, so the stored balance must
// be exactly the rounded number, not merely close to it.
double balance(const QString &card)
{
    Statement s(dataModule->connection, "select 积分 from 会员卡信息 where 会员卡号 = :c", {{"c", card}});
    s.step();
    return s.column("积分").asFloat();
}

// One column of a table, in 编号 order, as text.
QStringList column(const QString &table, const QString &field, const QString &where = QString())
{
    // %1, %2 and %3 take table, field and condition in that order; the field may be an expression
    // such as 编号 || 会员卡号 || 消费项目. Ordering by rowid after 编号 keeps item rows that share one serial
    // in insertion order, e.g. addLedger's items come out 啤酒, 米饭, 客房.
    Statement s(dataModule->connection,
                QStringLiteral("select %2 as v from %1 %3 order by 编号, rowid").arg(table, field, where));
    QStringList out;
    while (s.step())
        out << s.column("v").asString();
    return out;
}

// The serials a query holds, in its order.
QStringList serials(const ListModel &q)
{
    QStringList out;
    // An inactive query, as after a refused search, yields an empty list instead of reading
    // columns.
    if (!q.isActive())
        return out;
    // The column is found by name, so the list's column order does not matter.
    const int c = q.columnIndex("编号");
    for (int r = 0; r < q.rowCount(); ++r)
        out << q.text(r, c);
    return out;
}

// Types a value in a list's value box and presses Enter.
void enterValue(QLineEdit *box, const QString &text)
{
    // Enter goes to the box itself so the window's key handling decides whether a query runs; the
    // items window is expected to ignore it.
    box->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

template <class T>
T *activeForm(MainWindow *main)
{
    // Casts the widget of the active MDI sub-window; callers trigger the opening action first so
    // the new window is the active one, and a window of another type gives null.
    return qobject_cast<T *>(main->mdiArea->activeSubWindow()->widget());
}

} // namespace

// Tests on the two record windows, the member query and stored balances; the fixture supplies
// main_, prompts_ and folder_ and helpers such as openChild, lookUp, captions and
// nextSerialNumber.
class TestRecords : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void queryByFieldAndDate_data();
    void queryByFieldAndDate();
    void recordWindowsOpenListed();
    void recordWindowsExport();

    void reversal_data();
    void reversal();
    void reversalRefusedOrNothing_data();
    void reversalRefusedOrNothing();
    void reversalFailingMidwayKeepsAll();
    void reversalOfLargestSerialFreesIt();
    void reversalOfDeletedMember();
    void reversalKeepsSortAndOtherWindow();
    void purgedRowsKeepTheirItems_data();
    void purgedRowsKeepTheirItems();
    void itemCellEditorOfUnreadableValues_data();
    void itemCellEditorOfUnreadableValues();

    void storedBalances_data();
    void storedBalances();
    void redeemingShownPointsLeavesZero();

    void queryShowsVerballyLostCard();
    void queryDetailsForTwoMembers();
    void queryDoubleClickOnReplacedCard();
    void querySearchKeepsCardNo();

private:
    void addLedger();
    void selectSerial(PointsHistoryWindow *w, const QString &serial);
    PointsHistoryWindow *openLog();
    MemberQueryWindow *openQuery();
};

void TestRecords::init()
{
    // Logs in operator 0001 with the clock fixed at kMoment, so default dates and saved times are
    // predictable.
    setUpDesk({.operatorNumber = "0001", .now = kMoment});
    // Every action is enabled so menu rights cannot keep a window under test from opening.
    for (QAction *a : main_->findChildren<QAction *>())
        a->setEnabled(true);
    // M1 (100 points, referred by R1), R1 (50) and M2 (20, 口头挂失标志 1) are the balances every
    // reversal expectation is counted from.
    exec("insert into 会员卡信息 (会员卡号, 会员姓名, 性别, 职业, 身份证号, 会员生日, 地址, 固定电话, 手机, 起用日期, 积分, "
         "引荐人卡号, 口头挂失标志) values "
         "('M1', '张三', '男', '厨师', '330102', '1980-3-7', '西湖', '0571', '139', '2020-1-2', 100, 'R1', 0), "
         "('R1', '李四', '女', '', '', '', '', '', '', '', 50, '', 0), "
         "('M2', '王五', '男', '', '', '', '', '', '', '', 20, '', 1)");
}

void TestRecords::cleanup()
{
    tearDownDesk();
}

// A consumption of M1 (referred by R1) with two items, a redemption of M2 and
// a consumption of R1, on three days.
void TestRecords::addLedger()
{
    // Points are +12.5, -30 and +8, so the log footer totals -9.5. Row 2 names R1 as referrer
    // although it is a redemption. 消费项目 holds each item name after a space.
    exec("insert into 流水记录 (编号, 会员卡号, 会员姓名, 引荐人卡号, 引荐人姓名, 消费类型, 消费项目, 兑换礼品, 返现金, 增减积分, "
         "增减原因, 日期, 时间, 经手人) values "
         "('0000000001', 'M1', '张三', 'R1', '李四', '餐饮', ' 啤酒 米饭', null, null, 12.5, '消费', '2024-03-01', '12:00:00', '0001'), "
         "('0000000002', 'M2', '王五', 'R1', '李四', null, null, '茶杯', 0, -30, '兑换', '2024-03-15', '13:00:00', '0001'), "
         "('0000000003', 'R1', '李四', '', '', '客房', ' 客房', null, null, 8, '消费', '2024-03-31', '14:00:00', '0001')");
    // Serial 1 has two items, 10 + 2.5 = 12.5, matching its ledger points; serial 3 has one. All
    // items total 20.5.
    exec("insert into 消费记录 (编号, 会员卡号, 会员姓名, 消费项目, 消费金额, 日期) values "
         "('0000000001', 'M1', '张三', '啤酒', 10, '2024-03-01'), ('0000000001', 'M1', '张三', '米饭', 2.5, '2024-03-01'), "
         "('0000000003', 'R1', '李四', '客房', 8, '2024-03-31')");
}

PointsHistoryWindow *TestRecords::openLog()
{
    // Opens the points history window through its menu action.
    return openChild<PointsHistoryWindow>(main_->ui->openPointsHistoryAction, false);
}

MemberQueryWindow *TestRecords::openQuery()
{
    return openChild<MemberQueryWindow>(main_->ui->openMemberQueryAction);
}

void TestRecords::selectSerial(PointsHistoryWindow *w, const QString &serial)
{
    // Finds the row in the data module's list, then maps it through gridRow because a sorted grid
    // shows rows in another order; the check confirms that moving the grid's current index moves
    // the shared list.
    const int row = serials(dataModule->ledgerList).indexOf(serial);
    QVERIFY(row >= 0);
    DataGrid *grid = w->ui->ledgerGrid;
    grid->setCurrentIndex(grid->model()->index(grid->tableModel()->gridRow(row), 0));
    QCOMPARE(dataModule->ledgerList.currentRow(), row);
}

// Both lists, through their windows' boxes: the four states of the two check
// boxes, and a field that is not on the window's list.
void TestRecords::queryByFieldAndDate_data()
{
    QTest::addColumn<bool>("ledger");
    QTest::addColumn<bool>("allDates");
    QTest::addColumn<bool>("allOther");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("listed"); // serials; empty with refused
    QTest::addColumn<bool>("refused");

    // Each case runs once against the ledger window and once against the items window, which share
    // the same query rules.
    for (const bool ledger : {true, false}) {
        const char *t = ledger ? "ledger" : "items";
        // Both boxes ticked: every row, all six.
        QTest::addRow("%s: no condition", t) << ledger << true << true << "会员卡号" << QStringList{"1", "2", "3", "4", "5", "6"} << false;
        // Only the value condition, with an empty value: rows 3 and 6 have an empty card, while
        // row 4's Null card does not match.
        QTest::addRow("%s: empty card only", t) << ledger << true << false << "会员卡号" << QStringList{"3", "6"} << false;
        // Dates only, ends inclusive: 03-01 through 03-31 gives rows 2 to 5; 02-29 and 04-01 fall
        // outside.
        QTest::addRow("%s: March, both ends", t) << ledger << false << true << "会员卡号" << QStringList{"2", "3", "4", "5"} << false;
        // Empty card and March together: only row 3 (03-15).
        QTest::addRow("%s: both conditions", t) << ledger << false << false << "会员卡号" << QStringList{"3"} << false;
        // Empty name in March: no row, since every row has a name.
        QTest::addRow("%s: by name in March", t) << ledger << false << false << "会员姓名" << QStringList{} << false;
        // A field the combo does not offer is added by the test; the window must refuse with one
        // prompt naming the field and leave the query inactive.
        QTest::addRow("%s: field off the list", t) << ledger << true << false << (ledger ? "经手人" : "引荐人卡号") << QStringList{} << true;
    }
}

void TestRecords::queryByFieldAndDate()
{
    QFETCH(bool, ledger);
    QFETCH(bool, allDates);
    QFETCH(bool, allOther);
    QFETCH(QString, field);
    QFETCH(QStringList, listed);
    QFETCH(bool, refused);

    // Days around March 2024; an empty card, a Null card and a name that is
    // never empty.
    const char *rows = "('1', 'A', '甲', '2024-02-29'), ('2', 'A', '甲', '2024-03-01'), ('3', '', '乙', '2024-03-15'), "
                       "('4', null, '丙', '2024-03-20'), ('5', 'A', '甲', '2024-03-31'), ('6', '', '乙', '2024-04-01')";
    // The same six rows go into both tables so one set of expectations covers both windows.
    for (const char *table : {"流水记录", "消费记录"})
        exec(QStringLiteral("insert into %1 (编号, 会员卡号, 会员姓名, 日期) values %2").arg(table, rows));

    QCheckBox *dates, *other;
    QComboBox *fields;
    QLineEdit *value;
    QDateEdit *from, *to;
    QPushButton *run;
    ListModel *query;
    if (ledger) {
        PointsHistoryWindow *w = openLog();
        dates = w->ui->allDatesCheckBox, other = w->ui->allOtherCheckBox, fields = w->ui->fieldCombo, value = w->ui->valueEdit;
        from = w->ui->fromDateEdit, to = w->ui->toDateEdit, run = w->ui->queryButton, query = &dataModule->ledgerList;
    } else {
        main_->ui->openConsumptionRecordsAction->trigger();
        auto *w = activeForm<ConsumptionRecordsWindow>(main_);
        dates = w->ui->allDatesCheckBox, other = w->ui->allOtherCheckBox, fields = w->ui->fieldCombo, value = w->ui->valueEdit;
        from = w->ui->fromDateEdit, to = w->ui->toDateEdit, run = w->ui->queryButton, query = &dataModule->recordsList;
    }
    // The window lists everything when it opens.
    QCOMPARE(serials(*query).size(), 6);

    dates->setChecked(allDates);
    other->setChecked(allOther);
    // The field is added only when the combo lacks it, so the list's own fields keep their place.
    if (fields->findText(field) < 0)
        fields->addItem(field);
    fields->setCurrentIndex(fields->findText(field));
    // An empty value box makes the condition compare with the empty string.
    value->clear();
    // The March range is set in every case; it takes effect only when allDates is unticked.
    from->setDate(QDate(2024, 3, 1));
    to->setDate(QDate(2024, 3, 31));
    run->click();

    QCOMPARE(serials(*query), listed);
    if (refused) {
        QCOMPARE(prompts_->asked().size(), 1);
        QCOMPARE(prompts_->last().title, kAppTitle);
        QVERIFY(prompts_->last().text.contains(field));
        QVERIFY(!query->isActive());
    } else {
        QVERIFY(prompts_->asked().isEmpty());
    }
}

void TestRecords::recordWindowsOpenListed()
{
    addLedger();
    PointsHistoryWindow *log = openLog();
    QCOMPARE(log->windowTitle(), QStringLiteral("会员积分增减历史记录"));
    // The log opens at the MDI area's top-left corner; the member query opens at (250, 0).
    QCOMPARE(main_->mdiArea->activeSubWindow()->pos(), QPoint(0, 0));
    // The log offers five query fields with 会员卡号 first; the items window offers three.
    QCOMPARE(log->ui->fieldCombo->count(), 5);
    QCOMPARE(log->ui->fieldCombo->currentText(), QStringLiteral("会员卡号"));
    QVERIFY(log->ui->allDatesCheckBox->isChecked() && log->ui->allOtherCheckBox->isChecked());
    QCOMPARE(log->ui->fromDateEdit->date(), kMoment.date());
    DataGrid *grid = log->ui->ledgerGrid;
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(grid->footerText(0), QStringLiteral("合计次数"));
    // Footer column 1 counts rows and column 8 sums 增减积分: 12.5 - 30 + 8 = -9.5.
    QCOMPARE(grid->footerText(1), QStringLiteral("3"));
    QCOMPARE(grid->footerText(7), QStringLiteral("合计积分"));
    QCOMPARE(grid->footerText(8), QStringLiteral("-9.5"));
    // Column 10 shows 时间 as stored.
    QCOMPARE(grid->tableModel()->text(0, 10), QStringLiteral("12:00:00"));
    QCOMPARE(grid->columnWidth(0), 100);
    QCOMPARE(grid->columnWidth(11), 70);

    // Enter in the value box runs the query.
    log->ui->allOtherCheckBox->setChecked(false);
    // Card R1 matches only serial 3; rows 1 and 2 name R1 only as referrer, in another field.
    enterValue(log->ui->valueEdit, "R1");
    QCOMPARE(serials(dataModule->ledgerList), QStringList{"0000000003"});

    main_->ui->openConsumptionRecordsAction->trigger();
    auto *items = activeForm<ConsumptionRecordsWindow>(main_);
    QCOMPARE(items->windowTitle(), QStringLiteral("查询会员消费记录"));
    QCOMPARE(items->ui->fieldCombo->count(), 3);
    DataGrid *itemGrid = items->ui->recordsGrid;
    QCOMPARE(itemGrid->footerText(1), QStringLiteral("3"));
    QCOMPARE(itemGrid->footerText(5), QStringLiteral("合计消费"));
    // 10 + 2.5 + 8 = 20.5.
    QCOMPARE(itemGrid->footerText(6), QStringLiteral("20.5"));
    QCOMPARE(itemGrid->columnWidth(5), 150);
    // Enter in its value box does nothing.
    items->ui->allOtherCheckBox->setChecked(false);
    // The row count stays 3 and no prompt appears, so Enter did not run the query.
    enterValue(items->ui->valueEdit, "R1");
    QCOMPARE(itemGrid->model()->rowCount(), 3);
    QVERIFY(prompts_->asked().isEmpty());
}

// The two lists export all their rows, each under its own words.
void TestRecords::recordWindowsExport()
{
    addLedger();
    const QString file = folder_->file("list");
    ui::setFileDialogHandler([&](const ui::FileDialogRequest &r) {
        // The dialog is accepted with the same path each time; a filter index of 5 is answered as
        // 2, any other index is kept.
        return ui::FileDialogResult{true, file, r.filterIndex == 5 ? 2 : r.filterIndex};
    });
    PointsHistoryWindow *log = openLog();
    log->ui->exportButton->click();
    main_->ui->openConsumptionRecordsAction->trigger();
    activeForm<ConsumptionRecordsWindow>(main_)->ui->exportButton->click();
    ui::setFileDialogHandler({});

    // The two success prompts differ only in title, "提示" from the log and "提示！" from the items
    // window.
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{{"导出数据成功！", "提示", Icon::Information, Buttons::Ok},
                                                       {"导出数据成功！", "提示！", Icon::Information, Buttons::Ok}}));
    // Both exports write the same path with ".csv" appended, so the file holds what the items
    // window, exporting second, wrote.
    QFile csv(file + ".csv");
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 4); // titles and the three item rows, written last
    // Titles are written in GBK, so the check encodes the expected word the same way.
    QVERIFY(lines[0].contains(gbk::toGbk(QStringLiteral("消费金额"))));
}

void TestRecords::reversal_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<double>("m1");
    QTest::addColumn<double>("r1");
    QTest::addColumn<double>("m2");
    QTest::addColumn<QStringList>("itemsLeft"); // 消费项目 of 消费记录
    QTest::addColumn<QString>("current");       // the list's current row afterwards

    // The referrer was paid the same 12.5 and gives it back.
    QTest::newRow("consumption with referrer") << "0000000001" << 87.5 << 37.5 << 20.0 << QStringList{"客房"} << "0000000002";
    // A redemption row changes its member only, whatever referrer it names.
    QTest::newRow("redemption") << "0000000002" << 100.0 << 50.0 << 50.0 << QStringList{"啤酒", "米饭", "客房"}
                                << "0000000003";
    // R1 50 - 8 = 42 and item 客房 goes. The last row was removed, so current falls back to serial
    // 2.
    QTest::newRow("consumption without referrer") << "0000000003" << 100.0 << 42.0 << 20.0 << QStringList{"啤酒", "米饭"}
                                                  << "0000000002";
}

void TestRecords::reversal()
{
    QFETCH(QString, serial);
    QFETCH(double, m1);
    QFETCH(double, r1);
    QFETCH(double, m2);
    QFETCH(QStringList, itemsLeft);
    QFETCH(QString, current);
    addLedger();
    PointsHistoryWindow *w = openLog();
    selectSerial(w, serial);

    w->ui->deleteButton->click();
    // Exactly two prompts, the question and then the success message.
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kAskReverse, kReversed}));
    QCOMPARE(balance("M1"), m1);
    QCOMPARE(balance("R1"), r1);
    QCOMPARE(balance("M2"), m2);
    QCOMPARE(column("消费记录", "消费项目"), itemsLeft);
    QVERIFY(!column("流水记录", "编号").contains(serial));
    // The row leaves the list; the footer follows.
    QVERIFY(!serials(dataModule->ledgerList).contains(serial));
    // The count footer drops from 3 to 2.
    QCOMPARE(w->ui->ledgerGrid->footerText(1), QStringLiteral("2"));
    // As after a data set's delete, the next row is current, in the grid too.
    QCOMPARE(dataModule->ledgerList.field("编号").asString(), current);
    // The grid's current row follows the list's current row.
    QCOMPARE(w->ui->ledgerGrid->currentIndex().row(), serials(dataModule->ledgerList).indexOf(current));
}

void TestRecords::reversalRefusedOrNothing_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QList<MessageRequest>>("asked");

    QTest::newRow("flag 15 cleared after login") << "no right" << QList<MessageRequest>{kNoRight};
    QTest::newRow("operator deleted after login") << "no operator" << QList<MessageRequest>{kNoRight};
    QTest::newRow("question cancelled") << "cancel" << QList<MessageRequest>{kAskReverse};
    QTest::newRow("empty list") << "empty" << QList<MessageRequest>{};
    QTest::newRow("row already gone") << "gone"
                                      << QList<MessageRequest>{kAskReverse,
                                                               {"找不到要删除的记录，它可能已经被删除。", kAppTitle,
                                                                Icon::None, Buttons::Ok}};
}

void TestRecords::reversalRefusedOrNothing()
{
    QFETCH(QString, situation);
    QFETCH(QList<MessageRequest>, asked);
    addLedger();
    PointsHistoryWindow *w = openLog();
    selectSerial(w, "0000000001");
    // The right is cleared in column "15" after login, so it must be read when the button is
    // clicked.
    if (situation == "no right")
        exec("update 操作员 set \"15\" = 0 where 操作员 = '0001'");
    // With no operator rows at all, the click is refused the same way.
    if (situation == "no operator")
        exec("delete from 操作员");
    if (situation == "cancel")
        prompts_->answer(Answer::Cancel);
    // Querying for a card that does not exist empties the list, so the click asks nothing.
    if (situation == "empty") {
        w->ui->allOtherCheckBox->setChecked(false);
        w->ui->valueEdit->setText("nobody");
        w->ui->queryButton->click();
    }
    // The row leaves the table but stays in the open list; the reversal must then report it
    // missing after the question.
    if (situation == "gone")
        exec("delete from 流水记录 where 编号 = '0000000001'");

    w->ui->deleteButton->click();
    QCOMPARE(prompts_->asked(), asked);
    // In every case balances and items are untouched.
    QCOMPARE(balance("M1"), 100.0);
    QCOMPARE(balance("R1"), 50.0);
    QCOMPARE(column("消费记录", "消费项目").size(), 3);
}

// A statement that fails after the balances were changed takes them back
// with it: the next try does not take the points twice.
void TestRecords::reversalFailingMidwayKeepsAll()
{
    addLedger();
    // The trigger aborts any delete from 流水记录 after the balances have already been changed in the
    // same reversal. The prompt shows the dberror sentence for a constraint failure, not the
    // trigger's message.
    exec("create trigger refuse before delete on 流水记录 begin select raise(abort, '磁盘已满'); end");
    PointsHistoryWindow *w = openLog();
    selectSerial(w, "0000000001");
    w->ui->deleteButton->click();
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kAskReverse, {dberror::sentence(dberror::Kind::Constraint), kAppTitle, Icon::None, Buttons::Ok}}));
    QCOMPARE(balance("M1"), 100.0);
    QCOMPARE(balance("R1"), 50.0);
    QCOMPARE(column("消费记录", "消费项目").size(), 3);
    QCOMPARE(column("流水记录", "编号").size(), 3);
    QCOMPARE(serials(dataModule->ledgerList).size(), 3);
    // No transaction is left open, so the retry below starts clean.
    QVERIFY(!dataModule->connection.inTransaction());

    exec("drop trigger refuse");
    prompts_->clear();
    // The retry subtracts 12.5 once: 87.5 and 37.5, not 75 and 25.
    w->ui->deleteButton->click();
    QCOMPARE(prompts_->last(), kReversed);
    QCOMPARE(balance("M1"), 87.5);
    QCOMPARE(balance("R1"), 37.5);
}

void TestRecords::reversalOfLargestSerialFreesIt()
{
    addLedger();
    PointsHistoryWindow *w = openLog();
    selectSerial(w, "0000000003");
    w->ui->deleteButton->click();
    QCOMPARE(prompts_->last(), kReversed);
    // With serial 3 gone, the next serial is 0000000003 again.
    QCOMPARE(nextSerialNumber(), QStringLiteral("0000000003"));
}

// The member is gone: no balance changes, the row and its items go all the same.
void TestRecords::reversalOfDeletedMember()
{
    addLedger();
    // M1 no longer exists; R1 is still charged back its 12.5.
    exec("delete from 会员卡信息 where 会员卡号 = 'M1'");
    PointsHistoryWindow *w = openLog();
    selectSerial(w, "0000000001");
    w->ui->deleteButton->click();
    QCOMPARE(prompts_->last(), kReversed);
    QCOMPARE(column("消费记录", "消费项目"), QStringList{"客房"});
    QCOMPARE(column("流水记录", "编号"), (QStringList{"0000000002", "0000000003"}));
    QCOMPARE(balance("R1"), 37.5);
}

// Two windows on the one query: a reversal in the sorted detail window takes
// the row out of both, and the other rows keep their order and the current
// row moves on to the next one.
void TestRecords::reversalKeepsSortAndOtherWindow()
{
    addLedger();
    // Two more M1 rows with 1 and 2 points give the card three rows to sort.
    exec("insert into 流水记录 (编号, 会员卡号, 增减积分, 日期) values ('0000000004', 'M1', 1, '2024-03-02'), "
         "('0000000005', 'M1', 2, '2024-03-03')");
    PointsHistoryWindow *history = openLog();
    MemberQueryWindow *query = openQuery();
    lookUp(query, "M1");
    // The query window opens a separate detail window, but it shows the same
    // dataModule->ledgerList as the history window.
    query->ui->ledgerButton->click();
    auto *detail = activeForm<PointsHistoryWindow>(main_);
    QCOMPARE(detail->windowTitle(), QStringLiteral("会员积分增减详细记录"));
    QVERIFY(detail != history);
    // The detail window runs no query of its own; both show the card's rows.
    QCOMPARE(serials(dataModule->ledgerList), (QStringList{"0000000001", "0000000004", "0000000005"}));
    QCOMPARE(history->ui->ledgerGrid->model()->rowCount(), 3);

    DataGrid *grid = detail->ui->ledgerGrid;
    // The same call twice on column 8 flips the order from ascending to descending.
    grid->tableModel()->sortBy(8, false); // 增减积分 ascending: 1, 2, 12.5
    grid->tableModel()->sortBy(8, false); // descending: 12.5, 2, 1
    // Row 1 of the descending grid holds 2 points, serial 5.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QCOMPARE(dataModule->ledgerList.field("编号").asString(), QStringLiteral("0000000005"));
    // The unsorted history grid shows serials 1, 4, 5, so serial 5 is its row 2.
    QCOMPARE(history->ui->ledgerGrid->currentIndex().row(), 2);

    detail->ui->deleteButton->click();
    QCOMPARE(prompts_->last(), kReversed);
    // 100 - 2 = 98.
    QCOMPARE(balance("M1"), 98.0);
    QCOMPARE(grid->model()->rowCount(), 2);
    // The remaining rows keep the descending order, 12.5 above 1.
    QCOMPARE(grid->tableModel()->text(0, 8), QStringLiteral("12.5"));
    QCOMPARE(grid->tableModel()->text(1, 8), QStringLiteral("1"));
    // Serial 4 was after serial 5 in the sorted grid and is now at row 1, the deleted row's place.
    QCOMPARE(dataModule->ledgerList.field("编号").asString(), QStringLiteral("0000000004"));
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(history->ui->ledgerGrid->model()->rowCount(), 2);
    // 12.5 + 1 = 13.5.
    QCOMPARE(history->ui->ledgerGrid->footerText(8), QStringLiteral("13.5"));
}

// Every change of a balance is stored rounded to two decimals, so a balance
// brought to the points shown is 0 and shows as "0".
// A purge takes a ledger row and keeps its item rows with their serial: that
// serial is never given again, and a reversal takes only its own row's items.
void TestRecords::purgedRowsKeepTheirItems_data()
{
    QTest::addColumn<bool>("throughPurge");
    QTest::addColumn<QString>("serial"); // of R1's consumption

    // A purge up to 2024-03-02 removes M2's 03-01 ledger row but keeps its item under serial 1, so
    // R1's consumption gets 0000000002.
    QTest::newRow("purge, then a consumption") << true << "0000000002";
    // A file in which an earlier version gave the purged serial again.
    QTest::newRow("serial already given twice") << false << "0000000001";
}

void TestRecords::purgedRowsKeepTheirItems()
{
    QFETCH(bool, throughPurge);
    QFETCH(QString, serial);
    exec("insert into 消费类别 values ('餐饮', 1)");
    exec("insert into 流水记录 (编号, 会员卡号, 会员姓名, 消费类型, 消费项目, 增减积分, 增减原因, 日期, 时间, 经手人) values "
         "('0000000001', 'M2', '王五', '餐饮', ' 啤酒', 10, '消费', '2024-03-01', '12:00:00', '0001')");
    exec("insert into 消费记录 (编号, 会员卡号, 会员姓名, 消费类型, 消费项目, 消费金额, 增减原因, 日期, 时间, 经手人) values "
         "('0000000001', 'M2', '王五', '餐饮', '啤酒', 10, '消费', '2024-03-01', '12:00:00', '0001')");
    if (throughPurge) {
        main_->ui->openMaintenanceAction->trigger();
        auto *purge = activeForm<MaintenanceWindow>(main_);
        // The only ledger row is dated 03-01, before the purge day, so the ledger ends empty, as
        // checked below.
        purge->ui->dayDateEdit->setDate(QDate(2024, 3, 2));
        purge->ui->purgeButton->click();
        QCOMPARE(prompts_->last().text, QStringLiteral("删除成功！"));
        QCOMPARE(column("流水记录", "编号"), QStringList{});

        main_->ui->openConsumptionAction->trigger();
        auto *c = activeForm<ConsumptionWindow>(main_);
        lookUp(c, "R1");
        // One item, 茶 at 7; after the save R1 has 50 + 7 = 57.
        c->setCell(1, 1, "茶");
        c->setCell(1, 2, "7");
        c->sumItems();
        c->ui->reasonCombo->setEditText("消费");
        c->ui->saveButton->click();
        QCOMPARE(prompts_->last().text, QStringLiteral("增加积分成功！"));
    } else {
        // An earlier version purged M2's row and gave its serial again.
        exec("delete from 流水记录");
        // Builds the same end state by hand, reusing serial 1 for R1's row dated and timed at
        // kMoment.
        const QString day = kMoment.date().toString(Qt::ISODate);
        exec("insert into 流水记录 (编号, 会员卡号, 会员姓名, 消费类型, 消费项目, 增减积分, 增减原因, 日期, 时间, 经手人) values "
             "('0000000001', 'R1', '李四', '餐饮', ' 茶', 7, '消费', '" + day + "', '18:30:05', '0001')");
        exec("insert into 消费记录 (编号, 会员卡号, 会员姓名, 消费类型, 消费项目, 消费金额, 增减原因, 日期, 时间, 经手人) values "
             "('0000000001', 'R1', '李四', '餐饮', '茶', 7, '消费', '" + day + "', '18:30:05', '0001')");
        exec("update 会员卡信息 set 积分 = 57 where 会员卡号 = 'R1'");
    }
    // R1's ledger row carries the expected serial, and both items are present, M2's 啤酒 under
    // serial 1.
    QCOMPARE(column("流水记录", "编号", "where 会员卡号 = 'R1'"), QStringList{serial});
    QCOMPARE(column("消费记录", "编号 || 会员卡号 || 消费项目"), QStringList({"0000000001M2啤酒", serial + "R1茶"}));
    QCOMPARE(balance("R1"), 57.0);

    PointsHistoryWindow *log = openLog();
    selectSerial(log, serial);
    prompts_->clear();
    log->ui->deleteButton->click();
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kAskReverse, kReversed}));
    // 57 - 7 = 50.
    QCOMPARE(balance("R1"), 50.0);
    QCOMPARE(column("流水记录", "编号"), QStringList{});
    // Even where R1's 茶 shares serial 1 with M2's 啤酒, only 茶 goes.
    QCOMPARE(column("消费记录", "编号 || 会员卡号 || 消费项目"), QStringList{"0000000001M2啤酒"});
    // In both cases M2's item still holds serial 1, so the next serial is 0000000002.
    QCOMPARE(nextSerialNumber(), QStringLiteral("0000000002"));

    main_->ui->openConsumptionRecordsAction->trigger();
    DataGrid *items = activeForm<ConsumptionRecordsWindow>(main_)->ui->recordsGrid;
    // The items window then counts only M2's item, 10.
    QCOMPARE(items->footerText(1), QStringLiteral("1"));
    QCOMPARE(items->footerText(6), QStringLiteral("10"));
}

// An item or price cell whose drop-down values cannot be read reports the
// error and opens no editor.
void TestRecords::itemCellEditorOfUnreadableValues_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("item") << 1;
    QTest::newRow("price") << 2;
}

void TestRecords::itemCellEditorOfUnreadableValues()
{
    QFETCH(int, column);
    main_->ui->openConsumptionAction->trigger();
    auto *c = activeForm<ConsumptionWindow>(main_);
    QTableWidget *grid = c->ui->itemsTable;
    // With 消费记录 gone the drop-down values cannot be read; prompts are cleared afterwards so only
    // the editor's prompt is counted.
    exec("drop table 消费记录");
    prompts_->clear();
    grid->edit(grid->model()->index(0, column));
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(prompts_->last().title, kAppTitle);
    QCOMPARE(prompts_->last().icon, Icon::Error);
    QVERIFY(grid->findChildren<QComboBox *>().isEmpty());
}

void TestRecords::storedBalances_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<QList<double>>("changes");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");

    // 100 + 33.33 - 33.33 - 100 must store exactly 0.
    QTest::newRow("100 +33.33 -33.33 -100") << 100.0 << QList<double>{33.33, -33.33, -100} << 0.0 << "0";
    QTest::newRow("33.33 three times") << 0.0 << QList<double>{33.33, 33.33, 33.33} << 99.99 << "99.99";
    QTest::newRow("0.1 + 0.2") << 0.1 << QList<double>{0.2} << 0.3 << "0.3";
    // 10 - 2.555 = 7.445, stored as 7.45.
    QTest::newRow("typed decimals round half up") << 10.0 << QList<double>{-2.555} << 7.45 << "7.45";
    // 20 - 30.01 = -10.01.
    QTest::newRow("reversal below zero") << 20.0 << QList<double>{-30.01} << -10.01 << "-10.01";
    // 0.3 - 0.8 = -0.5, shown with its leading zero.
    QTest::newRow("below zero, no whole point") << 0.3 << QList<double>{-0.8} << -0.5 << "-0.5";
    // A balance stored unrounded before: the float remainder goes.
    volatile double a = 100, b = 33.33;
    // The start is whatever double arithmetic leaves of 100 after adding and taking 33.33; the
    // second case is the one that lands just above 100. Taking 100 must still store exactly 0.
    QTest::newRow("unrounded balance to the points shown") << (a + b) - b << QList<double>{-100} << 0.0 << "0";
    QTest::newRow("unrounded balance just above") << (a - b) + b << QList<double>{-100} << 0.0 << "0";
}

void TestRecords::storedBalances()
{
    QFETCH(double, start);
    QFETCH(QList<double>, changes);
    QFETCH(double, stored);
    QFETCH(QString, shown);
    // The start is written with 17 significant digits so the stored double equals it exactly.
    exec(QStringLiteral("update 会员卡信息 set 积分 = %1 where 会员卡号 = 'M1'").arg(start, 0, 'g', 17));
    for (double change : changes)
        QCOMPARE(changePoints(dataModule->connection, "M1", change), 1);
    // Exact equality; on failure the balance is printed at 17 digits.
    QVERIFY2(balance("M1") == stored, qPrintable(QString::number(balance("M1"), 'g', 17)));
    QCOMPARE(dtext::floatToText(balance("M1")), shown);
    // An unknown card changes no row and reports 0.
    QCOMPARE(changePoints(dataModule->connection, "nobody", 1), 0);
}

// The receipt case: redeeming exactly the points shown after 100 + 33.33 and
// a redemption of 33.33 stores 0 and prints 0.
void TestRecords::redeemingShownPointsLeavesZero()
{
    // M1 starts at 133.33; the first pass redeems 33.33, leaving the 100 that the second pass
    // redeems.
    changePoints(dataModule->connection, "M1", 33.33);
    const QString device = folder_->file("receipt.prn");
    // Receipts are enabled and sent to a file, so the printed bytes can be read back.
    settings::writeBool(settings::kPrintReceipt, true);
    settings::writeString(settings::kPrinterPort, device);
    auto *w = openChild<RedemptionWindow>(main_->ui->openRedemptionAction);
    // The null entry makes the second pass copy the points shown in the window instead of typing a
    // number.
    for (const char *points : {static_cast<const char *>("33.33"), static_cast<const char *>(nullptr)}) {
        lookUp(w, "M1");
        w->ui->reasonCombo->setEditText("兑换");
        w->ui->redeemedPointsEdit->setText(points ? QString::fromLatin1(points) : w->ui->pointsEdit->text());
        w->ui->saveButton->click();
    }
    // One prompt per save.
    QCOMPARE(prompts_->asked().size(), 2);
    QVERIFY(balance("M1") == 0.0);
    QFile printed(device);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    const QByteArray bytes = printed.readAll();
    // The last receipt prints the new balance as 0, encoded in GBK, and no exponent form appears
    // anywhere.
    QVERIFY(bytes.contains(gbk::toGbk(QStringLiteral("现有积分： 0\r\n"))));
    QVERIFY(!bytes.contains("E-"));
}

void TestRecords::queryShowsVerballyLostCard()
{
    MemberQueryWindow *w = openQuery();
    QCOMPARE(w->windowTitle(), QStringLiteral("会员查询"));
    QCOMPARE(main_->mdiArea->activeSubWindow()->pos(), QPoint(250, 0));
    lookUp(w, "M2");
    QVERIFY(prompts_->asked().isEmpty());
    QCOMPARE(w->ui->nameEdit->text(), QStringLiteral("王五"));
    QCOMPARE(w->ui->pointsEdit->text(), QStringLiteral("20"));
    QVERIFY(w->ui->verbalLossCheckBox->isChecked());
    // shownCard holds the found card, and focus moves to the close button.
    QCOMPARE(w->shownCard, QStringLiteral("M2"));
    QCOMPARE(QApplication::focusWidget(), w->ui->closeButton);

    lookUp(w, "M1");
    QVERIFY(!w->ui->verbalLossCheckBox->isChecked());
    QCOMPARE(w->ui->occupationEdit->text(), QStringLiteral("厨师"));

    // Unknown card: the boxes and shownCard stay.
    lookUp(w, "X9");
    QCOMPARE(prompts_->last(), (MessageRequest{"此卡号不存在！", "提示", Icon::Error, Buttons::Ok}));
    QCOMPARE(w->shownCard, QStringLiteral("M1"));
    QCOMPARE(w->ui->nameEdit->text(), QStringLiteral("张三"));
}

void TestRecords::queryDetailsForTwoMembers()
{
    addLedger();
    MemberQueryWindow *w = openQuery();
    lookUp(w, "M1");
    w->ui->ledgerButton->click();
    QCOMPARE(serials(dataModule->ledgerList), QStringList{"0000000001"});
    // The detail window is opened once and reused for the next member, so the caption appears only
    // once.
    QCOMPARE(captions(main_).count("会员积分增减详细记录"), 1);

    QApplication::setActiveWindow(main_);
    lookUp(w, "R1");
    w->ui->ledgerButton->click();
    QCOMPARE(captions(main_).count("会员积分增减详细记录"), 1);
    auto *detail = activeForm<PointsHistoryWindow>(main_);
    QCOMPARE(serials(dataModule->ledgerList), QStringList{"0000000003"});
    QCOMPARE(detail->ui->ledgerGrid->model()->rowCount(), 1);

    // A member without ledger rows: an empty list, though both boxes are ticked.
    lookUp(w, "M2");
    // M2's rows are deleted after the lookup, so the detail query finds none while both boxes stay
    // ticked.
    exec("delete from 流水记录 where 会员卡号 = 'M2'");
    w->ui->ledgerButton->click();
    QCOMPARE(detail->ui->ledgerGrid->model()->rowCount(), 0);
    QVERIFY(detail->ui->allDatesCheckBox->isChecked() && detail->ui->allOtherCheckBox->isChecked());
}

void TestRecords::queryDoubleClickOnReplacedCard()
{
    // Card M1 is recorded as replaced by M9.
    exec("insert into 挂失记录 (旧卡号, 新卡号) values ('M1', 'M9')");
    MemberQueryWindow *w = openQuery();
    // Enter asks.
    prompts_->answer(Answer::Cancel);
    lookUp(w, "M1");
    QCOMPARE(prompts_->asked(),
             (QList<MessageRequest>{{"此卡已经挂失，不能查询,需要打开挂失记录吗？", "系统提示", Icon::Question, Buttons::OkCancel}}));
    QVERIFY(w->shownCard.isEmpty());

    prompts_->clear();
    // The name search finds M1 alone; double-clicking the hit loads M1 without asking about the
    // replacement.
    w->ui->nameEdit->setText("张");
    QTest::keyClick(w->ui->nameEdit, Qt::Key_Return);
    QVERIFY(w->ui->hitsPanel->isVisible());
    DataGrid *grid = w->ui->hitsGrid;
    QCOMPARE(grid->model()->rowCount(), 1);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QVERIFY(prompts_->asked().isEmpty());
    QCOMPARE(w->shownCard, QStringLiteral("M1"));
    QCOMPARE(w->ui->cardEdit->text(), QStringLiteral("M1"));
    QVERIFY(w->ui->hitsPanel->isHidden());
}

void TestRecords::querySearchKeepsCardNo()
{
    addLedger();
    MemberQueryWindow *w = openQuery();
    lookUp(w, "M2");
    // Searching by mobile clears the card, occupation and name boxes but keeps the mobile and M2's
    // loss tick.
    w->ui->mobileEdit->setText("139");
    w->ui->searchMobileButton->click();
    QVERIFY(w->ui->cardEdit->text().isEmpty() && w->ui->occupationEdit->text().isEmpty() && w->ui->nameEdit->text().isEmpty());
    QCOMPARE(w->ui->mobileEdit->text(), QStringLiteral("139"));
    QVERIFY(w->ui->verbalLossCheckBox->isChecked());
    w->ui->hideHitsButton->click();
    QVERIFY(w->ui->hitsPanel->isHidden());
    // "详细记录" after a search opens the member shown before.
    w->ui->ledgerButton->click();
    QCOMPARE(serials(dataModule->ledgerList), QStringList{"0000000002"});
}

HOTEL_TEST_MAIN(TestRecords)
#include "tst_records.moc"
