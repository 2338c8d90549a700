// Points redemption: the checks of the save, the ledger row of each kind,
// refused cards, the search panel and the receipt.

#include "TestSql.h"
#include "db/EngineError.h"
#include "DeskFixture.h"
#include "HotelTestMain.h"

#include "data/DataModule.h"
#include "MainWindow.h"
#include "points/Ledger.h"
#include "points/RedemptionWindow.h"
#include "receipt/PrintReceipt.h"
#include "settings/Settings.h"
#include "ui_RedemptionWindow.h"
#include "ui_MainWindow.h"

#include <QButtonGroup>
#include <QFile>
#include <QTest>

using ui::Answer;
using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

namespace {

const QString kAppTitle = QStringLiteral("Zentavo酒店会员消费积分管理系统");
const QDateTime kMoment(QDate(2026, 12, 15), QTime(18, 30, 5));

double balance(const QString &card)
{
    return testValue("select 积分 from 会员卡信息 where 会员卡号 = :c", {{"c", card}}).asFloat();
}

int count(const QString &table)
{
    return static_cast<int>(testValue(QStringLiteral("select count(*) from %1").arg(table)).asFloat());
}

// The redemption rows, oldest first.
struct Redemptions : Statement {
    Redemptions() : Statement(dataModule->connection, "select * from 流水记录 where 增减积分 < 0 order by 编号") {}
};

QStringList items(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

} // namespace

class TestRedemption : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensEmptyFromToolButton();
    void pointsChecks_data();
    void pointsChecks();
    void giftAndCashRows_data();
    void giftAndCashRows();
    void failedSaveWritesNothing_data();
    void failedSaveWritesNothing();
    void refusedCards_data();
    void refusedCards();
    void searchEmptiesBoxes();
    void listsAndReset();
    void enterMovesFocus();

private:
    RedemptionWindow *openWindow();
    void doubleClickHit(RedemptionWindow *w, int row);
    void printTo(const QString &device);
};

void TestRedemption::init()
{
    setUpDesk({.operatorNumber = "0007", .now = kMoment});
    testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 性别, 职业, 身份证号, 会员生日, 地址, 固定电话, 手机, 起用日期, 积分) "
             "values ('1001', '张三', '男', '厨师', '330102', '1980-3-7', '西湖', '0571-1388', '139', '2020-1-2', 10), "
             "('2002', '李四', '女', '', '', '', '', '1301', '', '', 12.5)");
}

void TestRedemption::cleanup()
{
    tearDownDesk();
}

RedemptionWindow *TestRedemption::openWindow()
{
    return openChild<RedemptionWindow>(main_->ui->openRedemptionAction);
}

void TestRedemption::doubleClickHit(RedemptionWindow *w, int row)
{
    DataGrid *grid = w->ui->hitsGrid;
    QPoint at(5, 5);
    if (row >= 0) {
        grid->setCurrentIndex(grid->model()->index(row, 0));
        at = grid->visualRect(grid->model()->index(row, 0)).center();
    }
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

void TestRedemption::printTo(const QString &device)
{
    settings::writeBool(settings::kPrintReceipt, true);
    settings::writeString(settings::kPrinterPort, device);
}

void TestRedemption::opensEmptyFromToolButton()
{
    testExec("insert into 流水记录 (编号, 增减原因, 兑换礼品) values ('1', '消费', null), ('2', '兑换', '茶杯')");
    RedemptionWindow *w = openWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("积分兑换"));
    QCOMPARE(main_->mdiArea->activeSubWindow()->pos(), QPoint(150, 0));
    // The lists come in the order of the column's index.
    QCOMPARE(items(w->ui->reasonCombo), QStringList({"兑换", "消费"}));
    QCOMPARE(w->ui->reasonCombo->currentText(), QStringLiteral("兑换"));
    QCOMPARE(items(w->ui->giftCombo), QStringList({"", "茶杯"}));
    QVERIFY(!w->ui->cashEdit->isEnabled() && !w->ui->redeemedPointsEdit->isEnabled() && !w->ui->saveButton->isEnabled());
    QVERIFY(w->ui->giftCombo->isEnabled());
    QVERIFY(w->ui->hitsPanel->isHidden());
    QCOMPARE(w->ui->kindGroup->checkedId(), int(RedemptionWindow::Gift));

    // A second request brings the same window forward.
    main_->ui->openRedemptionAction->trigger();
    QCOMPARE(captions(main_).count("积分兑换"), 1);
}

void TestRedemption::pointsChecks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<MessageRequest>("asked");
    QTest::addColumn<double>("left"); // balance of 1001 afterwards

    const MessageRequest saved{"兑换积分成功！", "系统提示", Icon::Question, Buttons::Ok};
    const MessageRequest notPositive{"兑换积分小于或等于零，不能保存！", "提示", Icon::Error, Buttons::Ok};
    const MessageRequest tooMany{"兑换积分大于现有积分，不能保存！", "提示", Icon::Error, Buttons::Ok};
    QTest::newRow("all the points") << "10" << saved << 0.0;
    QTest::newRow("9 of 10: numeric, not textual") << "9" << saved << 1.0;
    QTest::newRow("10.5 of 10") << "10.5" << tooMany << 10.0;
    QTest::newRow("2.5 unrounded") << "2.5" << saved << 7.5;
    // Rounded once: the row and the balance lose the same 0.13.
    QTest::newRow("0.125 rounded") << "0.125" << saved << 9.87;
    QTest::newRow("empty") << "" << notPositive << 10.0;
    QTest::newRow("zero") << "0.0" << notPositive << 10.0;
    QTest::newRow("pasted negative") << "-1" << notPositive << 10.0;
    QTest::newRow("lone point")
        << "." << MessageRequest{"“.”不是有效的数值.", kAppTitle, Icon::Error, Buttons::Ok} << 10.0;
}

void TestRedemption::pointsChecks()
{
    QFETCH(QString, typed);
    QFETCH(MessageRequest, asked);
    QFETCH(double, left);
    // With receipts off nothing is printed.
    const QString device = folder_->file("receipt.prn");
    settings::writeString(settings::kPrinterPort, device);

    RedemptionWindow *w = openWindow();
    lookUp(w, "1001");
    QCOMPARE(w->ui->pointsEdit->text(), QStringLiteral("10"));
    w->ui->reasonCombo->setEditText("兑换");
    w->ui->redeemedPointsEdit->setText(typed);
    w->ui->saveButton->click();
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{asked});
    QCOMPARE(balance("1001"), left);
    const bool accepted = asked.text == QStringLiteral("兑换积分成功！");
    Redemptions rows;
    QCOMPARE(rows.step(), accepted);
    if (accepted) {
        QCOMPARE(rows.column("增减积分").asFloat(), -roundTwoDecimals(typed.toDouble()));
        QVERIFY(!rows.step());
        QVERIFY(w->ui->redeemedPointsEdit->text().isEmpty());
        QVERIFY(!w->ui->saveButton->isEnabled());
    } else {
        // A refusal keeps the member; an empty points box now shows 0.
        QCOMPARE(w->ui->redeemedPointsEdit->text(), typed.isEmpty() ? QStringLiteral("0") : typed);
        QCOMPARE(w->ui->nameEdit->text(), QStringLiteral("张三"));
        QVERIFY(w->ui->saveButton->isEnabled());
    }
    QVERIFY(!QFile::exists(device));
}

void TestRedemption::giftAndCashRows_data()
{
    QTest::addColumn<int>("kindAtLookup");
    QTest::addColumn<int>("kindAtSave"); // chosen after the lookup: no effect
    QTest::addColumn<QString>("gift");
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("storedGift");
    QTest::addColumn<double>("storedCash");
    QTest::addColumn<QString>("printedCash");

    const int gift = RedemptionWindow::Gift, cash = RedemptionWindow::Cash;
    QTest::newRow("gift") << gift << gift << "茶杯" << "" << "茶杯" << 0.0 << "0";
    QTest::newRow("gift, cash box ignored") << gift << gift << "茶杯" << "30" << "茶杯" << 0.0 << "0";
    QTest::newRow("gift, none typed") << gift << gift << "" << "" << "" << 0.0 << "0";
    QTest::newRow("gift, cash chosen later") << gift << cash << "毛巾" << "30" << "毛巾" << 0.0 << "0";
    QTest::newRow("cash") << cash << cash << "茶杯" << "50.5" << "" << 50.5 << "50.5";
    QTest::newRow("cash, box empty") << cash << cash << "" << "" << "" << 0.0 << "0";
    QTest::newRow("cash, gift chosen later") << cash << gift << "茶杯" << "20" << "" << 20.0 << "20";
}

void TestRedemption::giftAndCashRows()
{
    QFETCH(int, kindAtLookup);
    QFETCH(int, kindAtSave);
    QFETCH(QString, gift);
    QFETCH(QString, cash);
    QFETCH(QString, storedGift);
    QFETCH(double, storedCash);
    QFETCH(QString, printedCash);

    const QString device = folder_->file("receipt.prn");
    printTo(device);
    settings::writeString(settings::kShopName, "金龙大酒店");
    settings::writeString(settings::kReceiptTail, "谢谢光临");
    testExec("insert into 流水记录 (编号, 增减积分) values ('0000000041', 5)");

    RedemptionWindow *w = openWindow();
    w->ui->kindGroup->button(kindAtLookup)->click();
    lookUp(w, "1001");
    QCOMPARE(w->ui->giftCombo->isEnabled(), kindAtLookup == RedemptionWindow::Gift);
    QCOMPARE(w->ui->cashEdit->isEnabled(), kindAtLookup == RedemptionWindow::Cash);
    w->ui->kindGroup->button(kindAtSave)->click();
    w->ui->reasonCombo->setEditText("积分换礼");
    w->ui->redeemedPointsEdit->setText("2.5");
    w->ui->giftCombo->setEditText(gift);
    w->ui->cashEdit->setText(cash);
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"兑换积分成功！", "系统提示", Icon::Question, Buttons::Ok}));

    QCOMPARE(balance("1001"), 7.5);
    QCOMPARE(balance("2002"), 12.5);
    {
        Redemptions q;
        QVERIFY(q.step());
        QCOMPARE(q.column("编号").asString(), QStringLiteral("0000000042"));
        QCOMPARE(q.column("会员卡号").asString(), QStringLiteral("1001"));
        QCOMPARE(q.column("会员姓名").asString(), QStringLiteral("张三"));
        QCOMPARE(q.column("兑换礼品").asString(), storedGift);
        QCOMPARE(q.column("返现金").asFloat(), storedCash);
        QCOMPARE(q.column("增减积分").asFloat(), -2.5);
        QCOMPARE(q.column("增减原因").asString(), QStringLiteral("积分换礼"));
        QCOMPARE(q.column("日期").asDate(), kMoment.date());
        QCOMPARE(q.column("时间").asTime(), kMoment.time());
        QCOMPARE(q.column("经手人").asString(), QStringLiteral("0007"));
        for (const char *column : {"消费类型", "引荐人卡号", "引荐人姓名", "消费项目"})
            QVERIFY(q.column(column).isNull());
        QVERIFY(!q.step());
    }

    // The receipt shows the balance after the commit.
    receipt::Content expected;
    expected.kind = receipt::Kind::Redemption;
    expected.shopName = "金龙大酒店";
    expected.tail = "谢谢光临";
    expected.redemption = {"1001", "张三", "2.5", storedGift, printedCash};
    expected.currentPoints = QStringLiteral("7.5");
    expected.printedAt = kMoment;
    expected.operatorNo = "0007";
    QFile printed(device);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    QCOMPARE(printed.readAll(), receipt::receiptBytes(expected));
}

void TestRedemption::failedSaveWritesNothing_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("error");
    QTest::newRow("pasted cash that is no number") << "" << "1..2" << "“1..2”不是有效的数值";
    QTest::newRow("card replaced since the lookup")
        << "update 会员卡信息 set 会员卡号 = '5005' where 会员卡号 = '1001'" << "5" << "此卡号不存在！";
    QTest::newRow("ledger insert fails")
        << "create trigger refuse before insert on 流水记录 begin select raise(abort, 'ledger is locked'); end"
        << "5" << dberror::sentence(dberror::Kind::Constraint);
}

void TestRedemption::failedSaveWritesNothing()
{
    QFETCH(QString, setup);
    QFETCH(QString, cash);
    QFETCH(QString, error);
    const QString device = folder_->file("receipt.prn");
    printTo(device);
    RedemptionWindow *w = openWindow();
    w->ui->kindGroup->button(RedemptionWindow::Cash)->click();
    lookUp(w, "1001");
    if (!setup.isEmpty())
        testExec(setup);
    w->ui->reasonCombo->setEditText("返现");
    w->ui->redeemedPointsEdit->setText("4");
    w->ui->cashEdit->setText(cash);
    w->ui->saveButton->click();

    QCOMPARE(prompts_->asked(), QList<MessageRequest>({{error, kAppTitle, Icon::None, Buttons::Ok}}));
    QCOMPARE(count("流水记录"), 0);
    QCOMPARE(testValue("select sum(积分) from 会员卡信息").asFloat(), 22.5);
    QVERIFY(!QFile::exists(device));
    // The boxes stay for another try.
    QCOMPARE(w->ui->redeemedPointsEdit->text(), QStringLiteral("4"));
    QCOMPARE(w->ui->cashEdit->text(), cash);
    QCOMPARE(w->ui->nameEdit->text(), QStringLiteral("张三"));
    QCOMPARE(w->ui->reasonCombo->currentText(), QStringLiteral("返现"));
    QVERIFY(w->ui->saveButton->isEnabled());
}

void TestRedemption::refusedCards_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("answer");
    QTest::addColumn<MessageRequest>("asked");
    QTest::addColumn<QString>("opened"); // caption of the history window opened, or empty
    QTest::addColumn<bool>("hitsShown");

    const int ok = int(Answer::Ok), cancel = int(Answer::Cancel);
    const QString system = "系统提示";
    const MessageRequest replacedQuery{"此卡已经挂失，不能查询,需要打开挂失记录吗？", system, Icon::Question, Buttons::OkCancel};
    const MessageRequest replacedUse{"此卡已经挂失，不能使用,需要打开挂失记录吗？", system, Icon::Question, Buttons::OkCancel};
    const MessageRequest verbal{"此卡已经口头挂失，不能使用,需要打开口头挂失记录吗？", system, Icon::Question, Buttons::OkCancel};
    const MessageRequest unknown{"此卡号不存在！", "提示！", Icon::Error, Buttons::Ok};
    const QString formal = "全部挂失历史记录", verbalRecords = "口头挂失记录";

    QTest::newRow("replaced, enter, ok") << "4004" << false << ok << replacedQuery << formal << false;
    QTest::newRow("replaced, enter, cancel") << "4004" << false << cancel << replacedQuery << QString() << false;
    QTest::newRow("replaced, double-click, ok") << "4004" << true << ok << replacedUse << formal << true;
    QTest::newRow("replaced, double-click, cancel") << "4004" << true << cancel << replacedUse << QString() << true;
    QTest::newRow("verbally lost, enter, ok") << "3003" << false << ok << verbal << verbalRecords << false;
    QTest::newRow("verbally lost, double-click, cancel") << "3003" << true << cancel << verbal << QString() << false;
    QTest::newRow("unknown") << "9999" << false << ok << unknown << QString() << false;
    QTest::newRow("empty") << "" << false << ok << unknown << QString() << false;
    QTest::newRow("empty hit list") << "" << true << ok << unknown << QString() << false;
}

void TestRedemption::refusedCards()
{
    QFETCH(QString, card);
    QFETCH(bool, doubleClick);
    QFETCH(int, answer);
    QFETCH(MessageRequest, asked);
    QFETCH(QString, opened);
    QFETCH(bool, hitsShown);

    // 4004 was replaced by 1001 and is also held by an imported member.
    testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 积分, 口头挂失标志) values "
             "('3003', '王五', 8, 1), ('4004', '赵六', 8, 0)");
    testExec("insert into 挂失记录 (旧卡号, 新卡号) values ('4004', '1001'), ('6006', '7007')");
    testExec("insert into 口头挂失记录 (会员卡号) values ('3003'), ('2002')");

    RedemptionWindow *w = openWindow();
    lookUp(w, "2002");
    prompts_->answer(Answer(answer));
    if (doubleClick) {
        // Search for the member by name (or for nobody) and pick the hit.
        {
            Statement name(dm_->connection, "select 会员姓名 from 会员卡信息 where 会员卡号 = :c", {{"c", card}});
            w->ui->nameEdit->setText(name.step() ? name.column("会员姓名").asString() : "无此人");
        }
        w->ui->searchNameButton->click();
        QCOMPARE(dm_->searchHitsList.rowCount(), card.isEmpty() ? 0 : 1);
        doubleClickHit(w, card.isEmpty() ? -1 : 0);
    } else {
        lookUp(w, card);
    }
    QCOMPARE(prompts_->last(), asked);
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(w->ui->hitsPanel->isVisible(), hitsShown);
    QCOMPARE(w->cardNo, QStringLiteral("2002"));
    QVERIFY(w->ui->saveButton->isEnabled());
    if (!doubleClick)
        QCOMPARE(w->ui->nameEdit->text(), QStringLiteral("李四"));

    const QStringList open = captions(main_);
    QCOMPARE(open.contains("全部挂失历史记录"), opened == "全部挂失历史记录");
    QCOMPARE(open.contains("口头挂失记录"), opened == "口头挂失记录");
    if (opened == "全部挂失历史记录") {
        QCOMPARE(dm_->lossReportsList.rowCount(), 1);
        QCOMPARE(dm_->lossReportsList.field("旧卡号").asString(), card);
    } else if (opened == "口头挂失记录") {
        QCOMPARE(dm_->verbalLossList.rowCount(), 1);
        QCOMPARE(dm_->verbalLossList.field("会员卡号").asString(), card);
    }
}

void TestRedemption::searchEmptiesBoxes()
{
    testExec("insert into 流水记录 (编号, 增减原因, 兑换礼品) values ('1', '兑换', '茶杯')");
    RedemptionWindow *w = openWindow();
    lookUp(w, "1001");
    w->ui->redeemedPointsEdit->setText("3");
    w->ui->giftCombo->setEditText("茶杯");
    w->ui->phoneEdit->setText("13");
    QTest::keyClick(w->ui->phoneEdit, Qt::Key_Return);

    QVERIFY(w->ui->hitsPanel->isVisible());
    QCOMPARE(dm_->searchHitsList.rowCount(), 2);
    QCOMPARE(w->ui->phoneEdit->text(), QStringLiteral("13"));
    for (QLineEdit *box : {w->ui->cardEdit, w->ui->occupationEdit, w->ui->nameEdit, w->ui->idNumberEdit, w->ui->mobileEdit, w->ui->sexEdit, w->ui->birthdayEdit,
                           w->ui->addressEdit, w->ui->pointsEdit, w->ui->startDateEdit, w->ui->cashEdit, w->ui->redeemedPointsEdit})
        QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    QCOMPARE(w->ui->giftCombo->count(), 0);
    QVERIFY(w->ui->giftCombo->currentText().isEmpty());
    QCOMPARE(w->ui->reasonCombo->currentText(), QStringLiteral("兑换"));
    QCOMPARE(w->cardNo, QStringLiteral("1001"));

    // A save now has no points shown to check against and writes nothing.
    w->ui->redeemedPointsEdit->setText("1");
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"“”不是有效的数值.", kAppTitle, Icon::Error, Buttons::Ok}));
    QCOMPARE(count("流水记录"), 1);
    QCOMPARE(balance("1001"), 10.0);

    // Picking a hit loads it, card box included, and hides the hits.
    int row = 0;
    while (dm_->searchHitsList.text(row, 0) != QLatin1String("2002"))
        ++row;
    doubleClickHit(w, w->ui->hitsGrid->tableModel()->gridRow(row));
    QCOMPARE(w->ui->cardEdit->text(), QStringLiteral("2002"));
    QCOMPARE(w->cardNo, QStringLiteral("2002"));
    QCOMPARE(w->ui->pointsEdit->text(), QStringLiteral("12.5"));
    QCOMPARE(w->ui->nameEdit->text(), QStringLiteral("李四"));
    QVERIFY(!w->ui->hitsPanel->isVisible());
    QVERIFY(w->ui->reasonCombo->hasFocus());

    // "隐藏" hides a shown panel.
    QTest::keyClick(w->ui->nameEdit, Qt::Key_Return);
    QVERIFY(w->ui->hitsPanel->isVisible());
    w->ui->hideHitsButton->click();
    QVERIFY(!w->ui->hitsPanel->isVisible());
}

void TestRedemption::listsAndReset()
{
    RedemptionWindow *w = openWindow();
    QCOMPARE(w->ui->reasonCombo->count(), 0);
    QCOMPARE(w->ui->giftCombo->count(), 0);
    lookUp(w, "1001");
    w->ui->redeemedPointsEdit->setText("1");
    w->ui->giftCombo->setEditText("保温杯");
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"请填写积分增减原因！", "提示", Icon::Error, Buttons::Ok}));
    QVERIFY(w->ui->reasonCombo->hasFocus());
    QCOMPARE(count("流水记录"), 0);

    w->ui->reasonCombo->setEditText("积分换礼");
    w->ui->saveButton->click();
    QCOMPARE(count("流水记录"), 1);
    // Reset: the new reason is offered and selected, the gift list is empty
    // until it drops down, and the focus is back in the card box.
    QCOMPARE(items(w->ui->reasonCombo), QStringList({"积分换礼"}));
    QCOMPARE(w->ui->reasonCombo->currentText(), QStringLiteral("积分换礼"));
    QCOMPARE(w->ui->giftCombo->count(), 0);
    QVERIFY(w->ui->giftCombo->currentText().isEmpty());
    QVERIFY(w->ui->cardEdit->hasFocus());
    QVERIFY(w->ui->pointsEdit->text().isEmpty());
    QVERIFY(!w->ui->redeemedPointsEdit->isEnabled() && !w->ui->saveButton->isEnabled());

    // Dropping a list down reloads it and keeps the text typed.
    w->ui->giftCombo->setEditText("手");
    w->ui->giftCombo->showPopup();
    w->ui->giftCombo->hidePopup();
    QCOMPARE(items(w->ui->giftCombo), QStringList({"保温杯"}));
    QCOMPARE(w->ui->giftCombo->currentText(), QStringLiteral("手"));

    // The next save has a reason without typing one.
    lookUp(w, "1001");
    w->ui->redeemedPointsEdit->setText("1");
    w->ui->saveButton->click();
    QCOMPARE(balance("1001"), 8.0);
    Redemptions rows;
    QVERIFY(rows.step());
    QCOMPARE(rows.column("增减原因").asString(), QStringLiteral("积分换礼"));
}

void TestRedemption::enterMovesFocus()
{
    RedemptionWindow *w = openWindow();
    lookUp(w, "1001");
    QVERIFY(w->ui->reasonCombo->hasFocus());
    w->ui->reasonCombo->setEditText("兑换");
    QTest::keyClick(w->ui->reasonCombo, Qt::Key_Return);
    QVERIFY(w->ui->redeemedPointsEdit->hasFocus());
    QTest::keyClicks(w->ui->redeemedPointsEdit, "2a-.5");
    QCOMPARE(w->ui->redeemedPointsEdit->text(), QStringLiteral("2.5"));
    QTest::keyClick(w->ui->redeemedPointsEdit, Qt::Key_Return);
    QVERIFY(w->ui->giftCombo->hasFocus());
    QTest::keyClick(w->ui->giftCombo, Qt::Key_Return);
    QVERIFY(w->ui->saveButton->hasFocus());
    // Enter moved the focus only; on the focused button it saves.
    QCOMPARE(count("流水记录"), 0);
    QTest::keyClick(w->ui->saveButton, Qt::Key_Return);
    QCOMPARE(balance("1001"), 7.5);

    w->ui->kindGroup->button(RedemptionWindow::Cash)->click();
    lookUp(w, "1001");
    // Picking a reason moves on like Enter.
    emit w->ui->reasonCombo->activated(0);
    QVERIFY(w->ui->redeemedPointsEdit->hasFocus());
    QTest::keyClick(w->ui->redeemedPointsEdit, Qt::Key_Return);
    QVERIFY(w->ui->cashEdit->hasFocus());
    QTest::keyClicks(w->ui->cashEdit, "1x5");
    QCOMPARE(w->ui->cashEdit->text(), QStringLiteral("15"));
    QTest::keyClick(w->ui->cashEdit, Qt::Key_Return);
    QVERIFY(w->ui->saveButton->hasFocus());
    QCOMPARE(count("流水记录"), 1);
}

HOTEL_TEST_MAIN(TestRedemption)
#include "tst_redemption.moc"
