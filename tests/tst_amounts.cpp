// Amounts and balances at the saves: a Null balance counts as 0, values out
// of range are refused before anything is written, a refusal found in the
// save's transaction reads like the same check elsewhere, and receipts carry
// no control characters from the texts they print.

#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "TestSql.h"


#include "admin/CategoriesWindow.h"
#include "admin/EditCategoryDialog.h"
#include "admin/ShopSettingsWindow.h"
#include "data/DataModule.h"
#include "loss/CardLoss.h"
#include "members/EditMemberDialog.h"
#include "members/ImportMembersDialog.h"
#include "points/ConsumptionWindow.h"
#include "points/PointsHistoryWindow.h"
#include "points/RedemptionWindow.h"
#include "settings/Settings.h"
#include "text/Gbk.h"
#include "ui_CategoriesWindow.h"
#include "ui_ConsumptionWindow.h"
#include "ui_EditCategoryDialog.h"
#include "ui_EditMemberDialog.h"
#include "ui_ImportMembersDialog.h"
#include "ui_MainWindow.h"
#include "ui_PointsHistoryWindow.h"
#include "ui_RedemptionWindow.h"
#include "ui_ShopSettingsWindow.h"
#include "xls/Biff8Writer.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

namespace {

void exec(const QString &sql)
{
    testExec(sql);
}

// The stored balance; NaN for a Null one.
double balance(const QString &card)
{
    const Value v = testValue("select 积分 from 会员卡信息 where 会员卡号 = :c", {{"c", card}});
    return v.isNull() ? qQNaN() : v.asFloat();
}

double sum(const QString &sql, const QString &card)
{
    return testValue(sql, {{"c", card}}).asFloat();
}

// Every row of the tables a save may write, as text.
QStringList dump()
{
    QStringList out;
    for (const char *table : {"会员卡信息", "流水记录", "消费记录", "消费类别"}) {
        Statement s(dataModule->connection, QStringLiteral("select * from %1 order by rowid").arg(QString::fromUtf8(table)));
        while (s.step()) {
            QStringList cells{QString::fromUtf8(table)};
            for (int c = 0; c < s.columnCount(); ++c)
                cells << s.column(c).asString();
            out << cells.join(u'|');
        }
    }
    return out;
}

const QStringList kSuccessTexts = {"增加积分成功！", "兑换积分成功！", "从EXCEL批量导入会员档案成功!",
                                   "新增消费类别成功！", "修改消费类别成功！", "修改成功！"};

const QString kHuge = QStringLiteral("1") + QString(308, u'0');
const QString kTwentyNines(20, u'9');

QString outOfRange(const QString &what)
{
    return what + QStringLiteral("超出范围，必须小于10万亿！");
}

} // namespace

class TestAmounts : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nullBalanceCountsAsZero_data();
    void nullBalanceCountsAsZero();
    void outOfRangeRefused_data();
    void outOfRangeRefused();
    void refusalAtSaveReadsAsElsewhere_data();
    void refusalAtSaveReadsAsElsewhere();
    void receiptsCarryNoControlCharacters();

private:
    ConsumptionWindow *openConsumption();
    RedemptionWindow *openRedemption();
    void consume(const QString &card, const QString &amount);
    void redeem(const QString &card, const QString &points, const QString &gift = QStringLiteral("茶杯"));
    void reverse(const QString &serial);
    QStringList boxesShown() const;

    EditCategoryDialog *categoryDialog_ = nullptr;
};

void TestAmounts::init()
{
    setUpDesk({.operatorNumber = "0001", .now = QDateTime(QDate(2026, 12, 15), QTime(18, 30, 5))});
    for (QAction *a : main_->findChildren<QAction *>())
        a->setEnabled(true);
    categoryDialog_ = new EditCategoryDialog;
    editCategoryDialog = categoryDialog_;
    exec("insert into 消费类别 values ('餐饮', 1)");
    // 1001 and its referrer 8008 hold Null balances, as older imports wrote them.
    exec("insert into 会员卡信息 (会员卡号, 会员姓名, 积分, 引荐人卡号, 引荐人姓名, 会员生日, 起用日期) values "
         "('1001', '张三', null, '8008', '李四', '1980-3-7', '2020-1-2'), "
         "('8008', '李四', null, '', '', '1970-1-1', '2020-1-2'), ('2002', '王五', 30, '', '', '1990-5-5', '2020-1-2')");
}

void TestAmounts::cleanup()
{
    delete categoryDialog_;
    editCategoryDialog = nullptr;
    tearDownDesk();
}

ConsumptionWindow *TestAmounts::openConsumption()
{
    auto *w = openChild<ConsumptionWindow>(main_->ui->consumptionToolAction);
    w->ui->categoryCombo->setCurrentIndex(w->ui->categoryCombo->findText("餐饮"));
    return w;
}

RedemptionWindow *TestAmounts::openRedemption()
{
    return openChild<RedemptionWindow>(main_->ui->openRedemptionAction);
}

void TestAmounts::consume(const QString &card, const QString &amount)
{
    ConsumptionWindow *w = openConsumption();
    lookUp(w, card);
    w->ui->amountEdit->setText(amount);
    w->ui->reasonCombo->setEditText("消费");
    w->ui->saveButton->click();
}

void TestAmounts::redeem(const QString &card, const QString &points, const QString &gift)
{
    RedemptionWindow *w = openRedemption();
    lookUp(w, card);
    w->ui->reasonCombo->setEditText("兑换");
    w->ui->redeemedPointsEdit->setText(points);
    w->ui->giftCombo->setEditText(gift);
    w->ui->saveButton->click();
}

// 删除记录 on the row of that serial in the points log listing the whole ledger.
void TestAmounts::reverse(const QString &serial)
{
    auto *log = openChild<PointsHistoryWindow>(main_->ui->openPointsHistoryAction, false);
    log->ui->queryButton->click();
    ListModel &list = dataModule->ledgerList;
    int row = -1;
    for (int r = 0; r < list.rowCount(); ++r)
        if (list.field(r, list.columnIndex("编号")).asString() == serial)
            row = r;
    QVERIFY(row >= 0);
    list.setCurrentRow(row);
    log->ui->deleteButton->click();
}

QStringList TestAmounts::boxesShown() const
{
    QStringList texts;
    for (const MessageRequest &r : prompts_->asked())
        texts << r.text;
    return texts;
}

// 1001 and its referrer start at Null. After every step each balance is the
// sum of the ledger rows that changed it, as if it had started at 0.
void TestAmounts::nullBalanceCountsAsZero_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<double>("member");
    QTest::addColumn<double>("referrer");

    QTest::newRow("consumed") << QStringList{"consume 7"} << 7.0 << 7.0;
    QTest::newRow("consumed, reversed") << QStringList{"consume 7", "reverse 0000000001"} << 0.0 << 0.0;
    QTest::newRow("consumed, redeemed") << QStringList{"consume 7", "redeem 2.5"} << 4.5 << 7.0;
    QTest::newRow("consumed, redeemed, both reversed")
        << QStringList{"consume 7", "redeem 2.5", "reverse 0000000002", "reverse 0000000001"} << 0.0 << 0.0;
    QTest::newRow("consumed twice, the first reversed")
        << QStringList{"consume 7", "consume 1.25", "reverse 0000000001"} << 1.25 << 1.25;
}

void TestAmounts::nullBalanceCountsAsZero()
{
    QFETCH(QStringList, steps);
    QFETCH(double, member);
    QFETCH(double, referrer);

    for (const QString &step : steps) {
        const QString verb = step.section(u' ', 0, 0);
        const QString value = step.section(u' ', 1);
        prompts_->clear();
        if (verb == "consume")
            consume("1001", value);
        else if (verb == "redeem")
            redeem("1001", value);
        else
            reverse(value);
        const QStringList shown = boxesShown();
        QVERIFY2(shown.contains("增加积分成功！") || shown.contains("兑换积分成功！")
                     || shown.contains("删除成功！如果是错误录入，请重新录入！"),
                 qPrintable(step + ": " + shown.join(" / ")));
        QVERIFY2(!std::isnan(balance("1001")) && !std::isnan(balance("8008")), qPrintable(step));
        QCOMPARE(balance("1001"), sum("select coalesce(sum(增减积分), 0) as s from 流水记录 where 会员卡号 = :c", "1001"));
        QCOMPARE(balance("8008"), sum("select coalesce(sum(增减积分), 0) as s from 流水记录 where 引荐人卡号 = :c", "8008"));
    }
    QCOMPARE(balance("1001"), member);
    QCOMPARE(balance("8008"), referrer);
}

// Each save is refused with its message and writes nothing.
void TestAmounts::outOfRangeRefused_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("setup");  // a statement run first, or empty
    QTest::addColumn<QString>("card");   // the member looked up, or a cell of the workbook
    QTest::addColumn<QString>("value");  // the amount, prices ("|" between), points, cash or ratio
    QTest::addColumn<QString>("message");

    const QString amount = outOfRange("本次消费金额");
    const QString earned = outOfRange("本次增加积分");
    QTest::newRow("consumption, 1 and 308 zeros") << "amount" << "" << "2002" << kHuge << amount;
    QTest::newRow("consumption, twenty nines") << "amount" << "" << "2002" << kTwentyNines << amount;
    QTest::newRow("consumption, 10^13") << "amount" << "" << "2002" << "10000000000000" << amount;
    QTest::newRow("consumption, ratio 1e-320")
        << "amount" << "update 消费类别 set 积分比例 = 1e-320" << "2002" << "5" << earned;
    QTest::newRow("consumption, points past 10^13 at ratio 0.001")
        << "amount" << "update 消费类别 set 积分比例 = 0.001" << "2002" << "99999999999" << earned;
    QTest::newRow("consumption, member's balance past 10^13")
        << "amount" << "" << "2002" << "9999999999980" << outOfRange("会员2002的积分");
    QTest::newRow("consumption, referrer's balance past 10^13")
        << "amount" << "update 会员卡信息 set 积分 = 9999999999990 where 会员卡号 = '8008'" << "1001" << "20"
        << outOfRange("会员8008的积分");
    QTest::newRow("consumption, a price of 1 and 308 zeros")
        << "items" << "" << "2002" << "5|" + kHuge << outOfRange("第2行的金额");
    QTest::newRow("consumption, prices adding up past 10^13")
        << "items" << "" << "2002" << "6000000000000|6000000000000" << amount;
    QTest::newRow("redemption, points of 1 and 308 zeros")
        << "redeem" << "" << "2002" << kHuge << outOfRange("本次兑换积分");
    QTest::newRow("redemption, cash of 1 and 308 zeros")
        << "cash" << "" << "2002" << kHuge << outOfRange("本次兑换现金");
    QTest::newRow("redemption, cash of twenty nines")
        << "cash" << "" << "2002" << kTwentyNines << outOfRange("本次兑换现金");
    QTest::newRow("import, 1E308") << "import" << "" << "number" << "1e308" << outOfRange("第2行的积分“1E308”");
    QTest::newRow("import, -10^13") << "import" << "" << "number" << "-1e13" << outOfRange("第2行的积分“-10000000000000”");
    QTest::newRow("import, twenty nines as text")
        << "import" << "" << "text" << kTwentyNines << outOfRange("第2行的积分“" + kTwentyNines + "”");
    QTest::newRow("import, 10^13") << "import" << "" << "number" << "1e13" << outOfRange("第2行的积分“10000000000000”");
    QTest::newRow("new category, ratio 1e-320") << "category" << "" << "" << "1e-320" << "积分比例太小，无法计算积分！";
    QTest::newRow("category change, ratio 1e-320") << "ratio" << "" << "" << "1e-320" << "积分比例太小，无法计算积分！";
}

void TestAmounts::outOfRangeRefused()
{
    QFETCH(QString, window);
    QFETCH(QString, setup);
    QFETCH(QString, card);
    QFETCH(QString, value);
    QFETCH(QString, message);

    if (!setup.isEmpty())
        exec(setup);
    const QStringList before = dump();
    prompts_->clear();

    if (window == "amount" || window == "items") {
        ConsumptionWindow *w = openConsumption();
        lookUp(w, card);
        if (window == "amount") {
            w->ui->amountEdit->setText(value);
        } else {
            const QStringList prices = value.split(u'|');
            for (int row = 1; row <= prices.size(); ++row) {
                w->setCell(row, 1, QStringLiteral("茶%1").arg(row));
                w->setCell(row, 2, prices.at(row - 1));
            }
            w->ui->itemsTable->setFocus();
            w->ui->reasonCombo->setFocus();
        }
        // The points rule or leaving the grid said so already; the save says it again.
        QCOMPARE(prompts_->asked().size() > 0 ? prompts_->last().text : message, message);
        w->ui->reasonCombo->setEditText("消费");
        w->ui->saveButton->click();
        QVERIFY(w->memberLoaded());
    } else if (window == "redeem" || window == "cash") {
        RedemptionWindow *w = openRedemption();
        w->ui->kindGroup->button(window == "cash" ? RedemptionWindow::Cash : RedemptionWindow::Gift)->click();
        lookUp(w, card);
        w->ui->reasonCombo->setEditText("兑换");
        w->ui->redeemedPointsEdit->setText(window == "cash" ? QStringLiteral("5") : value);
        if (window == "cash")
            w->ui->cashEdit->setText(value);
        w->ui->saveButton->click();
        QVERIFY(w->ui->saveButton->isEnabled());
    } else if (window == "import") {
        const QString path = folder_->file("members.xls");
        Biff8Writer book("sheet1");
        const QStringList &columns = ImportMembersDialog::columns();
        for (int c = 0; c < columns.size(); ++c)
            book.setCell(0, c, columns.at(c));
        book.setCell(1, int(columns.indexOf("会员卡号")), QStringLiteral("3003"));
        book.setCell(1, int(columns.indexOf("会员姓名")), QStringLiteral("赵六"));
        const int points = int(columns.indexOf("积分"));
        if (card == "text")
            book.setCell(1, points, value);
        else
            book.setCell(1, points, value.toDouble());
        book.save(path);
        ImportMembersDialog dialog;
        dialog.show();
        dialog.ui->pathEdit->setText(path);
        dialog.ui->importButton->click();
        QVERIFY(dialog.isVisible());
    } else if (window == "category") {
        auto *w = openChild<CategoriesWindow>(main_->ui->openCategoriesAction);
        w->ui->nameEdit->setText("洗浴");
        w->ui->ratioEdit->setText(value);
        w->ui->saveButton->click();
        QVERIFY(w->ui->ratioEdit->hasFocus() || !w->isActiveWindow());
    } else {
        categoryDialog_->ui->nameEdit->setText("餐饮");
        categoryDialog_->ui->ratioEdit->setText(value);
        categoryDialog_->ui->saveButton->click();
    }

    QVERIFY2(!prompts_->asked().isEmpty(), "no box");
    QCOMPARE(prompts_->last().text, message);
    if (window != "import")
        QCOMPARE(prompts_->last(), (MessageRequest{message, "提示", Icon::Error, Buttons::Ok}));
    for (const QString &success : kSuccessTexts)
        QVERIFY2(!boxesShown().contains(success), qPrintable(success));
    QCOMPARE(dump(), before);
}

// A refusal found in the save's transaction shows the box that the same
// check shows where it is made outside a save, and the window then shows
// the member as stored now.
void TestAmounts::refusalAtSaveReadsAsElsewhere_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("change");

    for (const char *window : {"consumption", "redemption", "modify"})
        QTest::addRow("%s, verbally lost since", window) << window << "reported";
    QTest::newRow("redemption, points spent since") << "redemption" << "spent";
}

void TestAmounts::refusalAtSaveReadsAsElsewhere()
{
    QFETCH(QString, window);
    QFETCH(QString, change);

    ConsumptionWindow *consumption = nullptr;
    RedemptionWindow *redemption = nullptr;
    std::unique_ptr<EditMemberDialog> dialog;
    if (window == "consumption") {
        consumption = openConsumption();
        lookUp(consumption, "2002");
        consumption->ui->amountEdit->setText("30");
        consumption->ui->reasonCombo->setEditText("消费");
    } else if (window == "redemption") {
        redemption = openRedemption();
        lookUp(redemption, "2002");
        QCOMPARE(redemption->ui->pointsEdit->text(), QStringLiteral("30"));
        redemption->ui->reasonCombo->setEditText("兑换");
        redemption->ui->redeemedPointsEdit->setText("5");
        redemption->ui->giftCombo->setEditText("茶杯");
    } else {
        dialog = std::make_unique<EditMemberDialog>();
        dialog->show();
        lookUp(dialog.get(), "2002");
        QVERIFY(dialog->ui->saveButton->isEnabled());
    }

    // Another window changes the member meanwhile.
    exec(change == "spent" ? "update 会员卡信息 set 积分 = 2, 地址 = '西湖' where 会员卡号 = '2002'"
                           : "update 会员卡信息 set 积分 = 12, 地址 = '西湖' where 会员卡号 = '2002'");
    if (change == "reported")
        QVERIFY(dataModule->save([] { cardloss::reportVerbal(loadedCard("2002"), "x", "0001"); }, {}));

    const QStringList before = dump();
    prompts_->clear();
    if (consumption)
        consumption->ui->saveButton->click();
    else if (redemption)
        redemption->ui->saveButton->click();
    else
        dialog->ui->saveButton->click();
    QCOMPARE(prompts_->asked().size(), 1);
    const MessageRequest atSave = prompts_->last();
    QCOMPARE(dump(), before);

    // The same check made where it needs no transaction.
    prompts_->clear();
    if (change == "spent") {
        redemption->ui->saveButton->click();
    } else {
        EditMemberDialog other;
        other.show();
        lookUp(&other, "2002");
    }
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(atSave, prompts_->last());

    // The window shows the member as stored.
    if (consumption || redemption) {
        const auto *points = consumption ? consumption->ui->pointsEdit : redemption->ui->pointsEdit;
        const auto *address = consumption ? consumption->ui->addressEdit : redemption->ui->addressEdit;
        QCOMPARE(points->text(), change == "spent" ? QStringLiteral("2") : QStringLiteral("12"));
        QCOMPARE(address->text(), QStringLiteral("西湖"));
    }
}

// Control characters pasted into the texts a receipt prints never reach the
// device; the receipt's own commands do.
void TestAmounts::receiptsCarryNoControlCharacters()
{
    const QString device = folder_->file("receipt.prn");
    settings::writeBool(settings::kPrintReceipt, true);
    settings::writeString(settings::kPrinterPort, device);
    settings::writeString(settings::kShopName, QStringLiteral("金龙\x1b@大酒店"));
    settings::writeString(settings::kReceiptTail, QStringLiteral("谢谢\x1bp\x07\x19光临"));
    exec("update 会员卡信息 set 会员姓名 = '王' || char(7) || '五' where 会员卡号 = '2002'");

    const auto printed = [&] {
        QFile f(device);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        f.close();
        QFile::remove(device);
        return bytes;
    };
    // What is left once the receipt's own commands and line ends are taken out.
    const auto controlBytes = [](QByteArray bytes) {
        for (const char *command : {"\x1b\x70\x07", "\x0b\x1b\x4a\x8c", "\r\n", "\n"})
            bytes.replace(command, "");
        QByteArray controls;
        for (char c : bytes)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                controls += c;
        return controls;
    };
    const QByteArray end = QByteArray::fromHex("0b1b4a8c0d0a0a0d0a");

    ConsumptionWindow *w = openConsumption();
    lookUp(w, "2002");
    w->setCell(1, 1, QStringLiteral("啤\x1b\x70\x00\x19酒\x07"));
    w->setCell(1, 2, "10");
    w->setCell(2, 1, QStringLiteral("茶\t\x7f\u0085水"));
    w->setCell(2, 2, "5");
    w->ui->itemsTable->setFocus();
    w->ui->reasonCombo->setFocus();
    w->ui->reasonCombo->setEditText("消费");
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("增加积分成功！"));
    QByteArray bytes = printed();
    QCOMPARE(controlBytes(bytes), QByteArray());
    QVERIFY(bytes.endsWith(end));
    for (const QString &shown : {QStringLiteral("金龙@大酒店\r\n"), QStringLiteral("会员姓名： 王五\r\n"),
                                 QStringLiteral("消费项目： 啤p酒\r\n"), QStringLiteral("消费项目： 茶水\r\n"),
                                 QStringLiteral("谢谢p光临\r\n")})
        QVERIFY2(bytes.contains(gbk::toGbk(shown)), qPrintable(shown));

    redeem("2002", "5", QStringLiteral("茶\x1b\x70\x07杯"));
    QCOMPARE(prompts_->last().text, QStringLiteral("兑换积分成功！"));
    bytes = printed();
    QCOMPARE(controlBytes(bytes), QByteArray());
    QVERIFY(bytes.endsWith(end));
    QVERIFY(bytes.contains(gbk::toGbk(QStringLiteral("兑换礼品： 茶p杯\r\n"))));

    // The test receipt keeps its drawer pulse.
    auto *shop = openChild<ShopSettingsWindow>(main_->ui->openShopSettingsAction, false);
    shop->ui->printTestButton->click();
    bytes = printed();
    QCOMPARE(controlBytes(bytes), QByteArray());
    QVERIFY(bytes.endsWith(QByteArray::fromHex("1b70070d0a") + end));
    QVERIFY(bytes.contains(gbk::toGbk(QStringLiteral("谢谢p光临\r\n"))));
}

HOTEL_TEST_MAIN(TestAmounts)
#include "tst_amounts.moc"
