// Lost cards: the verbal loss report with its cancellation, and the formal
// loss report that moves a member to a new card.

#include "db/EngineError.h"
#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "TestSql.h"

#include "data/DataModule.h"
#include "login/Session.h"
#include "loss/FormalLossWindow.h"
#include "loss/LossHistoryWindow.h"
#include "loss/VerbalLossWindow.h"
#include "MainWindow.h"
#include "members/CardLookup.h"
#include "members/EditMemberDialog.h"
#include "members/NewMemberWindow.h"
#include "points/ConsumptionWindow.h"
#include "core/Clock.h"
#include "ui_FormalLossWindow.h"
#include "ui_VerbalLossWindow.h"
#include "ui_MainWindow.h"
#include "ui_ConsumptionWindow.h"
#include "ui_EditMemberDialog.h"
#include "ui_NewMemberWindow.h"

#include <QButtonGroup>
#include <QTest>

using ui::Answer;
using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

// Tests the verbal loss window, which sets or clears a member's verbal-loss flag and writes or
// closes rows in 口头挂失记录, and the formal loss window, which moves a member to a new card number
// across every table that holds the number. Each test starts from the four members and two team
// rows that init inserts, with the clock fixed at kMoment and operator 0007. Windows open through
// the main window's menu actions. Members are loaded with the fixture's lookUp, and every message
// box goes to prompts_, which records it and gives the configured answer. Refused or failed saves
// are checked by comparing snapshot() before and after. LookupVariant is declared as a metatype so
// oldNumberRefused_data can use it as a data column.
Q_DECLARE_METATYPE(LookupVariant)

namespace {

// Caption expected on the database-error box in failedSaveWritesNothing, unlike the "提示" caption
// of the windows' own messages.
const QString kAppTitle = QStringLiteral("Zentavo酒店会员消费积分管理系统");
// Clock and stamp source: every date and time expected in the records derives from it, for example
// "2026-12-15|18:30:05".
const QDateTime kMoment(QDate(2026, 12, 15), QTime(18, 30, 5));
// The six tables snapshot reads. A write to any other table would pass unseen by the snapshot
// comparisons.
const QString kTables[] = {"会员卡信息", "流水记录", "消费记录", "挂失记录", "口头挂失记录", "团队"};

// Every row a statement gives, each as "a|b|c" with "∅" for Null.
QStringList rows(const QString &sql, std::initializer_list<std::pair<QString, QVariant>> params = {})
{
    // Named parameters are bound from the pairs, and each step() that returns true yields one row.
    Statement s(dataModule->connection, sql, params);
    QStringList out;
    while (s.step()) {
        QStringList cells;
        for (int c = 0; c < s.columnCount(); ++c)
            cells << (s.column(c).isNull() ? QStringLiteral("∅") : s.column(c).asString());
        out << cells.join(u'|');
    }
    return out;
}

// Runs a statement that changes rows.
void exec(const QString &sql)
{
    // Thin wrapper so setup statements read the same as queries through rows().
    testExec(sql);
}

// The whole content of the tables the loss windows write.
QStringList snapshot()
{
    QStringList out;
    for (const QString &table : kTables)
        out << table << rows(QStringLiteral("select * from %1 order by rowid").arg(table));
    return out;
}

QString cardOf(const QString &name)
{
    const QStringList r = rows("select 会员卡号 from 会员卡信息 where 会员姓名 = :n", {{"n", name}});
    // Yields an empty string when no member or several members have that name, so a comparison
    // fails instead of picking one.
    return r.size() == 1 ? r.first() : QString();
}

} // namespace

// main_, prompts_, dm_ and helpers such as lookUp, openChild, captions, checkedMember and
// checkNewCard are used unqualified and so come from the privately inherited DeskFixture.
class TestLoss : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    // QtTest runs init before each test function and cleanup after it, so every test, and every
    // data row, starts from the same tables.
    void init();
    void cleanup();

    void windowsOpenFromMenu();
    void reportThenCancel();
    void cancelClosesEveryOpenRecord();
    void verbalRefusals_data();
    void verbalRefusals();
    void actionWaitsForLookup_data();
    void actionWaitsForLookup();
    void lookupsOfBothWindows();
    void failedSaveWritesNothing_data();
    void failedSaveWritesNothing();
    void replacementMovesEverything();
    void oldNumberRefused_data();
    void oldNumberRefused();
    void newNumberRefusals_data();
    void newNumberRefusals();
    void searchEmptiesBoxes();
    void referrerFollowsReplacement_data();
    void referrerFollowsReplacement();
    void allLossRecords();

private:
    // Both open their window through the menu action. A second call returns the existing window
    // rather than a new one.
    VerbalLossWindow *openVerbal();
    FormalLossWindow *openFormal();
    template <class W>
    void searchAndPick(W *w, const QString &name);
    // Replaces 1001 by 5005 through the window.
    void replace1001();
};

// Builds the desk, then inserts the members every test relies on.
void TestLoss::init()
{
    // The operator number and moment given here are what saved records are expected to carry
    // unless a test changes them.
    setUpDesk({.operatorNumber = "0007", .now = kMoment});
    // 1001 referred 2002; 3003 is verbally lost.
    exec("insert into 会员卡信息 (会员卡号, 会员姓名, 性别, 身份证号, 会员生日, 地址, 固定电话, 手机, 起用日期, "
         "积分, 引荐人卡号, 引荐人姓名, 口头挂失标志) values "
         "('1001', '张三', '男', '330102', '1980-3-7', '西湖', '0571-1388', '139', '2020-1-2', 10, '8008', '老八', 0), "
         "('2002', '李四', '女', '', '', '', '1301', '', '', 12.5, '1001', '张三', 0), "
         "('3003', '王五', '男', '', '', '', '', '', '', 8, '', '', 1), "
         "('8008', '老八', '男', '', '', '', '', '', '', 0, '', '', 0)");
    // 1001 leads a team containing 2002 and is itself a member of 8008's team, so replacing 1001
    // must rewrite both the leader and the member columns.
    exec("insert into 团队 (卡号, 姓名, 团队成员卡号, 团队成员姓名) values "
         "('1001', '张三', '2002', '李四'), ('8008', '老八', '1001', '张三')");
}

void TestLoss::cleanup()
{
    tearDownDesk();
}

VerbalLossWindow *TestLoss::openVerbal()
{
    return openChild<VerbalLossWindow>(main_->ui->openVerbalLossAction);
}

FormalLossWindow *TestLoss::openFormal()
{
    return openChild<FormalLossWindow>(main_->ui->openFormalLossAction);
}

// Enter in the name box runs the name search. When there are hits, the first row is made current
// and its centre double-clicked. With no hits, the double-click lands at (5,5) in the empty
// viewport, which the window treats as a lookup of an empty number.
template <class W>
void TestLoss::searchAndPick(W *w, const QString &name)
{
    w->ui->nameEdit->setText(name);
    QTest::keyClick(w->ui->nameEdit, Qt::Key_Return);
    DataGrid *grid = w->ui->hitsGrid;
    QPoint at(5, 5);
    if (grid->model()->rowCount() > 0) {
        grid->setCurrentIndex(grid->model()->index(0, 0));
        at = grid->visualRect(grid->model()->index(0, 0)).center();
    }
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// Clears prompts_ after the success message, so callers see only the prompts their own steps
// cause.
void TestLoss::replace1001()
{
    FormalLossWindow *w = openFormal();
    lookUp(w, "1001");
    w->ui->newCardEdit->setText("5005");
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("会员卡挂失、补发新卡成功!"));
    prompts_->clear();
}

void TestLoss::windowsOpenFromMenu()
{
    VerbalLossWindow *verbal = openVerbal();
    QCOMPARE(verbal->windowTitle(), QStringLiteral("会员卡口头挂失及取消"));
    // Each loss window opens at its own fixed place in the MDI area: verbal at x 200, formal at x
    // 250.
    QCOMPARE(main_->mdiArea->activeSubWindow()->pos(), QPoint(200, 0));
    // The trailing spaces are part of the radio text and are compared exactly.
    QCOMPARE(verbal->ui->reportRadio->text(), QStringLiteral("口头挂失          "));
    QCOMPARE(verbal->ui->cancelRadio->text(), QStringLiteral("取消口头挂失"));
    // Report is preselected, and nothing can be saved until a lookup succeeds.
    QCOMPARE(verbal->ui->choiceGroup->checkedId(), int(VerbalLossWindow::Report));
    QVERIFY(!verbal->ui->saveButton->isEnabled());
    QVERIFY(!verbal->ui->verbalLossCheckBox->isEnabled());
    QVERIFY(verbal->ui->hitsPanel->isHidden());

    FormalLossWindow *formal = openFormal();
    QCOMPARE(formal->windowTitle(), QStringLiteral("会员卡正式挂失"));
    QCOMPARE(main_->mdiArea->activeSubWindow()->pos(), QPoint(250, 0));
    QVERIFY(!formal->ui->saveButton->isEnabled());
    QVERIFY(!formal->ui->newCardEdit->isEnabled());
    QVERIFY(formal->ui->lossHistoryButton->isEnabled());
    QVERIFY(formal->ui->hitsPanel->isHidden());
    QVERIFY(formal->ui->cardEdit->hasFocus());

    // A second request brings each window forward.
    QCOMPARE(openVerbal(), verbal);
    QCOMPARE(openFormal(), formal);
    // Counting captions catches a duplicate window that the pointer comparisons alone would not.
    QCOMPARE(captions(main_).count("会员卡口头挂失及取消"), 1);
    QCOMPARE(captions(main_).count("会员卡正式挂失"), 1);
}

void TestLoss::reportThenCancel()
{
    VerbalLossWindow *w = openVerbal();
    lookUp(w, "1001");
    QCOMPARE(w->ui->nameEdit->text(), QStringLiteral("张三"));
    QCOMPARE(w->ui->pointsEdit->text(), QStringLiteral("10"));
    QVERIFY(!w->ui->verbalLossCheckBox->isChecked());
    QVERIFY(w->ui->saveButton->isEnabled());
    QVERIFY(w->ui->saveButton->hasFocus());
    // The name written is the box's text at "确定".
    w->ui->nameEdit->setText("张三丰");
    QTest::keyClick(w->ui->saveButton, Qt::Key_Return);
    // asked() lists every prompt since the last clear, so this proves exactly one information box
    // was shown.
    QCOMPARE(prompts_->asked(), QList<MessageRequest>({{"口头挂失成功！", "提示", Icon::Information, Buttons::Ok}}));
    // The stored flag reads back as "True" or "False" through asString.
    QCOMPARE(rows("select 口头挂失标志 from 会员卡信息 where 会员卡号 = '1001'"), QStringList{"True"});
    // The record holds card, the name as typed (not the stored 张三), date and time of kMoment, and
    // operator 0007. The three cancellation columns are Null.
    const QString report = "1001|张三丰|2026-12-15|18:30:05|0007";
    QCOMPARE(rows("select * from 口头挂失记录"), QStringList{report + "|∅|∅|∅"});
    // Reset; the choice stays.
    QVERIFY(!w->ui->saveButton->isEnabled());
    QVERIFY(w->ui->cardEdit->text().isEmpty() && w->ui->nameEdit->text().isEmpty() && w->ui->startDateEdit->text().isEmpty());

    // Moves the clock two days and one minute, to 2026-12-17 18:31:05, and changes the operator,
    // so the cancellation stamp is distinguishable from the report stamp.
    appclock::setNowForTests(kMoment.addDays(2).addSecs(60));
    currentSession().operatorNumber = "0002";
    lookUp(w, "1001");
    QVERIFY(w->ui->verbalLossCheckBox->isChecked());
    w->ui->cancelRadio->click();
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"取消口头挂失成功！", "提示", Icon::Information, Buttons::Ok}));
    QCOMPARE(rows("select 口头挂失标志 from 会员卡信息 where 会员卡号 = '1001'"), QStringList{"False"});
    // Cancelling fills the cancellation columns of the existing row rather than adding a new one.
    QCOMPARE(rows("select * from 口头挂失记录"), QStringList{report + "|2026-12-17|18:31:05|0002"});
    QCOMPARE(w->ui->choiceGroup->checkedId(), int(VerbalLossWindow::Cancel));
    QVERIFY(!w->ui->verbalLossCheckBox->isChecked());
    QVERIFY(!w->ui->saveButton->isEnabled());
}

// A record is open when all three cancellation columns are Null. Cancelling for 1001 must close
// each open 1001 row with kMoment and 0007, leave closed rows and other cards' rows as they are.
void TestLoss::cancelClosesEveryOpenRecord()
{
    exec("update 会员卡信息 set 口头挂失标志 = 1 where 会员卡号 = '1001'");
    exec("insert into 口头挂失记录 values "
         "('1001', '张三', '2026-11-01', '09:00:00', '0001', '2026-11-02', '10:00:00', '0003'), "
         "('1001', '张三', '2026-12-01', '09:00:00', '0001', null, null, null), "
         "('2002', '李四', '2026-12-02', '09:00:00', '0001', null, null, null), "
         "('1001', '张三', '2026-12-10', '11:00:00', '0001', null, null, null), "
         // One cancellation column set: not open, left alone.
         "('1001', '张三', '2026-12-11', '11:00:00', '0001', null, null, '0004')");
    VerbalLossWindow *w = openVerbal();
    w->ui->cancelRadio->click();
    lookUp(w, "1001");
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("取消口头挂失成功！"));
    // Dates and times inserted with leading zeros read back without them ("2026-11-1", "9:00:00"),
    // so expectations use that form.
    QCOMPARE(rows("select * from 口头挂失记录 order by rowid"),
             QStringList({"1001|张三|2026-11-1|9:00:00|0001|2026-11-2|10:00:00|0003",
                          "1001|张三|2026-12-1|9:00:00|0001|2026-12-15|18:30:05|0007",
                          "2002|李四|2026-12-2|9:00:00|0001|∅|∅|∅",
                          "1001|张三|2026-12-10|11:00:00|0001|2026-12-15|18:30:05|0007",
                          "1001|张三|2026-12-11|11:00:00|0001|∅|∅|0004"}));
}

void TestLoss::verbalRefusals_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("searchFirst"); // a search empties the boxes before "确定"
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabledAfter");

    // The ids of the radio buttons in choiceGroup, so choiceGroup->button(choice) picks the right
    // one.
    const int report = VerbalLossWindow::Report, cancel = VerbalLossWindow::Cancel;
    QTest::newRow("report of a flagged card") << "3003" << report << false << "此卡号已经口头挂失！" << false;
    QTest::newRow("cancellation of an unflagged card") << "1001" << cancel << false << "此卡号还没有口头挂失！" << false;
    // The check box keeps what the lookup showed, so its check comes first.
    QTest::newRow("flagged, boxes emptied by a search") << "3003" << report << true << "此卡号已经口头挂失！" << false;
    QTest::newRow("unflagged, boxes emptied by a search") << "1001" << cancel << true << "此卡号还没有口头挂失！" << false;
    // Here the search empties the card box, so the report check on the flag passes and the
    // completeness check refuses.
    QTest::newRow("empty card box") << "1001" << report << true << "请将卡号填写完整！" << false;
}

void TestLoss::verbalRefusals()
{
    QFETCH(QString, card);
    QFETCH(int, choice);
    QFETCH(bool, searchFirst);
    QFETCH(QString, text);
    QFETCH(bool, enabledAfter);

    VerbalLossWindow *w = openVerbal();
    w->ui->choiceGroup->button(choice)->click();
    lookUp(w, card);
    QVERIFY(w->ui->saveButton->isEnabled());
    // Taken after the lookup, so the comparison proves the refusal itself wrote nothing.
    const QStringList before = snapshot();
    if (searchFirst) {
        w->ui->nameEdit->setText("无此人");
        w->ui->searchNameButton->click();
        QVERIFY(w->ui->cardEdit->text().isEmpty());
        // "确定" waits for the next lookup; its checks still run in order.
        QVERIFY(!w->ui->saveButton->isEnabled());
        // The slot is called directly because the button is disabled, and a click on a disabled
        // button would do nothing.
        w->saveVerbalLoss();
    } else {
        w->ui->saveButton->click();
    }
    QCOMPARE(prompts_->asked(), QList<MessageRequest>({{text, "提示", Icon::Error, Buttons::Ok}}));
    // enabledAfter is false in every row: each refusal leaves "确定" disabled until another lookup.
    QCOMPARE(w->ui->saveButton->isEnabled(), enabledAfter);
    QCOMPARE(snapshot(), before);

    // A new lookup enables it again.
    lookUp(w, card);
    QVERIFY(w->ui->saveButton->isEnabled());
}

void TestLoss::actionWaitsForLookup_data()
{
    QTest::addColumn<bool>("formal");
    QTest::addColumn<QString>("after"); // what follows the successful lookup of 1001

    // Two windows times four follow-up actions give eight rows, named like "formal, unknown card".
    for (bool formal : {false, true}) {
        const char *window = formal ? "formal" : "verbal";
        for (const char *after : {"typing in the card box", "unknown card", "replaced card", "search"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(window, after))) << formal << QString(after);
    }
}

void TestLoss::actionWaitsForLookup()
{
    QFETCH(bool, formal);
    QFETCH(QString, after);
    // Makes 4004 a retired old number that Enter refuses with the loss-record offer.
    exec("insert into 挂失记录 (旧卡号, 新卡号) values ('4004', '1001')");

    QLineEdit *cardBox = nullptr;
    QLineEdit *nameBox = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *searchName = nullptr;
    if (formal) {
        FormalLossWindow *f = openFormal();
        cardBox = f->ui->cardEdit, nameBox = f->ui->nameEdit, ok = f->ui->saveButton, searchName = f->ui->searchNameButton;
    } else {
        VerbalLossWindow *v = openVerbal();
        cardBox = v->ui->cardEdit, nameBox = v->ui->nameEdit, ok = v->ui->saveButton, searchName = v->ui->searchNameButton;
    }
    const auto enter = [&](const QString &card) {
        cardBox->setText(card);
        QTest::keyClick(cardBox, Qt::Key_Return);
    };
    enter("1001");
    QVERIFY(ok->isEnabled());

    // Declines any offer to open the loss record, so the 4004 case opens no history window.
    prompts_->answer(Answer::Cancel);
    if (after == "typing in the card box") {
        // Editing the box alone, 1001 into 10012, is enough to disable the action.
        QTest::keyClick(cardBox, Qt::Key_2);
        QCOMPARE(cardBox->text(), QStringLiteral("10012"));
    } else if (after == "unknown card") {
        enter("9999");
    } else if (after == "replaced card") {
        enter("4004");
    } else {
        nameBox->setText("李");
        searchName->click();
    }
    // The boxes may still show 张三, but the card box no longer names him.
    QVERIFY(!ok->isEnabled());
    const QStringList before = snapshot();
    // The click on the disabled button must change no table.
    ok->click();
    QCOMPARE(snapshot(), before);

    // A successful lookup of another member enables the action again.
    enter("2002");
    QVERIFY(ok->isEnabled());
}

void TestLoss::lookupsOfBothWindows()
{
    // 2002 is also the old number of a stored replacement (brought in by an import).
    exec("insert into 挂失记录 (旧卡号, 新卡号) values ('2002', '7007')");
    // The offer Enter shows for a retired number. Its OkCancel buttons let the user open the loss
    // record.
    const MessageRequest offer{"此卡已经挂失，不能使用,需要打开挂失记录吗？", "系统提示", Icon::Question, Buttons::OkCancel};

    VerbalLossWindow *verbal = openVerbal();
    // A verbally lost card loads with the flag shown.
    lookUp(verbal, "3003");
    QVERIFY(prompts_->asked().isEmpty());
    QVERIFY(verbal->ui->verbalLossCheckBox->isChecked());
    QCOMPARE(verbal->ui->nameEdit->text(), QStringLiteral("王五"));
    // Enter refuses the retired number; the double-click makes no such check.
    prompts_->answer(Answer::Cancel);
    // With the offer declined, the previous member 王五 stays loaded.
    lookUp(verbal, "2002");
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{offer});
    QCOMPARE(verbal->ui->nameEdit->text(), QStringLiteral("王五"));
    // The pick loads 2002 even though 2002 is a retired old number, and clears the verbal-loss box
    // that 3003 had checked.
    searchAndPick(verbal, "李四");
    QCOMPARE(verbal->ui->cardEdit->text(), QStringLiteral("2002"));
    QCOMPARE(verbal->ui->nameEdit->text(), QStringLiteral("李四"));
    QVERIFY(!verbal->ui->verbalLossCheckBox->isChecked());
    QVERIFY(verbal->ui->hitsPanel->isHidden());
    QVERIFY(verbal->ui->saveButton->isEnabled());
    // An empty hit list looks up an empty number.
    prompts_->clear();
    searchAndPick(verbal, "无此人");
    QCOMPARE(prompts_->asked(), QList<MessageRequest>({{"此卡号不存在！", "提示", Icon::Error, Buttons::Ok}}));
    QVERIFY(!verbal->ui->saveButton->isEnabled());

    FormalLossWindow *formal = openFormal();
    prompts_->clear();
    // The verbal loss is not shown here.
    lookUp(formal, "3003");
    QVERIFY(prompts_->asked().isEmpty());
    QCOMPARE(formal->ui->nameEdit->text(), QStringLiteral("王五"));
    // A successful formal lookup moves focus to the new-card box.
    QVERIFY(formal->ui->newCardEdit->hasFocus());
    // Enter in the new-card box moves to "确定" and presses nothing.
    QTest::keyClick(formal->ui->newCardEdit, Qt::Key_Return);
    QVERIFY(formal->ui->saveButton->hasFocus());
    QVERIFY(prompts_->asked().isEmpty());
    // The double-click checks the retired number; the hits stay for another pick.
    prompts_->answer(Answer::Cancel);
    // Unlike the verbal window, the formal double-click shows the offer. After Cancel, nothing
    // loads and the hit list stays for another pick.
    searchAndPick(formal, "李四");
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{offer});
    QVERIFY(formal->ui->hitsPanel->isVisible());
    QVERIFY(!formal->ui->saveButton->isEnabled());
    prompts_->clear();
    searchAndPick(formal, "张三");
    QVERIFY(prompts_->asked().isEmpty());
    QCOMPARE(formal->ui->cardEdit->text(), QStringLiteral("1001"));
    QVERIFY(formal->ui->hitsPanel->isHidden());
    QVERIFY(formal->ui->newCardEdit->isEnabled() && formal->ui->saveButton->isEnabled());
}

void TestLoss::failedSaveWritesNothing_data()
{
    // Each row installs a trigger that aborts one statement the save runs, named by action and by
    // the table it writes.
    QTest::addColumn<QString>("action"); // report, cancel or replace
    QTest::addColumn<QString>("trigger"); // the statement that fails

    QTest::newRow("report: flag") << "report" << "before update on 会员卡信息";
    QTest::newRow("report: record") << "report" << "before insert on 口头挂失记录";
    QTest::newRow("cancel: flag") << "cancel" << "before update on 会员卡信息";
    QTest::newRow("cancel: records") << "cancel" << "before update on 口头挂失记录";
    // "update of 会员卡号" fires only when the card column changes. This separates the member row's
    // renumbering from the referrer-column rewrite in the "referred member" row, which runs on the
    // same table.
    QTest::newRow("replace: member") << "replace" << "before update of 会员卡号 on 会员卡信息";
    QTest::newRow("replace: ledger") << "replace" << "before update on 流水记录";
    QTest::newRow("replace: items") << "replace" << "before update on 消费记录";
    QTest::newRow("replace: loss record") << "replace" << "before insert on 挂失记录";
    QTest::newRow("replace: verbal records") << "replace" << "before update on 口头挂失记录";
    QTest::newRow("replace: referred member") << "replace" << "before update of 引荐人卡号 on 会员卡信息";
    QTest::newRow("replace: team") << "replace" << "before update on 团队";
}

void TestLoss::failedSaveWritesNothing()
{
    QFETCH(QString, action);
    QFETCH(QString, trigger);
    // Rows name 1001 both as member and as referrer in both tables, so a replacement has work in
    // every table and each trigger can fire.
    exec("insert into 流水记录 (编号, 会员卡号, 引荐人卡号, 增减积分) values "
         "('0000000001', '1001', '8008', 5), ('0000000002', '2002', '1001', 3)");
    exec("insert into 消费记录 (编号, 会员卡号, 引荐人卡号, 消费项目) values "
         "('0000000001', '1001', '8008', 'A'), ('0000000002', '2002', '1001', 'B')");
    exec("insert into 口头挂失记录 (会员卡号, 会员姓名) values ('1001', '张三'), ('3003', '王五')");
    // Cancel needs the flagged 3003 and report the unflagged 1001. Replace flags 1001 so that its
    // verbal-record update runs too.
    const QString card = action == "cancel" ? "3003" : "1001";
    if (action == "replace")
        exec("update 会员卡信息 set 口头挂失标志 = 1 where 会员卡号 = '1001'");
    // raise(abort) makes that one statement fail with a constraint error, whose sentence the app
    // shows.
    exec(QStringLiteral("create trigger refuse %1 begin select raise(abort, 'disk is full'); end").arg(trigger));
    // Taken after the trigger exists, so equality afterwards means every write the save made
    // before the failing statement was undone as well.
    const QStringList before = snapshot();

    QPushButton *ok = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *newCard = nullptr;
    if (action == "replace") {
        FormalLossWindow *w = openFormal();
        lookUp(w, card);
        w->ui->newCardEdit->setText("5005");
        ok = w->ui->saveButton, name = w->ui->nameEdit, newCard = w->ui->newCardEdit;
    } else {
        VerbalLossWindow *w = openVerbal();
        w->ui->choiceGroup->button(action == "cancel" ? VerbalLossWindow::Cancel : VerbalLossWindow::Report)->click();
        lookUp(w, card);
        ok = w->ui->saveButton, name = w->ui->nameEdit;
    }
    ok->click();
    QCOMPARE(prompts_->asked(), QList<MessageRequest>({{dberror::sentence(dberror::Kind::Constraint), kAppTitle, Icon::None, Buttons::Ok}}));
    QCOMPARE(snapshot(), before);
    // The boxes stay for another try.
    QCOMPARE(name->text(), action == "cancel" ? QStringLiteral("王五") : QStringLiteral("张三"));
    QVERIFY(ok->isEnabled());
    if (newCard) {
        QCOMPARE(newCard->text(), QStringLiteral("5005"));
        QVERIFY(newCard->isEnabled());
    }
}

void TestLoss::replacementMovesEverything()
{
    // The consumption later in this test needs a category to choose.
    exec("insert into 消费类别 values ('餐饮', 2)");
    exec("insert into 流水记录 (编号, 会员卡号, 会员姓名, 引荐人卡号, 增减积分) values "
         "('0000000001', '1001', '张三', '8008', 6), ('0000000002', '2002', '李四', '1001', 3), "
         "('0000000003', '1001', '张三', '8008', 4)");
    exec("insert into 消费记录 (编号, 会员卡号, 会员姓名, 引荐人卡号, 消费项目) values "
         "('0000000001', '1001', '张三', '8008', 'A'), ('0000000002', '2002', '李四', '1001', 'B'), "
         "('0000000003', '1001', '张三', '8008', 'C')");
    exec("update 会员卡信息 set 口头挂失标志 = 1 where 会员卡号 = '1001'");
    exec("insert into 口头挂失记录 values "
         "('1001', '张三', '2026-11-01', '09:00:00', '0001', '2026-11-02', '10:00:00', '0003'), "
         "('1001', '张三', '2026-12-01', '09:00:00', '0001', null, null, null)");
    // Another member holds a number that stands only in the ledger: still acceptable.
    exec("insert into 流水记录 (编号, 会员卡号) values ('0000000004', '5005')");

    FormalLossWindow *w = openFormal();
    lookUp(w, "1001");
    QCOMPARE(w->ui->pointsEdit->text(), QStringLiteral("10"));
    // The balance changes after the lookup: the record keeps what was shown.
    exec("update 会员卡信息 set 积分 = 11 where 会员卡号 = '1001'");
    QTest::keyClicks(w->ui->newCardEdit, "5005");
    // Enter in the new-card box only moves focus to "确定", and Enter there saves.
    QTest::keyClick(w->ui->newCardEdit, Qt::Key_Return);
    QTest::keyClick(w->ui->saveButton, Qt::Key_Return);
    QCOMPARE(prompts_->asked(),
             QList<MessageRequest>({{"会员卡挂失、补发新卡成功!", "提示", Icon::Information, Buttons::Ok}}));

    // The member's row, its key (the first member's, 1) kept.
    QCOMPARE(rows("select * from 会员卡信息 where 会员卡号 in ('1001', '5005')"),
             QStringList{"5005|张三|男|∅|330102|1980-3-7|∅|西湖|0571-1388|139|2020-1-2|11|8008|老八|False|1"});
    // Every 1001 becomes 5005, in the member column and the referrer column alike. Row 4, already
    // 5005 with no referrer, is unchanged.
    QCOMPARE(rows("select 编号, 会员卡号, 引荐人卡号 from 流水记录 order by 编号"),
             QStringList({"0000000001|5005|8008", "0000000002|2002|5005", "0000000003|5005|8008", "0000000004|5005|∅"}));
    QCOMPARE(rows("select 编号, 会员卡号, 引荐人卡号 from 消费记录 order by 编号"),
             QStringList({"0000000001|5005|8008", "0000000002|2002|5005", "0000000003|5005|8008"}));
    // The record holds old number, new number, name, the shown points 10, kMoment and operator
    // 0007.
    QCOMPARE(rows("select * from 挂失记录"), QStringList{"1001|5005|张三|10|2026-12-15|18:30:05|0007"});
    // The open verbal record is closed with kMoment and 0007, and the closed one is left as it
    // was.
    QCOMPARE(rows("select * from 口头挂失记录 order by rowid"),
             QStringList({"1001|张三|2026-11-1|9:00:00|0001|2026-11-2|10:00:00|0003",
                          "1001|张三|2026-12-1|9:00:00|0001|2026-12-15|18:30:05|0007"}));
    // Whom the member referred, and who referred the member, name the new card.
    QCOMPARE(rows("select 引荐人卡号 from 会员卡信息 where 会员卡号 = '2002'"), QStringList{"5005"});
    // Both team rows name 5005 where they named 1001, as leader in one and as member in the other.
    QCOMPARE(rows("select * from 团队 order by rowid"), QStringList({"5005|张三|2002|李四", "8008|老八|5005|张三"}));

    // Reset.
    for (QLineEdit *box : {w->ui->cardEdit, w->ui->nameEdit, w->ui->pointsEdit, w->ui->startDateEdit, w->ui->newCardEdit})
        QVERIFY(box->text().isEmpty());
    // After success the window resets: all boxes empty, new-card box and "确定" disabled, focus back
    // on the card box.
    QVERIFY(!w->ui->newCardEdit->isEnabled() && !w->ui->saveButton->isEnabled());
    QVERIFY(w->ui->cardEdit->hasFocus());
    QVERIFY(w->ui->hitsPanel->isHidden());

    // A consumption of the referred member credits the referrer's new card.
    main_->ui->openConsumptionAction->trigger();
    auto *c = qobject_cast<ConsumptionWindow *>(main_->mdiArea->activeSubWindow()->widget());
    c->ui->categoryCombo->setCurrentIndex(c->ui->categoryCombo->findText("餐饮"));
    lookUp(c, "2002");
    QCOMPARE(c->ui->referrerCardEdit->text(), QStringLiteral("5005"));
    c->ui->earnedPointsEdit->setText("4");
    c->ui->reasonCombo->setEditText("消费");
    c->ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("增加积分成功！"));
    // Earning 4 for 2002 also adds 4 to the referrer's new card: 11 + 4 = 15. 2002 goes from 12.5
    // to 16.5.
    QCOMPARE(rows("select 积分 from 会员卡信息 where 会员卡号 = '5005'"), QStringList{"15"});
    QCOMPARE(rows("select 积分 from 会员卡信息 where 会员卡号 = '2002'"), QStringList{"16.5"});
}

void TestLoss::oldNumberRefused_data()
{
    // Six lookup variants. All but modify member offer the loss record with OkCancel, and modify
    // member only refuses with Ok.
    QTest::addColumn<LookupVariant>("variant");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("buttonsId");

    const QString use = "此卡已经挂失，不能使用,需要打开挂失记录吗？", query = "此卡已经挂失，不能查询,需要打开挂失记录吗？";
    QTest::newRow("verbal loss") << lookup::kVerbalEnter << use << int(Buttons::OkCancel);
    QTest::newRow("formal loss") << lookup::kFormalEnter << use << int(Buttons::OkCancel);
    QTest::newRow("consumption") << lookup::kConsumptionEnter << use << int(Buttons::OkCancel);
    QTest::newRow("redemption") << lookup::kRedemptionEnter << query << int(Buttons::OkCancel);
    QTest::newRow("member query") << lookup::kQueryEnter << query << int(Buttons::OkCancel);
    QTest::newRow("modify member") << lookup::kModifyMember << "此卡已经挂失，不能使用！" << int(Buttons::Ok);
}

void TestLoss::oldNumberRefused()
{
    QFETCH(LookupVariant, variant);
    QFETCH(QString, text);
    QFETCH(int, buttonsId);
    // The buttons travel through the data table as an int and are cast back here.
    const Buttons buttons = Buttons(buttonsId);
    replace1001();

    // checkedMember yields no member for the retired 1001, whichever window's lookup it imitates.
    QVERIFY(!checkedMember("1001", variant).has_value());
    QCOMPARE(prompts_->asked(), QList<MessageRequest>({{text, "系统提示", Icon::Question, buttons}}));
    // OK on the offer shows the loss record.
    if (buttons == Buttons::OkCancel) {
        // The offer was accepted, so the history window is active and its list holds the single
        // record replace1001 wrote.
        auto *history = qobject_cast<LossHistoryWindow *>(main_->mdiArea->activeSubWindow()->widget());
        QVERIFY(history);
        QCOMPARE(history->windowTitle(), QStringLiteral("全部挂失历史记录"));
        QCOMPARE(dm_->lossReportsList.rowCount(), 1);
        QCOMPARE(dm_->lossReportsList.field("新卡号").asString(), QStringLiteral("5005"));
    }
    // The new-member window refuses it as a new number, leaving and saving.
    for (const NewCardVariant &v : {newcard::kNewMemberExit, newcard::kNewMemberSave}) {
        prompts_->clear();
        QCOMPARE(checkNewCard("1001", v), NewCard::Retired);
        QCOMPARE(prompts_->asked(),
                 QList<MessageRequest>({{"此卡已经挂失，不能使用!", "系统提示", Icon::Question, Buttons::Ok}}));
    }
    // The new number works.
    QVERIFY(checkedMember("5005", variant).has_value());
}

void TestLoss::newNumberRefusals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("left"); // the new-card box afterwards

    // The retired number stays in the box for correction, while a number already held is cleared.
    QTest::newRow("empty") << "" << "请输入新卡号！" << "";
    QTest::newRow("retired by an earlier replacement") << "4004" << "此新卡号已经被挂失，不能使用！" << "4004";
    QTest::newRow("held by a member") << "2002" << "此卡号已经存在！" << "";
    QTest::newRow("the old number itself") << "1001" << "此卡号已经存在！" << "";
    // The leading space makes a different number from 2002, and since no member holds it the save
    // succeeds.
    QTest::newRow("taken as typed") << " 2002" << "" << "";
}

void TestLoss::newNumberRefusals()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, left);
    // Makes 4004 an old number retired by an earlier replacement, while 2002 remains a member's
    // card.
    exec("insert into 挂失记录 (旧卡号, 新卡号) values ('4004', '2002')");
    const QStringList before = snapshot();

    FormalLossWindow *w = openFormal();
    lookUp(w, "1001");
    w->ui->newCardEdit->setText(typed);
    w->ui->saveButton->click();
    // An empty expected text marks the one row where the save is expected to succeed.
    if (text.isEmpty()) {
        // A blank makes another number, which is free.
        QCOMPARE(prompts_->last().text, QStringLiteral("会员卡挂失、补发新卡成功!"));
        QCOMPARE(cardOf("张三"), typed);
        return;
    }
    QCOMPARE(prompts_->asked(), QList<MessageRequest>({{text, "提示", Icon::Error, Buttons::Ok}}));
    QCOMPARE(snapshot(), before);
    QCOMPARE(w->ui->newCardEdit->text(), left);
    // The member stays loaded for a corrected number.
    QCOMPARE(w->ui->nameEdit->text(), QStringLiteral("张三"));
    QVERIFY(w->ui->newCardEdit->isEnabled() && w->ui->saveButton->isEnabled());
    // A corrected, free number then saves for the same loaded member.
    w->ui->newCardEdit->setText("6006");
    w->ui->saveButton->click();
    QCOMPARE(cardOf("张三"), QStringLiteral("6006"));
}

// A member window that took its referrer before the referrer's card was
// replaced saves the card the referrer holds now, along every replacement.
void TestLoss::referrerFollowsReplacement_data()
{
    // Four rows: new-member window or modify dialog, crossed with one or two replacements.
    QTest::addColumn<bool>("newMember"); // else the modify dialog, on 2002 whom 1001 referred
    QTest::addColumn<bool>("twice");     // 5005 replaced by 6006 as well
    QTest::newRow("new member") << true << false;
    QTest::newRow("new member, two replacements") << true << true;
    QTest::newRow("modify") << false << false;
    QTest::newRow("modify, two replacements") << false << true;
}

void TestLoss::referrerFollowsReplacement()
{
    QFETCH(bool, newMember);
    QFETCH(bool, twice);
    // 3001 is a new member. 2002 already has 1001 as referrer. live is the referrer's card after
    // all replacements.
    const QString member = newMember ? QStringLiteral("3001") : QStringLiteral("2002");
    const QString live = twice ? QStringLiteral("6006") : QStringLiteral("5005");
    exec("insert into 消费类别 values ('餐饮', 1)");
    // Created on the stack for every row but used only in modify rows. prepare() runs before its
    // boxes are filled.
    EditMemberDialog modify;
    NewMemberWindow *add = nullptr;
    if (newMember) {
        add = openChild<NewMemberWindow>(main_->ui->openNewMemberAction);
        add->ui->cardEdit->setText(member);
        add->ui->nameEdit->setText("赵六");
        add->ui->referrerCardEdit->setText("1001");
        QTest::keyClick(add->ui->referrerCardEdit, Qt::Key_Return);
        QCOMPARE(add->ui->referrerNameEdit->text(), QStringLiteral("张三"));
    } else {
        exec("update 会员卡信息 set 会员生日 = '1990-1-1', 起用日期 = '2020-1-2' where 会员卡号 = '2002'");
        modify.prepare();
        modify.ui->cardEdit->setText(member);
        QTest::keyClick(modify.ui->cardEdit, Qt::Key_Return);
        QCOMPARE(modify.ui->referrerCardEdit->text(), QStringLiteral("1001"));
    }
    // The referrer 1001 was taken into the window before this replacement, so the save must map it
    // forward.
    replace1001();
    if (twice) {
        FormalLossWindow *w = openFormal();
        // A second replacement chains 1001 → 5005 → 6006. The save must follow the whole chain,
        // not just one step.
        lookUp(w, "5005");
        w->ui->newCardEdit->setText("6006");
        w->ui->saveButton->click();
        QCOMPARE(prompts_->last().text, QStringLiteral("会员卡挂失、补发新卡成功!"));
    }
    prompts_->clear();
    if (newMember)
        add->ui->saveButton->click();
    else
        modify.ui->saveButton->click();
    QCOMPARE(prompts_->last().text, newMember ? QStringLiteral("新增会员成功！") : QStringLiteral("修改成功！"));
    QCOMPARE(rows("select 引荐人卡号, 引荐人姓名 from 会员卡信息 where 会员卡号 = :c", {{"c", member}}), QStringList{live + "|张三"});
    QCOMPARE(rows("select 卡号, 姓名 from 团队 where 团队成员卡号 = :c", {{"c", member}}), QStringList{live + "|张三"});
    // No member may still name 1001 or 5005 as referrer when the live card is a different number.
    QCOMPARE(rows("select count(*) from 会员卡信息 where 引荐人卡号 in ('1001', '5005') and 引荐人卡号 <> :l", {{"l", live}}),
             QStringList{"0"});

    // The member's next consumption credits the referrer under its card of now.
    main_->ui->openConsumptionAction->trigger();
    auto *c = qobject_cast<ConsumptionWindow *>(main_->mdiArea->activeSubWindow()->widget());
    c->ui->categoryCombo->setCurrentIndex(c->ui->categoryCombo->findText("餐饮"));
    lookUp(c, member);
    QCOMPARE(c->ui->referrerCardEdit->text(), live);
    c->ui->earnedPointsEdit->setText("4");
    c->ui->reasonCombo->setEditText("消费");
    c->ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("增加积分成功！"));
    // The referrer began at 10 points, and the member's 4 are credited to it under the live card:
    // 10 + 4 = 14.
    QCOMPARE(rows("select 积分 from 会员卡信息 where 会员卡号 = :c", {{"c", live}}), QStringList{"14"});
}

void TestLoss::searchEmptiesBoxes()
{
    FormalLossWindow *formal = openFormal();
    lookUp(formal, "1001");
    formal->ui->newCardEdit->setText("5005");
    formal->ui->phoneEdit->setText("13");
    // Enter in the phone box searches by landline. "13" matches 0571-1388 and 1301, two members.
    QTest::keyClick(formal->ui->phoneEdit, Qt::Key_Return);
    QVERIFY(formal->ui->hitsPanel->isVisible());
    QCOMPARE(rows("select 会员卡号 from 会员卡信息 where 固定电话 like '%13%'").size(), dm_->searchHitsList.rowCount());
    QCOMPARE(dm_->searchHitsList.rowCount(), 2);
    // The search box keeps its text, while every member box, including the typed new number, is
    // emptied.
    QCOMPARE(formal->ui->phoneEdit->text(), QStringLiteral("13"));
    for (QLineEdit *box : {formal->ui->cardEdit, formal->ui->nameEdit, formal->ui->idNumberEdit, formal->ui->mobileEdit, formal->ui->sexEdit,
                           formal->ui->pointsEdit, formal->ui->startDateEdit, formal->ui->newCardEdit})
        QVERIFY(box->text().isEmpty());
    formal->ui->hideHitsButton->click();
    QVERIFY(formal->ui->hitsPanel->isHidden());

    VerbalLossWindow *verbal = openVerbal();
    lookUp(verbal, "3003");
    verbal->ui->mobileEdit->setText("");
    verbal->ui->searchMobileButton->click();
    // An empty mobile box matches all four members.
    QCOMPARE(dm_->searchHitsList.rowCount(), 4);
    QVERIFY(verbal->ui->cardEdit->text().isEmpty() && verbal->ui->nameEdit->text().isEmpty());
    // The check box keeps what the lookup showed.
    QVERIFY(verbal->ui->verbalLossCheckBox->isChecked());
}

void TestLoss::allLossRecords()
{
    // Two stored replacements, so the list button shows more rows than one card's offer.
    exec("insert into 挂失记录 (旧卡号, 新卡号) values ('4004', '2002'), ('6006', '7007')");
    FormalLossWindow *w = openFormal();
    // A lookup's offer loads the rows of one card.
    lookUp(w, "4004");
    QCOMPARE(dm_->lossReportsList.rowCount(), 1);
    QCOMPARE(captions(main_).count("全部挂失历史记录"), 1);

    // The history window is now active, so the formal window is made active again before its
    // button is clicked.
    main_->mdiArea->setActiveSubWindow(main_->mdiArea->subWindowList().at(captions(main_).indexOf("会员卡正式挂失")));
    w->ui->lossHistoryButton->click();
    QCOMPARE(dm_->lossReportsList.rowCount(), 2);
    // The button reloads the list with all records into the same history window rather than
    // opening a second one.
    QCOMPARE(captions(main_).count("全部挂失历史记录"), 1);
    auto *history = qobject_cast<LossHistoryWindow *>(main_->mdiArea->activeSubWindow()->widget());
    QVERIFY(history);
}

// The moc include that follows is needed because TestLoss declares Q_OBJECT inside this .cpp file.
HOTEL_TEST_MAIN(TestLoss)
#include "tst_loss.moc"
