// The points ledger across windows: saves for a member looked up before a
// change made elsewhere, the referrer a consumption credits, points rounded
// where they enter, and reversals of rows that moved with their card.

#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "TestSql.h"

#include "admin/Maintenance.h"
#include "data/DataModule.h"
#include "db/Statement.h"
#include "xls/Biff8Writer.h"
#include "loss/CardLoss.h"
#include "loss/FormalLossWindow.h"
#include "loss/VerbalLossWindow.h"
#include "members/ImportMembersDialog.h"
#include "members/TeamDialog.h"
#include "members/NewMemberWindow.h"
#include "members/EditMemberDialog.h"
#include "points/Ledger.h"
#include "points/ConsumptionWindow.h"
#include "points/RedemptionWindow.h"
#include "points/PointsHistoryWindow.h"
#include "ui_ImportMembersDialog.h"
#include "ui_RedemptionWindow.h"
#include "ui_FormalLossWindow.h"
#include "ui_VerbalLossWindow.h"
#include "ui_MainWindow.h"
#include "ui_ConsumptionWindow.h"
#include "ui_PointsHistoryWindow.h"
#include "ui_NewMemberWindow.h"
#include "ui_EditMemberDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs one statement on the data module's connection with its named parameters bound; the tests
// use it to change rows directly, outside any window's checks.
void exec(const QString &sql, std::initializer_list<std::pair<QString, QVariant>> params = {})
{
    Statement(dataModule->connection, sql, params).exec();
}

// Reads a card's stored balance straight from the member table, or NaN when no row has that
// number, so a vanished card never reads as a balance of zero.
double points(const QString &card)
{
    Statement s(dataModule->connection, "select 积分 from 会员卡信息 where 会员卡号 = :c", {{"c", card}});
    return s.step() ? s.column("积分").asFloat() : qQNaN();
}

// Every row of the tables a save may touch, as text.
QStringList dump()
{
    QStringList out;
    // These six tables are the ones compared before and after a refused save; a change to any
    // other table would pass unnoticed.
    for (const char *table : {"会员卡信息", "流水记录", "消费记录", "挂失记录", "口头挂失记录", "团队"}) {
        // Ordering by rowid keeps two dumps of unchanged tables identical, and the table name that
        // leads each line lets a caller filter one table's rows by that prefix.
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

// Ledger and item rows that name a card a formal loss report retired.
int rowsNamingRetiredCards()
{
    // Counts rows in the ledger and item tables whose member or referrer column still holds a card
    // number the loss table records as old; every test expects zero, so a replacement must carry
    // each such row to the new number.
    int n = 0;
    for (const char *table : {"流水记录", "消费记录"}) {
        Statement s(dataModule->connection,
                    QStringLiteral("select count(*) as n from %1 where 会员卡号 in (select 旧卡号 from 挂失记录) "
                                   "or 引荐人卡号 in (select 旧卡号 from 挂失记录)")
                        .arg(QString::fromUtf8(table)));
        s.step();
        // The count comes back as a float column and is added as a whole number across both
        // tables.
        n += static_cast<int>(s.column("n").asFloat());
    }
    return n;
}

// The changes another window makes, through the statements those windows run.
void replaceElsewhere(const QString &oldCard, const QString &newCard)
{
    // Replaces the card inside one data-module save using the card as it is loaded now, the way
    // another window would. A failed save makes QVERIFY return from this helper only, so the
    // calling test goes on but is already marked failed.
    QVERIFY(dataModule->save([&] { cardloss::replaceCard({loadedCard(oldCard), newCard, "x", "0", "0001"}); }, {}));
}

void reportElsewhere(const QString &card)
{
    // Makes a verbal loss report for the card in its own save, as a second window would.
    QVERIFY(dataModule->save([&] { cardloss::reportVerbal(loadedCard(card), "x", "0001"); }, {}));
}

void cancelElsewhere(const QString &card)
{
    // Cancels the card's verbal loss in its own save; the card must already be reported.
    QVERIFY(dataModule->save([&] { cardloss::cancelVerbal(loadedCard(card), "0001"); }, {}));
}

// The message each successful save in the windows used here shows; a refused save must show none
// of them.
const QStringList kSuccessTexts = {"增加积分成功！",   "兑换积分成功！",     "修改成功！",
                                   "删除成功！",       "口头挂失成功！",     "取消口头挂失成功！",
                                   "会员卡挂失、补发新卡成功!", "删除成功！如果是错误录入，请重新录入！"};

} // namespace

// Drives the points windows against one shared database, and checks the tables directly through
// Statement and the helpers above rather than through what a window displays.
class TestPointsLedger : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void staleMemberRefused_data();
    void staleMemberRefused();
    void referrerReadAtSave_data();
    void referrerReadAtSave();
    void pointsRoundedWhereTheyEnter_data();
    void pointsRoundedWhereTheyEnter();
    void importedPointsRounded();
    void reversalOfListedRow_data();
    void reversalOfListedRow();

private:
    ConsumptionWindow *openConsumption();
    RedemptionWindow *openRedemption();
    PointsHistoryWindow *openLog();
    void consume(const QString &card, const QString &amount);
    void redeem(const QString &card, const QString &pointsText);
    void reverseListed(PointsHistoryWindow *log, const QString &serial);
    QStringList boxesShown() const;

    // The test owns this dialog and also installs it as the global teamDialog, so the member
    // dialog's team button reaches it; cleanup deletes it and clears the global again.
    TeamDialog *team_ = nullptr;
};

void TestPointsLedger::init()
{
    // Each test starts from a fresh desk with operator 0001 and a fixed clock, so ledger rows and
    // serials begin again from an empty ledger.
    setUpDesk({.operatorNumber = "0001", .now = QDateTime(QDate(2026, 12, 15), QTime(18, 30, 5))});
    // Enabling every action lets each window below be opened by triggering its action.
    for (QAction *a : main_->findChildren<QAction *>())
        a->setEnabled(true);
    team_ = new TeamDialog;
    teamDialog = team_;
    // A single consumption category, which openConsumption selects in every consumption window.
    exec("insert into 消费类别 values ('餐饮', 1)");
    // Three members: 1002 with 10 points, referred by 8008 with 50 points, and 2002 with 0 points
    // and no referrer. The referrer columns of 1002 decide who a consumption by 1002 credits.
    exec("insert into 会员卡信息 (会员卡号, 会员姓名, 会员生日, 起用日期, 积分, 引荐人卡号, 引荐人姓名) values "
         "('1002', '张三', '1980-3-7', '2020-1-2', 10, '8008', '李四'), "
         "('8008', '李四', '1970-1-1', '2020-1-2', 50, '', ''), "
         "('2002', '王五', '1990-5-5', '2020-1-2', 0, '', '')");
    // A team row pairing 8008 with 1002.
    exec("insert into 团队 values ('8008', '李四', '1002', '张三')");
}

void TestPointsLedger::cleanup()
{
    delete team_;
    teamDialog = nullptr;
    tearDownDesk();
}

ConsumptionWindow *TestPointsLedger::openConsumption()
{
    auto *w = openChild<ConsumptionWindow>(main_->ui->consumptionToolAction);
    // findText returns -1 when the category is absent, which leaves the combo with nothing
    // selected.
    w->ui->categoryCombo->setCurrentIndex(w->ui->categoryCombo->findText("餐饮"));
    return w;
}

RedemptionWindow *TestPointsLedger::openRedemption()
{
    return openChild<RedemptionWindow>(main_->ui->openRedemptionAction);
}

// The points log listing the whole ledger as it is now.
PointsHistoryWindow *TestPointsLedger::openLog()
{
    // reverseListed searches dataModule->ledgerList, so the query has to run before any reversal;
    // rows saved after this point are not in the list until it is queried again.
    auto *log = openChild<PointsHistoryWindow>(main_->ui->openPointsHistoryAction, false);
    log->ui->queryButton->click();
    return log;
}

// The window derives the earned points from the amount. In reversalOfListedRow, consuming 30 adds
// 30 to 1002 and 30 to its referrer 8008.
void TestPointsLedger::consume(const QString &card, const QString &amount)
{
    ConsumptionWindow *w = openConsumption();
    lookUp(w, card);
    w->ui->amountEdit->setText(amount);
    w->ui->reasonCombo->setEditText("消费");
    w->ui->saveButton->click();
}

// The gift and reason are filled in so the window has every field it needs to save.
void TestPointsLedger::redeem(const QString &card, const QString &pointsText)
{
    RedemptionWindow *w = openRedemption();
    lookUp(w, card);
    w->ui->reasonCombo->setEditText("兑换");
    w->ui->redeemedPointsEdit->setText(pointsText);
    w->ui->giftCombo->setEditText("茶杯");
    w->ui->saveButton->click();
}

// Picks the last list row whose serial matches and makes it the list's current row, because the
// delete button reverses the current row of this shared list. With no match, QVERIFY returns
// before anything is clicked.
void TestPointsLedger::reverseListed(PointsHistoryWindow *log, const QString &serial)
{
    ListModel &list = dataModule->ledgerList;
    int row = -1;
    for (int r = 0; r < list.rowCount(); ++r)
        if (list.field(r, list.columnIndex("编号")).asString() == serial)
            row = r;
    QVERIFY(row >= 0);
    list.setCurrentRow(row);
    log->ui->deleteButton->click();
}

// Texts of every prompt recorded since prompts_ was last cleared, in the order they were asked.
QStringList TestPointsLedger::boxesShown() const
{
    QStringList texts;
    for (const ui::MessageRequest &r : prompts_->asked())
        texts << r.text;
    return texts;
}

// A window looks 1002 up; then another window replaces the card, deletes the
// member (and gives the number to another member), reports or cancels its
// verbal loss, or spends its points; then the first window saves. The save is
// refused with the text for that case and changes nothing.
void TestPointsLedger::staleMemberRefused_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("refusal");

    // The refusal for a card number that no longer names the member looked up, whether the row was
    // replaced, deleted or now belongs to someone else.
    const QString gone = "此卡号不存在！";
    const QString blocked = "此卡已经口头挂失，不能使用!";
    // Each of the five windows that work on a looked-up member faces a replacement, a deletion and
    // a verbal report made after its lookup.
    for (const char *window : {"consumption", "redemption", "modify", "delete", "team"}) {
        QTest::addRow("%s, card replaced", window) << window << "replaced" << gone;
        QTest::addRow("%s, member deleted", window) << window << "deleted" << gone;
        QTest::addRow("%s, verbally lost", window) << window << "reported" << blocked;
    }
    // Only redemption checks the balance: 1002 drops to 2 points while the window still means to
    // redeem 5.
    QTest::newRow("redemption, points spent") << "redemption" << "spent" << "兑换积分大于现有积分，不能保存！";
    QTest::newRow("verbal report, card replaced") << "report" << "replaced" << gone;
    QTest::newRow("verbal report, member deleted") << "report" << "deleted" << gone;
    // Rows for the verbal loss window and the replacement window, each meeting the changes that
    // matter to it.
    QTest::newRow("verbal report, reported meanwhile") << "report" << "reported" << "此卡号已经口头挂失！";
    QTest::newRow("cancellation, card replaced") << "cancel" << "replaced" << gone;
    // The test reports 1002 before this lookup, and the cancellation elsewhere then leaves nothing
    // to cancel.
    QTest::newRow("cancellation, cancelled meanwhile") << "cancel" << "cancelled" << "此卡号还没有口头挂失！";
    QTest::newRow("replacement, card replaced") << "replace" << "replaced" << gone;
    QTest::newRow("replacement, member deleted") << "replace" << "deleted" << gone;
    // All eight windows meet a number reused after the member is deleted, either by a new member
    // or by replacing another card onto that number.
    for (const char *window : {"consumption", "redemption", "modify", "delete", "team", "report", "cancel", "replace"}) {
        QTest::addRow("%s, member deleted, number given to a new member", window) << window << "retaken" << gone;
        QTest::addRow("%s, member deleted, number taken by a replacement", window) << window << "replaced onto" << gone;
    }
    // Initialisation clears the data; a new 1002 is then inserted, and it must not be mistaken for
    // the member that was looked up.
    QTest::newRow("consumption, data initialised, number given again") << "consumption" << "initialised" << gone;
}

void TestPointsLedger::staleMemberRefused()
{
    QFETCH(QString, window);
    QFETCH(QString, change);
    QFETCH(QString, refusal);

    // The cancellation window can only look up a card that has a verbal report, so one is made
    // first.
    if (window == "cancel")
        reportElsewhere("1002");

    // Each branch prepares its window with a lookup of 1002 now and stores the click in save, so
    // that the click only happens after the change below.
    std::function<void()> save;
    // Keeps the member dialog alive until the test returns, because the stored click points into
    // it.
    std::unique_ptr<EditMemberDialog> dialog;
    bool teamShown = false;
    if (window == "consumption") {
        ConsumptionWindow *w = openConsumption();
        lookUp(w, "1002");
        w->ui->amountEdit->setText("30");
        w->ui->reasonCombo->setEditText("消费");
        save = [w] { w->ui->saveButton->click(); };
    } else if (window == "redemption") {
        RedemptionWindow *w = openRedemption();
        lookUp(w, "1002");
        w->ui->reasonCombo->setEditText("兑换");
        w->ui->redeemedPointsEdit->setText("5");
        w->ui->giftCombo->setEditText("茶杯");
        save = [w] { w->ui->saveButton->click(); };
    } else if (window == "modify" || window == "delete" || window == "team") {
        dialog = std::make_unique<EditMemberDialog>();
        dialog->show();
        lookUp(dialog.get(), "1002");
        // An enabled save button shows the lookup accepted 1002 before anything changed.
        QVERIFY(dialog->ui->saveButton->isEnabled());
        // A new name gives a modify save something to write, so a save that went through would
        // show in the dump.
        dialog->ui->nameEdit->setText("张三丰");
        QPushButton *button = window == "modify" ? dialog->ui->saveButton
                              : window == "delete" ? dialog->ui->deleteButton
                                                   : dialog->ui->teamButton;
        // The team button may open team_ in its own event loop. The zero-delay timer fires inside
        // that loop, records whether the dialog became visible and closes it so the click returns;
        // processEvents runs the timer when no such loop ran. teamShown is captured by reference
        // and outlives the call.
        save = [this, button, &teamShown] {
            QTimer::singleShot(0, [this, &teamShown] {
                teamShown = team_->isVisible();
                team_->close();
            });
            button->click();
            QCoreApplication::processEvents();
        };
    } else if (window == "report" || window == "cancel") {
        auto *w = openChild<VerbalLossWindow>(main_->ui->openVerbalLossAction);
        // The mode is chosen before the lookup, so the lookup applies that mode's rules.
        w->ui->choiceGroup->button(window == "cancel" ? VerbalLossWindow::Cancel : VerbalLossWindow::Report)->click();
        lookUp(w, "1002");
        QVERIFY(w->ui->saveButton->isEnabled());
        save = [w] { w->ui->saveButton->click(); };
    } else {
        // The remaining window is the formal loss window; the 7002 it would issue is not in use by
        // any member.
        auto *w = openChild<FormalLossWindow>(main_->ui->openFormalLossAction);
        lookUp(w, "1002");
        w->ui->newCardEdit->setText("7002");
        save = [w] { w->ui->saveButton->click(); };
    }

    // Every change happens between the lookup and the save. For example, replaced turns 1002 into
    // 6002, so the window's 1002 no longer exists.
    if (change == "replaced")
        replaceElsewhere("1002", "6002");
    else if (change == "deleted")
        exec("delete from 会员卡信息 where 会员卡号 = '1002'");
    else if (change == "reported")
        reportElsewhere("1002");
    else if (change == "cancelled")
        cancelElsewhere("1002");
    else if (change == "spent")
        exec("update 会员卡信息 set 积分 = 2 where 会员卡号 = '1002'");
    // For these changes the old 1002 goes away and a different member ends up with the number.
    if (change == "retaken" || change == "replaced onto") {
        // The member window deletes 1002; its lookup refuses a lost card.
        if (window == "cancel")
            cancelElsewhere("1002");
        // A second member dialog deletes 1002 through the normal path, and the test checks that it
        // reports success.
        EditMemberDialog other;
        other.show();
        lookUp(&other, "1002");
        other.ui->deleteButton->click();
        QCOMPARE(prompts_->last().text, QStringLiteral("删除成功！"));
        // retaken gives 1002 to a brand-new member; replaced onto instead replaces 2002 with 1002,
        // so the new holder keeps 2002's history.
        if (change == "retaken") {
            auto *w = openChild<NewMemberWindow>(main_->ui->openNewMemberAction);
            w->ui->cardEdit->setText("1002");
            w->ui->nameEdit->setText("赵六");
            w->ui->saveButton->click();
            QCOMPARE(prompts_->last().text, QStringLiteral("新增会员成功！"));
        } else {
            replaceElsewhere("2002", "1002");
        }
        // The new holder has points to spend and, for the cancellation, a report to cancel.
        exec("update 会员卡信息 set 积分 = 100 where 会员卡号 = '1002'");
        if (window == "cancel")
            reportElsewhere("1002");
    } else if (change == "initialised") {
        // Initialisation must succeed before a fresh 1002 is inserted with no referrer and 0
        // points.
        maintenance::runInitialisation();
        QCOMPARE(prompts_->last().text, QStringLiteral("初始化成功！"));
        exec("insert into 会员卡信息 (会员卡号, 会员姓名, 积分) values ('1002', '赵六', 0)");
    }

    // The snapshot is taken after every change, so any difference afterwards comes from the stale
    // save alone. Clearing the prompts leaves only that save's messages.
    const QStringList before = dump();
    prompts_->clear();
    save();

    const QStringList shown = boxesShown();
    // The failure message lists every box shown, to tell a wrong refusal from no refusal.
    QVERIFY2(shown.contains(refusal), qPrintable(shown.join(" / ")));
    for (const QString &success : kSuccessTexts)
        QVERIFY2(!shown.contains(success), qPrintable(success));
    // A stale team click must be refused before the team dialog opens.
    QVERIFY(!teamShown);
    QCOMPARE(dump(), before);
    // Refusing must also leave no ledger or item row naming a retired card.
    QCOMPARE(rowsNamingRetiredCards(), 0);
}

// 1002 is loaded in the consumption window with its referrer 8008 shown;
// meanwhile the referrer is replaced, deleted (and its number given to a new
// member), or the member's referrer is changed. The referrer credited is the
// one the member's row names at the save, the ledger row names it only when
// it was credited, and a reversal takes back exactly that.
void TestPointsLedger::referrerReadAtSave_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("credited"); // card whose balance rose by 30, or empty
    QTest::addColumn<QString>("creditedName");
    // The credited card's balance before the save; 9008 inherits the 50 points of 8008 when it is
    // replaced.
    QTest::addColumn<double>("openingOfCredited");

    QTest::newRow("referrer replaced") << "replaced" << "9008" << "李四" << 50.0;
    // With 8008 deleted nobody is credited, and both referrer columns of the new rows stay empty.
    QTest::newRow("referrer deleted, number given again") << "deleted" << "" << "" << 0.0;
    QTest::newRow("referrer changed in the member window") << "changed" << "2002" << "王五" << 0.0;
}

void TestPointsLedger::referrerReadAtSave()
{
    QFETCH(QString, change);
    QFETCH(QString, credited);
    QFETCH(QString, creditedName);
    QFETCH(double, openingOfCredited);

    ConsumptionWindow *w = openConsumption();
    lookUp(w, "1002");
    // The window shows the referrer it loaded, so the row shows the save ignores this field in
    // favour of the member's row.
    QCOMPARE(w->ui->referrerCardEdit->text(), QStringLiteral("8008"));
    w->ui->amountEdit->setText("30");
    w->ui->reasonCombo->setEditText("消费");
    // One item line, so the item table also gets a row whose referrer columns are checked.
    w->setCell(1, 1, "啤酒");
    w->setCell(1, 2, "30");

    if (change == "replaced") {
        replaceElsewhere("8008", "9008");
    } else if (change == "deleted") {
        exec("delete from 会员卡信息 where 会员卡号 = '8008'");
    } else {
        EditMemberDialog dialog;
        dialog.show();
        dialog.ui->cardEdit->setText("1002");
        // Return in the card field runs the dialog's lookup before the referrer is edited.
        QTest::keyClick(dialog.ui->cardEdit, Qt::Key_Return);
        dialog.ui->referrerCardEdit->setText("2002");
        dialog.ui->referrerNameEdit->setText("王五");
        dialog.ui->saveButton->click();
        QCOMPARE(prompts_->last().text, QStringLiteral("修改成功！"));
    }

    w->ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("增加积分成功！"));
    // The member goes from 10 to 40, so a consumption of 30 earns 30 points here.
    QCOMPARE(points("1002"), 40.0);
    // For example, when 8008 is replaced, 9008 goes from 50 to 80.
    if (!credited.isEmpty())
        QCOMPARE(points(credited), openingOfCredited + 30);
    // When the referrer is changed, the old referrer 8008 is not credited and keeps its 50.
    if (change == "changed")
        QCOMPARE(points("8008"), 50.0);
    // Each table holds exactly one row, naming the referrer that was credited, or empty for
    // nobody.
    for (const char *table : {"流水记录", "消费记录"}) {
        Statement s(dataModule->connection,
                    QStringLiteral("select 引荐人卡号, 引荐人姓名 from %1").arg(QString::fromUtf8(table)));
        QVERIFY(s.step());
        QCOMPARE(s.column("引荐人卡号").asString(), credited);
        QCOMPARE(s.column("引荐人姓名").asString(), creditedName);
        QVERIFY(!s.step());
    }
    QCOMPARE(rowsNamingRetiredCards(), 0);

    // A new member under the deleted referrer's number is no part of the row.
    if (change == "deleted")
        exec("insert into 会员卡信息 (会员卡号, 会员姓名, 积分) values ('8008', '新会员', 0)");

    // Serial 0000000001 is the first ledger row, the consumption just saved.
    PointsHistoryWindow *log = openLog();
    reverseListed(log, "0000000001");
    QCOMPARE(prompts_->last().text, QStringLiteral("删除成功！如果是错误录入，请重新录入！"));
    // The reversal takes the 30 back from the member, leaving 10.
    QCOMPARE(points("1002"), 10.0);
    if (!credited.isEmpty())
        QCOMPARE(points(credited), openingOfCredited);
    // The new member now holding 8008 was never credited, so the reversal must not debit it.
    if (change == "deleted")
        QCOMPARE(points("8008"), 0.0);
}

// Points typed or computed are rounded once, and that one value goes to the
// limit check, the balance and the ledger; a reversal then restores the
// opening balance exactly, however often it is repeated.
void TestPointsLedger::pointsRoundedWhereTheyEnter_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<double>("opening");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("ledger"); // 增减积分 stored; 0 with a refusal
    QTest::addColumn<QString>("refusal");

    // The typed 0.005 enters as 0.01, so the balance goes from 0.5 to 0.49.
    QTest::newRow("redemption of 0.005") << "redemption" << 0.5 << "0.005" << -0.01 << "";
    // The test expects 1.005 to enter as 1.00, leaving 99.5 of 100.5.
    QTest::newRow("redemption of 1.005") << "redemption" << 100.5 << "1.005" << -1.0 << "";
    // 10.004 rounds to 10.00, which equals the balance, so the limit check must see the rounded
    // value and allow it.
    QTest::newRow("redemption rounding to the whole balance") << "redemption" << 10.0 << "10.004" << -10.0 << "";
    // 0.004 rounds to zero, and the zero-points refusal must follow from that rounded value.
    QTest::newRow("redemption rounding to zero") << "redemption" << 0.5 << "0.004" << 0.0
                                                << "兑换积分小于或等于零，不能保存！";
    // Earned points typed into a consumption are rounded the same way: 0.125 enters as 0.13.
    QTest::newRow("consumption points of 0.125") << "consumption" << 10.0 << "0.125" << 0.13 << "";
}

void TestPointsLedger::pointsRoundedWhereTheyEnter()
{
    QFETCH(QString, window);
    QFETCH(double, opening);
    QFETCH(QString, typed);
    QFETCH(double, ledger);
    QFETCH(QString, refusal);

    // The opening balance is put on 2002, which has no referrer, so only one balance moves.
    exec("update 会员卡信息 set 积分 = :p where 会员卡号 = '2002'", {{"p", opening}});
    // Three save-and-reverse cycles: each reversal must restore the exact opening balance, so any
    // drift would show in a later cycle.
    for (int cycle = 0; cycle < 3; ++cycle) {
        prompts_->clear();
        if (window == "redemption") {
            redeem("2002", typed);
        } else {
            ConsumptionWindow *w = openConsumption();
            lookUp(w, "2002");
            // The earned points are typed directly, with no amount, so the typed text is what gets
            // rounded.
            w->ui->earnedPointsEdit->setText(typed);
            w->ui->reasonCombo->setEditText("消费");
            w->ui->saveButton->click();
        }
        // A refused save leaves the balance and the ledger untouched, and there is nothing to
        // repeat.
        if (!refusal.isEmpty()) {
            QCOMPARE(prompts_->last().text, refusal);
            QCOMPARE(points("2002"), opening);
            QVERIFY(dump().filter("流水记录|").isEmpty());
            return;
        }
        {
            // Exactly one ledger row exists, since each cycle's reversal deleted the row of the
            // cycle before.
            Statement ledgerRows(dataModule->connection, "select 增减积分 from 流水记录");
            QVERIFY(ledgerRows.step());
            QCOMPARE(ledgerRows.column("增减积分").asFloat(), ledger);
            QVERIFY(!ledgerRows.step());
        }
        // roundTwoDecimals takes the binary noise out of the expected sum, for example 0.5 - 0.01
        // = 0.49.
        QCOMPARE(points("2002"), roundTwoDecimals(opening + ledger));

        // The test expects serial 0000000001 again in every cycle, once the previous cycle's row
        // has been deleted.
        reverseListed(openLog(), "0000000001");
        QCOMPARE(prompts_->last().text, QStringLiteral("删除成功！如果是错误录入，请重新录入！"));
        QCOMPARE(points("2002"), opening);
    }
}

// Imported points are rounded as balances are, so later changes add up.
void TestPointsLedger::importedPointsRounded()
{
    const QString path = folder_->file("members.xls");
    Biff8Writer book("sheet1");
    // The header row spells out the import dialog's columns in its own order, and each data cell
    // is placed by looking its column up in that list.
    const QStringList &columns = ImportMembersDialog::columns();
    for (int c = 0; c < columns.size(); ++c)
        book.setCell(0, c, columns.at(c));
    book.setCell(1, int(columns.indexOf("会员卡号")), QStringLiteral("3003"));
    book.setCell(1, int(columns.indexOf("会员姓名")), QStringLiteral("赵六"));
    // 3003 gets its points as a number cell, while 3004 below gets them as text with no name, so
    // both kinds of cell are rounded.
    book.setCell(1, int(columns.indexOf("积分")), 12.345);
    book.setCell(2, int(columns.indexOf("会员卡号")), QStringLiteral("3004"));
    book.setCell(2, int(columns.indexOf("积分")), QStringLiteral("1.005"));
    book.save(path);

    ImportMembersDialog dialog;
    dialog.show();
    dialog.ui->pathEdit->setText(path);
    dialog.ui->importButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("从EXCEL批量导入会员档案成功!"));
    // 12.345 is stored as 12.35, and the text 1.005 as 1.00.
    QCOMPARE(points("3003"), 12.35);
    QCOMPARE(points("3004"), 1.0);

    consume("3003", "0.5");
    // 12.35 + 0.5 must come out at exactly 12.85, which depends on the imported balance being
    // stored already rounded.
    QCOMPARE(points("3003"), 12.85);
}

// A row listed in the points log before its card, or its referrer's card,
// was replaced is reversed under the card that holds it now; a listed row
// whose serial has since gone to another row is not.
void TestPointsLedger::reversalOfListedRow_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reversed");

    // Serial 0000000001 is the consumption of 30, which credited 8008; 0000000002 is the
    // redemption of 5, which credits nobody.
    QTest::newRow("consumption, member replaced") << "0000000001" << "member" << true;
    QTest::newRow("consumption, member replaced twice") << "0000000001" << "twice" << true;
    QTest::newRow("consumption, referrer replaced") << "0000000001" << "referrer" << true;
    QTest::newRow("redemption, member replaced") << "0000000002" << "member" << true;
    // The listed redemption row is gone, and a later row of 7 points now holds its serial.
    QTest::newRow("serial given to a later row") << "0000000002" << "reused" << false;
}

void TestPointsLedger::reversalOfListedRow()
{
    QFETCH(QString, serial);
    QFETCH(QString, change);
    QFETCH(bool, reversed);

    // 1002 goes 10 + 30 - 5 = 35, and 8008 goes 50 + 30 = 80; redeeming credits no referrer.
    consume("1002", "30");
    redeem("1002", "5");
    QCOMPARE(points("1002"), 35.0);
    QCOMPARE(points("8008"), 80.0);
    // The log is listed before any change, so its rows still carry the old card numbers.
    PointsHistoryWindow *log = openLog();
    QCOMPARE(dataModule->ledgerList.rowCount(), 2);

    // The cards that should hold the rows after the change, and so the balances the reversal
    // should move.
    QString member = "1002", referrer = "8008";
    if (change == "member" || change == "twice") {
        replaceElsewhere("1002", "6002");
        member = "6002";
        if (change == "twice") {
            replaceElsewhere("6002", "7002");
            member = "7002";
        }
    } else if (change == "referrer") {
        replaceElsewhere("8008", "9008");
        referrer = "9008";
    } else {
        // Reversed elsewhere, then the freed serial goes to another redemption.
        QVERIFY(saveStatements(*dataModule, 
            [] {
                // Giving back the 5 points and deleting the row undoes the redemption. The
                // redemption of 7 after it brings 1002 to 35 + 5 - 7 = 33 and takes serial
                // 0000000002.
                changePoints(dataModule->connection, "1002", 5);
                exec("delete from 流水记录 where 编号 = '0000000002'");
            },
            {}));
        redeem("1002", "7");
        QCOMPARE(points("1002"), 33.0);
    }
    // Balances are read under the current numbers, after every change.
    const double memberBefore = points(member), referrerBefore = points(referrer);
    const QStringList before = dump();

    prompts_->clear();
    reverseListed(log, serial);
    if (!reversed) {
        // The listed row cannot be matched, so nothing is reversed and every table stays as it
        // was.
        QCOMPARE(prompts_->last().text, QStringLiteral("找不到要删除的记录，它可能已经被删除。"));
        QCOMPARE(dump(), before);
        return;
    }
    QCOMPARE(prompts_->last().text, QStringLiteral("删除成功！如果是错误录入，请重新录入！"));
    const bool consumption = serial == "0000000001";
    // Reversing the consumption takes 30 from the member and 30 from the referrer; reversing the
    // redemption returns 5 to the member alone.
    QCOMPARE(points(member), memberBefore + (consumption ? -30 : 5));
    QCOMPARE(points(referrer), referrerBefore - (consumption ? 30 : 0));
    // The reversed row itself must be deleted from the ledger.
    Statement left(dataModule->connection, "select count(*) as n from 流水记录 where 编号 = :s", {{"s", serial}});
    QVERIFY(left.step());
    QCOMPARE(left.column("n").asFloat(), 0.0);
    QCOMPARE(rowsNamingRetiredCards(), 0);
}

HOTEL_TEST_MAIN(TestPointsLedger)
#include "tst_pointsledger.moc"
