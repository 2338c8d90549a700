// Consumption with points accrual: the points rule, the serial, the save and its receipt.

#include "TestSql.h"
#include "DeskFixture.h"
#include "HotelTestMain.h"

#include "core/Error.h"
#include "data/DataModule.h"
#include "MainWindow.h"
#include "points/Ledger.h"
#include "points/ConsumptionWindow.h"
#include "receipt/PrintReceipt.h"
#include "settings/Settings.h"
#include "core/Clock.h"
#include "ui_ConsumptionWindow.h"
#include "ui_MainWindow.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTest>

using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

namespace {

double points(const QString &card)
{
    // Reads the 积分 of one card as a double. A card that does not exist is not treated separately
    // here.
    return testValue("select 积分 from 会员卡信息 where 会员卡号 = :c", {{"c", card}}).asFloat();
}

int count(const QString &table)
{
    // Counts the rows of a table, read through asFloat and cast to int.
    return static_cast<int>(testValue(QStringLiteral("select count(*) from %1").arg(table)).asFloat());
}

} // namespace

// Each test starts from the desk set up in init(). The consumption window is driven through its
// widgets, and the result is read back from the database tables, the recorded prompts and the
// receipt device file.
class TestConsumption : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundsToTwoDecimals_data();
    void roundsToTwoDecimals();
    void pointsRule_data();
    void pointsRule();
    void serialNumbers_data();
    void serialNumbers();
    void saveWritesEverythingAndPrints();
    void badPriceRollsBackAndPrintsNothing();
    void validationMessages();
    void amountWithoutItems();
    void refusedCardKeepsLoadedMember();
    void searchUnloadsMember();
    void emptyHitsDoubleClick();
    void typedCellsCentred();
    void gridKeysVisitTypedCells_data();
    void gridKeysVisitTypedCells();
    void itemsTypedWithTabAndEnter();
    void numberTakenAtAnotherDesk();

private:
    ConsumptionWindow *openWindow();
    void leaveGrid(ConsumptionWindow *w);
};

void TestConsumption::init()
{
    // The desk uses operator 0001 and a clock fixed at 2026-12-15 18:30:05. The fixed clock makes
    // the ledger's date and time and the receipt's print time predictable.
    setUpDesk({.operatorNumber = "0001", .now = QDateTime(QDate(2026, 12, 15), QTime(18, 30, 5))});
    // 餐饮 has ratio 3 and 客房 has ratio 0. Member 1001 was referred by 8008; 2002 has no referrer.
    testExec("insert into 消费类别 values ('餐饮', 3), ('客房', 0)");
    testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 引荐人卡号, 引荐人姓名) values "
             "('1001', '张三', '8008', '李四'), ('8008', '李四', '', ''), ('2002', '王五', '', '')");
}

void TestConsumption::cleanup()
{
    tearDownDesk();
}

ConsumptionWindow *TestConsumption::openWindow()
{
    auto *w = openChild<ConsumptionWindow>(main_->ui->consumptionToolAction);
    // Each test starts on 餐饮, so points are the amount divided by 3.
    w->ui->categoryCombo->setCurrentIndex(w->ui->categoryCombo->findText("餐饮"));
    return w;
}

void TestConsumption::leaveGrid(ConsumptionWindow *w)
{
    // Focusing the grid and then the reason combo makes the grid lose focus. That is when the
    // window sums the prices into the amount and checks the rows.
    w->ui->itemsTable->setFocus();
    w->ui->reasonCombo->setFocus();
}

void TestConsumption::roundsToTwoDecimals_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("rounded");
    const struct {
        double x, r;
    } cases[] = {{0.995, 1},   {12.345, 12.35}, {2.096, 2.1}, {0.065, 0.07}, {1.125, 1.13}, {0.1249, 0.12},
                 {2.005, 2},   {49.995, 49.99}, {5, 5},       {5.5, 5.5},    {0, 0},        {99.999, 100}};
    for (const auto &c : cases)
        QTest::newRow(qPrintable(QString::number(c.x, 'g', 17))) << c.x << c.r;
}

void TestConsumption::roundsToTwoDecimals()
{
    QFETCH(double, x);
    QFETCH(double, rounded);
    QCOMPARE(roundTwoDecimals(x), rounded);
}

void TestConsumption::pointsRule_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("points");
    // Points are the amount divided by the ratio, rounded to two decimals. For example, 100/3 =
    // 33.333… gives 33.33, 200/30 = 6.666… gives 6.67, and 1/8 = 0.125 gives 0.13.
    QTest::newRow("100 / 3") << 100.0 << 3.0 << 33.33;
    QTest::newRow("200 / 30") << 200.0 << 30.0 << 6.67;
    QTest::newRow("1 / 8") << 1.0 << 8.0 << 0.13;
    QTest::newRow("0.3 / 0.1") << 0.3 << 0.1 << 3.0;
    QTest::newRow("99.99 / 2") << 99.99 << 2.0 << 49.99;
}

void TestConsumption::pointsRule()
{
    QFETCH(double, amount);
    QFETCH(double, ratio);
    QFETCH(double, points);
    QCOMPARE(pointsOf(amount, ratio), points);
}

void TestConsumption::serialNumbers_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("next");
    QTest::newRow("empty ledger") << QStringList{} << "0000000001";
    // The largest stored serial plus one is used, padded to 10 digits: "0000000123" gives
    // "0000000124". A blank counts as nothing stored, and "0000000041xyz" still yields 42.
    QTest::newRow("largest as text") << QStringList{"0000000009", "0000000123", "0000000100"} << "0000000124";
    QTest::newRow("a blank") << QStringList{" "} << "0000000001";
    QTest::newRow("longer text") << QStringList{"0000000041xyz"} << "0000000042";
}

void TestConsumption::serialNumbers()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, next);
    for (const QString &s : stored)
        testExec("insert into 流水记录 (编号) values (:s)", {{"s", s}});
    QCOMPARE(nextSerialNumber(), next);
}

void TestConsumption::saveWritesEverythingAndPrints()
{
    const QString device = folder_->file("receipt.prn");
    // Printing is switched on and the printer port is a file in the test folder, so the receipt
    // bytes can be read back.
    settings::writeBool(settings::kPrintReceipt, true);
    settings::writeString(settings::kPrinterPort, device);
    settings::writeString(settings::kShopName, "金龙大酒店");
    testExec("update 会员卡信息 set 积分 = 10 where 会员卡号 = '1001'");

    ConsumptionWindow *w = openWindow();
    QCOMPARE(w->ui->categoryCombo->currentText(), QStringLiteral("餐饮"));
    QVERIFY(!w->ui->saveButton->isEnabled());
    lookUp(w, "1001");
    QVERIFY(w->memberLoaded());
    QCOMPARE(w->ui->referrerCardEdit->text(), QStringLiteral("8008"));
    QVERIFY(w->ui->amountEdit->hasFocus());

    // cell and setCell count rows from 1: cell(1, 1) is grid row 0, as itemsTypedWithTabAndEnter
    // shows. Rows 3 and 7 leave gaps, and the prices 10 + 90 give the amount 100, which is worth
    // 33.33 points.
    w->setCell(3, 1, "A");
    w->setCell(3, 2, "10");
    w->setCell(7, 1, "B");
    w->setCell(7, 2, "90");
    leaveGrid(w);
    QCOMPARE(w->ui->amountEdit->text(), QStringLiteral("100"));
    QCOMPARE(w->ui->earnedPointsEdit->text(), QStringLiteral("33.33"));
    // Each item name is preceded by one space: " A B".
    QCOMPARE(w->itemNames, QStringLiteral(" A B"));
    w->ui->reasonCombo->setEditText("生日宴");
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"增加积分成功！", "提示", Icon::Information, Buttons::Ok}));

    // 1001 goes from 10 to 10 + 33.33 = 43.33. Referrer 8008 gets the same 33.33, and 2002 is
    // untouched.
    QCOMPARE(points("1001"), 43.33);
    QCOMPARE(points("8008"), 33.33);
    QCOMPARE(points("2002"), 0.0);
    {
        Statement ledger(dm_->connection, "select * from 流水记录");
        QVERIFY(ledger.step());
        QCOMPARE(ledger.column("编号").asString(), QStringLiteral("0000000001"));
        QCOMPARE(ledger.column("会员卡号").asString(), QStringLiteral("1001"));
        QCOMPARE(ledger.column("会员姓名").asString(), QStringLiteral("张三"));
        QCOMPARE(ledger.column("引荐人卡号").asString(), QStringLiteral("8008"));
        QCOMPARE(ledger.column("消费类型").asString(), QStringLiteral("餐饮"));
        QCOMPARE(ledger.column("消费项目").asString(), QStringLiteral(" A B"));
        QCOMPARE(ledger.column("增减积分").asFloat(), 33.33);
        QCOMPARE(ledger.column("增减原因").asString(), QStringLiteral("生日宴"));
        QCOMPARE(ledger.column("日期").asDate(), QDate(2026, 12, 15));
        QCOMPARE(ledger.column("时间").asTime(), QTime(18, 30, 5));
        QCOMPARE(ledger.column("经手人").asString(), QStringLiteral("0001"));
        QVERIFY(ledger.column("兑换礼品").isNull());
        QVERIFY(!ledger.step());
    }
    {
        // Each filled grid row becomes one 消费记录 row carrying the ledger's serial.
        Statement items(dm_->connection, "select * from 消费记录 order by 消费项目");
        QVERIFY(items.step());
        QCOMPARE(items.column("消费项目").asString(), QStringLiteral("A"));
        QCOMPARE(items.column("消费金额").asFloat(), 10.0);
        QCOMPARE(items.column("编号").asString(), QStringLiteral("0000000001"));
        QVERIFY(items.step());
        QCOMPARE(items.column("消费金额").asFloat(), 90.0);
        QVERIFY(!items.step());
    }

    // The receipt reads the points after the commit.
    receipt::Content expected;
    expected.kind = receipt::Kind::Consumption;
    expected.shopName = "金龙大酒店";
    expected.consumption = {"1001", "张三", {"A", "B"}, "100", "33.33"};
    expected.currentPoints = QStringLiteral("43.33");
    // printedAt equals the fixed test clock, so the expected bytes match exactly.
    expected.printedAt = appclock::now();
    expected.operatorNo = "0001";
    QFile printed(device);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    QCOMPARE(printed.readAll(), receipt::receiptBytes(expected));

    // Reset for the next consumption; the new reason is offered.
    QVERIFY(!w->memberLoaded());
    QVERIFY(w->ui->cardEdit->text().isEmpty());
    QVERIFY(w->cell(3, 1).isEmpty());
    // The reset clears the item cells, but row 3's number column still reads "3".
    QCOMPARE(w->cell(3, 0), QStringLiteral("3"));
    QVERIFY(w->itemNames.isEmpty());
    QCOMPARE(w->ui->reasonCombo->currentText(), QStringLiteral("生日宴"));

    // The next save takes the next serial.
    w->ui->categoryCombo->setCurrentText("餐饮");
    lookUp(w, "2002");
    w->ui->amountEdit->setText("30");
    w->ui->reasonCombo->setEditText("散客");
    w->ui->saveButton->click();
    // The second save takes serial 2, and 30/3 gives 2002 ten points.
    QCOMPARE(testValue("select max(编号) from 流水记录").asString(), QStringLiteral("0000000002"));
    QCOMPARE(points("2002"), 10.0);
    QCOMPARE(w->ui->reasonCombo->currentText(), QStringLiteral("散客"));

    // A reason already listed leaves the list as it is; its first entry is shown again.
    w->ui->categoryCombo->setCurrentText("餐饮");
    lookUp(w, "2002");
    w->ui->amountEdit->setText("30");
    w->ui->reasonCombo->setEditText("生日宴");
    w->ui->saveButton->click();
    QCOMPARE(points("2002"), 20.0);
    // A reason that is already listed is not added again, so the combo holds two entries after
    // three saves with two distinct reasons. The shown text is the first entry, the reason added
    // last.
    QCOMPARE(w->ui->reasonCombo->count(), 2);
    QCOMPARE(w->ui->reasonCombo->currentText(), QStringLiteral("散客"));
}

void TestConsumption::badPriceRollsBackAndPrintsNothing()
{
    const QString device = folder_->file("receipt.prn");
    settings::writeBool(settings::kPrintReceipt, true);
    settings::writeString(settings::kPrinterPort, device);
    ConsumptionWindow *w = openWindow();
    lookUp(w, "1001");
    w->setCell(1, 1, "A");
    w->setCell(1, 2, "10");
    leaveGrid(w);
    // One valid row gives an amount of 10, which is 10/3 = 3.33 points.
    QCOMPARE(w->ui->earnedPointsEdit->text(), QStringLiteral("3.33"));
    w->setCell(2, 1, "B");
    w->setCell(2, 2, "1.2.3");
    leaveGrid(w);
    QCOMPARE(prompts_->last().text, QStringLiteral("“1.2.3”不是有效的数值."));
    // The bad price "1.2.3" is reported on leaving the grid, and its row is left out of the amount
    // and the item names.
    QCOMPARE(w->ui->amountEdit->text(), QStringLiteral("10"));
    QCOMPARE(w->itemNames, QStringLiteral(" A"));
    w->ui->reasonCombo->setEditText("x");
    w->ui->saveButton->click();
    // The save reports the same bad value with a different title and no icon. The checks after it
    // show that no points, ledger rows, item rows or receipt were written.
    QCOMPARE(prompts_->last(),
             (MessageRequest{"“1.2.3”不是有效的数值", "Zentavo酒店会员消费积分管理系统", Icon::None, Buttons::Ok}));
    QCOMPARE(points("1001"), 0.0);
    QCOMPARE(points("8008"), 0.0);
    QCOMPARE(count("流水记录"), 0);
    QCOMPARE(count("消费记录"), 0);
    QVERIFY(!QFile::exists(device));
    // Nothing was reset.
    QVERIFY(w->memberLoaded());
    QCOMPARE(w->cell(2, 2), QStringLiteral("1.2.3"));
}

void TestConsumption::validationMessages()
{
    ConsumptionWindow *w = openWindow();
    lookUp(w, "1001");
    const MessageRequest noCategory{"请选择正确的消费类型！", "提示", Icon::Error, Buttons::Ok};

    // A category text typed over the selected entry that names no category:
    // no message, the points box stays as it was (empty after the lookup).
    const qsizetype asked = prompts_->asked().size();
    // Edit text that names no category is passed over silently, with no prompt and no
    // recomputation.
    w->ui->categoryCombo->setEditText("无此类");
    w->ui->amountEdit->setText("5");
    QCOMPARE(prompts_->asked().size(), asked);
    QVERIFY(w->ui->earnedPointsEdit->text().isEmpty());

    // No entry selected.
    w->ui->categoryCombo->setCurrentIndex(-1);
    w->ui->amountEdit->setText("6");
    QCOMPARE(prompts_->last(), noCategory);
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last(), noCategory);
    w->ui->categoryCombo->setCurrentIndex(0);

    // A ratio of 0 leaves the points as they were; another category does not recompute.
    w->ui->categoryCombo->setCurrentText("餐饮");
    w->ui->amountEdit->setText("9");
    // 9/3 gives 3 points. Under 客房, whose ratio is 0, the points stay 3 both on the switch and on
    // a new amount.
    QCOMPARE(w->ui->earnedPointsEdit->text(), QStringLiteral("3"));
    w->ui->categoryCombo->setCurrentText("客房");
    QCOMPARE(w->ui->earnedPointsEdit->text(), QStringLiteral("3"));
    w->ui->amountEdit->setText("90");
    QCOMPARE(w->ui->earnedPointsEdit->text(), QStringLiteral("3"));

    w->ui->reasonCombo->setEditText("");
    prompts_->clear();
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"请填写正确的积分增减原因！", "提示", Icon::Error, Buttons::Ok}));

    w->ui->reasonCombo->setEditText("r");
    // A price in grid row 3 without an item name is reported on leaving the grid, the current row
    // moves to that row, and a save is refused too.
    w->setCell(4, 2, "8");
    leaveGrid(w);
    QCOMPARE(prompts_->last(), (MessageRequest{"请将所购商品表格填写完整！", "提示", Icon::Error, Buttons::Ok}));
    QCOMPARE(w->ui->itemsTable->currentRow(), 3);
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"请将消费详细情况填写完整！", "提示", Icon::Error, Buttons::Ok}));
    w->setCell(4, 2, "");

    // Pasted negative amount.
    w->ui->categoryCombo->setCurrentText("餐饮");
    w->ui->amountEdit->setText("-5");
    // -5/3 = -1.666… is shown as -1.67. The save is then refused and no ledger row is written.
    QCOMPARE(w->ui->earnedPointsEdit->text(), QStringLiteral("-1.67"));
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"积分增加小于零，不能保存！", "提示", Icon::Error, Buttons::Ok}));
    QCOMPARE(count("流水记录"), 0);
}

void TestConsumption::amountWithoutItems()
{
    ConsumptionWindow *w = openWindow();
    lookUp(w, "2002");
    // Leaving an empty grid sets the amount to 0; entering the box clears it.
    leaveGrid(w);
    QCOMPARE(w->ui->amountEdit->text(), QStringLiteral("0"));
    QCOMPARE(w->ui->earnedPointsEdit->text(), QStringLiteral("0"));
    w->ui->amountEdit->setFocus();
    QVERIFY(w->ui->amountEdit->text().isEmpty());
    // The letter is rejected, leaving "60". Return then moves the focus on to the reason.
    QTest::keyClicks(w->ui->amountEdit, "6a0");
    QCOMPARE(w->ui->amountEdit->text(), QStringLiteral("60"));
    QTest::keyClick(w->ui->amountEdit, Qt::Key_Return);
    QVERIFY(w->ui->reasonCombo->hasFocus());
    w->ui->reasonCombo->setEditText("散客");
    w->ui->saveButton->click();
    // 60/3 gives 20 points, with no item rows. The ledger's item text and referrer card stay empty
    // for 2002.
    QCOMPARE(points("2002"), 20.0);
    QCOMPARE(count("消费记录"), 0);
    Statement ledger(dm_->connection, "select * from 流水记录");
    QVERIFY(ledger.step());
    QCOMPARE(ledger.column("消费项目").asString(), QString());
    QCOMPARE(ledger.column("引荐人卡号").asString(), QString());
}

void TestConsumption::refusedCardKeepsLoadedMember()
{
    // 7777 is entered as an old card in 挂失记录, 2002 has its 口头挂失标志 set, and 9999 does not exist.
    // Each lookup raises one prompt, answered Cancel, and 1001 stays loaded.
    testExec("insert into 挂失记录 (旧卡号, 新卡号) values ('7777', '1001')");
    testExec("update 会员卡信息 set 口头挂失标志 = 1 where 会员卡号 = '2002'");
    ConsumptionWindow *w = openWindow();
    lookUp(w, "1001");
    for (const char *card : {"7777", "2002", "9999"}) {
        prompts_->answer(ui::Answer::Cancel);
        lookUp(w, card);
        QVERIFY(w->memberLoaded());
        QCOMPARE(w->cardNo, QStringLiteral("1001"));
        QCOMPARE(w->ui->nameEdit->text(), QStringLiteral("张三"));
    }
    QCOMPARE(prompts_->asked().size(), 3);
}

void TestConsumption::searchUnloadsMember()
{
    ConsumptionWindow *w = openWindow();
    lookUp(w, "1001");
    w->ui->nameEdit->setText("王");
    // A name search unloads the member, disables saving and shows the hits panel. "王" matches only
    // 2002.
    QTest::keyClick(w->ui->nameEdit, Qt::Key_Return);
    QVERIFY(!w->memberLoaded());
    QVERIFY(!w->ui->saveButton->isEnabled());
    QVERIFY(w->ui->cardEdit->text().isEmpty());
    QVERIFY(!w->ui->hitsPanel->isHidden());
    QCOMPARE(dm_->searchHitsList.rowCount(), 1);
    w->ui->hitsGrid->setCurrentIndex(w->ui->hitsGrid->model()->index(0, 0));
    const QRect hit = w->ui->hitsGrid->visualRect(w->ui->hitsGrid->currentIndex());
    QTest::mouseDClick(w->ui->hitsGrid->viewport(), Qt::LeftButton, {}, hit.center());
    QVERIFY(w->memberLoaded());
    QCOMPARE(w->ui->cardEdit->text(), QStringLiteral("2002"));
    QCOMPARE(w->cardNo, QStringLiteral("2002"));
    QVERIFY(w->ui->hitsPanel->isHidden());
}

void TestConsumption::emptyHitsDoubleClick()
{
    // A search without hits, then a double-click in the empty list.
    ConsumptionWindow *w = openWindow();
    w->ui->nameEdit->setText("无此人");
    QTest::keyClick(w->ui->nameEdit, Qt::Key_Return);
    QCOMPARE(dm_->searchHitsList.rowCount(), 0);
    QVERIFY(!w->ui->hitsPanel->isHidden());
    prompts_->clear();
    // A double-click on the empty list reports the card as missing, hides the panel and loads
    // nothing.
    QTest::mouseDClick(w->ui->hitsGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{{"此卡号不存在！", "提示", Icon::Error, Buttons::Ok}}));
    QVERIFY(w->ui->hitsPanel->isHidden());
    QVERIFY(!w->memberLoaded());
}

void TestConsumption::typedCellsCentred()
{
    // A cell typed by the operator is centred like the ones the window sets.
    ConsumptionWindow *w = openWindow();
    w->show();
    QTableWidget *grid = w->ui->itemsTable;
    for (int column : {1, 2}) {
        grid->setFocus();
        grid->setCurrentCell(0, column);
        grid->edit(grid->model()->index(0, column));
        auto *editor = qobject_cast<QComboBox *>(QApplication::focusWidget());
        // The focused widget can be the combo's own line edit rather than the combo, so its parent
        // is tried as well.
        if (!editor && QApplication::focusWidget())
            editor = qobject_cast<QComboBox *>(QApplication::focusWidget()->parentWidget());
        QVERIFY(editor);
        editor->setEditText(column == 1 ? QStringLiteral("米饭") : QStringLiteral("12"));
        // Tab commits the editor's text into the cell before the item is read.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTableWidgetItem *item = grid->item(0, column);
        QVERIFY(item);
        QCOMPARE(item->text(), column == 1 ? QStringLiteral("米饭") : QStringLiteral("12"));
        QCOMPARE(Qt::Alignment(item->textAlignment()), Qt::Alignment(Qt::AlignCenter));
    }
}

namespace {

// Presses a key where the focus is and lets the grid finish the move.
void press(Qt::Key key, const QString &text = {})
{
    QWidget *at = QApplication::focusWidget();
    QVERIFY(at);
    if (text.isEmpty())
        QTest::keyClick(at, key);
    else
        QTest::keyClicks(at, text);
    // The grid may finish a move through queued events, so these are processed before the caller
    // reads the current cell.
    QCoreApplication::processEvents();
}

}

void TestConsumption::gridKeysVisitTypedCells_data()
{
    // Keys: T Tab, E Enter, B Shift+Tab; cells as row:column, from 0.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("visited");
    QTest::newRow("Tab through two rows") << "0:1" << "TTTT" << "0:2 1:1 1:2 2:1";
    QTest::newRow("Enter through two rows") << "0:1" << "EEEE" << "0:2 1:1 1:2 2:1";
    QTest::newRow("Tab and Enter in turn") << "0:1" << "TETE" << "0:2 1:1 1:2 2:1";
    QTest::newRow("Shift+Tab back over a row") << "2:1" << "BBB" << "1:2 1:1 0:2";
    QTest::newRow("from a row number, Tab") << "3:0" << "T" << "3:1";
    QTest::newRow("from a row number, Enter") << "3:0" << "E" << "3:1";
    // Row-number cells in column 0 are skipped. From there Tab and Enter go to column 1 of the
    // same row, and Shift+Tab goes to column 2 of the row above.
    QTest::newRow("from a row number, Shift+Tab") << "3:0" << "B" << "2:2";
    // The grid has rows 0 to 19. Moving forward from the last price wraps to the first item, and
    // Shift+Tab from the first item wraps back.
    QTest::newRow("last price round to the first item") << "19:2" << "TE" << "0:1 0:2";
    QTest::newRow("first item back to the last price") << "0:1" << "B" << "19:2";
}

void TestConsumption::gridKeysVisitTypedCells()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, visited);
    ConsumptionWindow *w = openWindow();
    w->show();
    QTableWidget *grid = w->ui->itemsTable;
    grid->setFocus();
    // start has the form "row:column", for example "19:2".
    grid->setCurrentCell(start.section(':', 0, 0).toInt(), start.section(':', 1).toInt());
    QStringList seen;
    for (QChar k : keys) {
        press(k == 'T' ? Qt::Key_Tab : k == 'E' ? Qt::Key_Return : Qt::Key_Backtab);
        seen << QStringLiteral("%1:%2").arg(grid->currentRow()).arg(grid->currentColumn());
    }
    QCOMPARE(seen.join(' '), visited);
    // Focus must stay in the grid or in a cell editor inside it.
    QVERIFY(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
}

void TestConsumption::itemsTypedWithTabAndEnter()
{
    // Item, Tab, price, Tab, item, Enter, price, Enter: two whole rows, row numbers untouched.
    ConsumptionWindow *w = openWindow();
    w->show();
    QTableWidget *grid = w->ui->itemsTable;
    grid->setFocus();
    grid->setCurrentCell(0, 1);
    press(Qt::Key_unknown, "tea");
    press(Qt::Key_Tab);
    press(Qt::Key_unknown, "7");
    press(Qt::Key_Tab);
    press(Qt::Key_unknown, "rice");
    press(Qt::Key_Return);
    press(Qt::Key_unknown, "3");
    press(Qt::Key_Return);
    // Tab and Enter move the same way while typing, so the four entries fill two whole rows. The
    // row-number cells keep "1" and "2", and the current cell ends on the third row's item.
    QCOMPARE((QStringList{w->cell(1, 1), w->cell(1, 2), w->cell(2, 1), w->cell(2, 2)}),
             (QStringList{"tea", "7", "rice", "3"}));
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("2"));
    QCOMPARE(grid->currentRow(), 2);
    QCOMPARE(grid->currentColumn(), 1);
    leaveGrid(w);
    // The amount is 7 + 3 = 10, and no prompt was raised.
    QCOMPARE(w->ui->amountEdit->text(), QStringLiteral("10"));
    QVERIFY(prompts_->asked().isEmpty());
}

// Two desks on one program folder: desk A looks up 1003; desk B, a second
// process, deletes that member and registers a new member under 1003. Desk
// A's save is refused as for a deleted member and writes nothing.
void TestConsumption::numberTakenAtAnotherDesk()
{
    testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 积分) values ('1003', '赵六', 5)");
    ConsumptionWindow *w = openWindow();
    lookUp(w, "1003");
    QVERIFY(w->memberLoaded());
    w->ui->amountEdit->setText("30");
    w->ui->reasonCombo->setEditText("生日宴");

    QProcess deskB;
    // HOTEL_DESK_WRITER runs the given SQL on the same folder's database in a second process, in
    // place of another desk.
    deskB.start(QStringLiteral(HOTEL_DESK_WRITER),
                {folder_->path(), "delete from 会员卡信息 where 会员卡号 = '1003';"
                                  "insert into 会员卡信息 (会员卡号, 会员姓名) values ('1003', '孙七')"});
    QVERIFY(deskB.waitForFinished(60000));
    // The writer's standard error becomes the failure message.
    QVERIFY2(deskB.exitStatus() == QProcess::NormalExit && deskB.exitCode() == 0, deskB.readAllStandardError().constData());

    w->ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("此卡号不存在！"));
    // The refused save leaves the window's member loaded. No ledger row is written, and the new
    // 1003 keeps 0 points, so nothing went to the new member.
    QVERIFY(w->memberLoaded());
    QCOMPARE(count("流水记录"), 0);
    QCOMPARE(points("1003"), 0.0);
}

HOTEL_TEST_MAIN(TestConsumption)
#include "tst_consumption.moc"
