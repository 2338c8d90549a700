// Card lookup, the new-member window, the modify dialog and the team list.

#include "TestSql.h"
#include "DeskFixture.h"
#include "HotelTestMain.h"

#include "data/DataModule.h"
#include "loss/LossHistoryWindow.h"
#include "loss/VerbalLossRecordsWindow.h"
#include "MainWindow.h"
#include "members/CardLookup.h"
#include "members/MemberForm.h"
#include "members/TeamDialog.h"
#include "members/NewMemberWindow.h"
#include "members/EditMemberDialog.h"
#include "text/DelphiText.h"
#include "ui_MainWindow.h"
#include "ui_TeamDialog.h"
#include "ui_NewMemberWindow.h"
#include "ui_EditMemberDialog.h"

#include <QTest>
#include <QTimer>

using ui::Answer;
using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

// Lets LookupVariant serve as a QTest data column.
Q_DECLARE_METATYPE(LookupVariant)

namespace {

// Caption shared by most prompts in these tests.
const QString kSystem = QStringLiteral("系统提示");

// Returns the member's values as strings in a fixed column order, or an empty list when the card
// has no row. Tests index into it: 1 is the name, 5 and 6 the two birthday columns, 11 the points
// and 12 the referrer's card.
QStringList memberRow(const QString &card)
{
    Statement s(dataModule->connection, "select * from 会员卡信息 where 会员卡号 = :c", {{"c", card}});
    QStringList values;
    if (!s.step())
        return values;
    for (const char *f : {"会员卡号", "会员姓名", "性别", "职业", "身份证号", "会员生日", "生日", "地址", "固定电话", "手机",
                          "起用日期", "积分", "引荐人卡号", "引荐人姓名", "口头挂失标志"})
        values << s.column(QString::fromUtf8(f)).asString();
    return values;
}

int count(const QString &table)
{
    // count(*) is read through asFloat and then truncated to int.
    return static_cast<int>(testValue(QStringLiteral("select count(*) from %1").arg(table)).asFloat());
}

} // namespace

// setUpDesk and tearDownDesk come from the private DeskFixture base.
class TestMembers : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lookupVariants_data();
    void lookupVariants();
    void searchContains();
    void newCardChecks_data();
    void newCardChecks();
    void birthdayFromIdNumber_data();
    void birthdayFromIdNumber();
    void newMemberSave();
    void newMemberRefusals();
    void newMemberCardBoxTakesDigits();
    void restoringKeepsWhatWasTyped();
    void referrerLookup();
    void modifyLoadSaveDelete();
    void modifySavesEveryBox();
    void modifyRefusesLostCards();
    void teamList();

private:
    void addMember(const QString &card, const QString &name, bool verbalLoss = false);
    NewMemberWindow *openNewMember();

    // Owned here. It is also put into the global teamDialog, so the edit dialog's team button
    // opens this instance.
    TeamDialog *team_ = nullptr;
};

void TestMembers::init()
{
    // A fixed clock makes the date a new-member form defaults to predictable.
    setUpDesk({.now = QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0))});
    team_ = new TeamDialog;
    // Published before any test opens the edit dialog, since the team button looks for the dialog
    // through this global.
    teamDialog = team_;
}

void TestMembers::cleanup()
{
    // Deleted before the desk is torn down, while the rest of the desk still exists.
    delete team_;
    tearDownDesk();
}

void TestMembers::addMember(const QString &card, const QString &name, bool verbalLoss)
{
    // Each member gets the same sex, birthday, start date, 12.5 points and phone. The verbal-loss
    // flag is the only thing a caller can vary besides card and name.
    testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 性别, 会员生日, 起用日期, 积分, 口头挂失标志, 固定电话) "
             "values (:c, :n, '女', '1980-3-7', '2020-1-2', 12.5, :v, '0571-1386')",
             {{"c", card}, {"n", name}, {"v", verbalLoss}});
}

NewMemberWindow *TestMembers::openNewMember()
{
    // Opens the form the way the operator does, through the menu action.
    return openChild<NewMemberWindow>(main_->ui->openNewMemberAction);
}

void TestMembers::lookupVariants_data()
{
    QTest::addColumn<LookupVariant>("variant");
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("answer");
    QTest::addColumn<MessageRequest>("asked");
    QTest::addColumn<bool>("loaded");
    // The columns are: the answer given to any question, the single prompt expected (empty for
    // none), whether a member is returned, and the caption of a history window expected to open.
    QTest::addColumn<QString>("opened"); // history window caption, or empty

    const MessageRequest none;
    const MessageRequest offerUse{"此卡已经挂失，不能使用,需要打开挂失记录吗？", kSystem, Icon::Question, Buttons::OkCancel};
    const MessageRequest offerQuery{"此卡已经挂失，不能查询,需要打开挂失记录吗？", kSystem, Icon::Question, Buttons::OkCancel};
    const MessageRequest offerVerbal{"此卡已经口头挂失，不能使用,需要打开口头挂失记录吗？", kSystem, Icon::Question,
                                     Buttons::OkCancel};
    const MessageRequest unknown{"此卡号不存在！", "提示", Icon::Error, Buttons::Ok};
    const MessageRequest unknownBang{"此卡号不存在！", "提示！", Icon::Error, Buttons::Ok};
    const int ok = int(Answer::Ok), cancel = int(Answer::Cancel);
    const QString formal = "全部挂失历史记录", verbal = "口头挂失记录";

    struct Row {
        const char *name;
        LookupVariant v;
        // replaced is the prompt for a formally lost card, and is empty where that variant accepts
        // the card. missing is the prompt for an unknown card.
        MessageRequest replaced, missing;
        bool verbalRefused; // verbally lost card refused with an offer
    };
    const Row rows[] = {
        {"query enter", lookup::kQueryEnter, offerQuery, unknown, false},
        {"query double-click", lookup::kQueryDoubleClick, none, unknown, false},
        {"verbal enter", lookup::kVerbalEnter, offerUse, unknown, false},
        {"verbal double-click", lookup::kVerbalDoubleClick, none, unknown, false},
        {"formal enter", lookup::kFormalEnter, offerUse, unknown, false},
        {"formal double-click", lookup::kFormalDoubleClick, offerUse, unknown, false},
        {"consumption enter", lookup::kConsumptionEnter, offerUse, unknown, true},
        {"consumption double-click", lookup::kConsumptionDoubleClick, none, unknown, true},
        {"redemption enter", lookup::kRedemptionEnter, offerQuery, unknownBang, true},
        {"redemption double-click", lookup::kRedemptionDoubleClick, offerUse, unknownBang, true},
    };
    for (const Row &r : rows) {
        const QString n = QString::fromUtf8(r.name);
        // The replaced card is also a member's number (brought in by the import).
        if (r.replaced.text.isEmpty()) {
            QTest::newRow(qPrintable(n + ", replaced")) << r.v << "1001" << ok << none << true << QString();
        } else {
            QTest::newRow(qPrintable(n + ", replaced, ok")) << r.v << "1001" << ok << r.replaced << false << formal;
            QTest::newRow(qPrintable(n + ", replaced, cancel")) << r.v << "1001" << cancel << r.replaced << false << QString();
        }
        // An empty card gets the same prompt as an unknown one.
        QTest::newRow(qPrintable(n + ", unknown")) << r.v << "9999" << ok << r.missing << false << QString();
        QTest::newRow(qPrintable(n + ", empty")) << r.v << "" << ok << r.missing << false << QString();
        if (r.verbalRefused)
            QTest::newRow(qPrintable(n + ", verbally lost")) << r.v << "3003" << ok << offerVerbal << false << verbal;
        else
            QTest::newRow(qPrintable(n + ", verbally lost")) << r.v << "3003" << ok << none << true << QString();
        QTest::newRow(qPrintable(n + ", good")) << r.v << "2002" << ok << none << true << QString();
        // A leading blank is not trimmed, so " 2002" misses the good card and counts as unknown.
        QTest::newRow(qPrintable(n + ", blank before")) << r.v << " 2002" << ok << r.missing << false << QString();
    }
    // The modify variant only refuses, with a single Ok button, and never offers a history window.
    QTest::newRow("modify, replaced") << lookup::kModifyMember << "1001" << ok
                                      << MessageRequest{"此卡已经挂失，不能使用！", kSystem, Icon::Question, Buttons::Ok} << false
                                      << QString();
    QTest::newRow("modify, unknown") << lookup::kModifyMember << "9999" << ok << unknownBang << false << QString();
    QTest::newRow("modify, verbally lost")
        << lookup::kModifyMember << "3003" << ok
        << MessageRequest{"此卡已经口头挂失，不能使用!", kSystem, Icon::Question, Buttons::Ok} << false << QString();
    QTest::newRow("modify, good") << lookup::kModifyMember << "2002" << ok << none << true << QString();
}

void TestMembers::lookupVariants()
{
    QFETCH(LookupVariant, variant);
    QFETCH(QString, card);
    QFETCH(int, answer);
    QFETCH(MessageRequest, asked);
    QFETCH(bool, loaded);
    QFETCH(QString, opened);

    addMember("1001", "甲");
    addMember("2002", "乙");
    addMember("3003", "丙", true);
    // 1001 becomes a formally lost card. A second, unrelated record makes the formal history list
    // two rows.
    testExec("insert into 挂失记录 (旧卡号, 新卡号, 会员姓名) values ('1001', '5005', '甲'), ('7', '8', '丁')");
    for (const char *c : {"3003", "2002"})
        testExec("insert into 口头挂失记录 (会员卡号, 会员姓名) values (:c, 'x')", {{"c", c}});
    // A history window open before the lookup shows the card's rows afterwards.
    dm_->lossReportsList.open("挂失记录");
    main_->openChildWindow(ChildKind::LossHistory);

    prompts_->answer(Answer(answer));
    // Returns the member when the card passes the variant's checks, and nothing otherwise.
    const std::optional<FoundMember> found = checkedMember(card, variant);
    QCOMPARE(found.has_value(), loaded);
    if (asked.text.isEmpty()) {
        QVERIFY(prompts_->asked().isEmpty());
    } else {
        QCOMPARE(prompts_->asked().size(), 1);
        QCOMPARE(prompts_->last(), asked);
    }
    if (loaded)
        QCOMPARE(found->card, card);
    QStringList captions;
    for (QMdiSubWindow *sub : main_->mdiArea->subWindowList())
        captions << sub->widget()->windowTitle();
    // The verbal history window appears only when a verbal offer was accepted. It then lists the
    // looked-up card alone.
    if (opened == "口头挂失记录") {
        QVERIFY(captions.contains(opened));
        QCOMPARE(dm_->verbalLossList.rowCount(), 1);
        QCOMPARE(dm_->verbalLossList.field("会员卡号").asString(), card);
    } else {
        QVERIFY(!captions.contains("口头挂失记录"));
    }
    // The formal history was open: an accepted offer leaves it listing this card only.
    QCOMPARE(dm_->lossReportsList.rowCount(), opened == "全部挂失历史记录" ? 1 : 2);
    // Accepting the formal offer reuses the history window already open, so there is still exactly
    // one.
    QCOMPARE(captions.count("全部挂失历史记录"), 1);
}

void TestMembers::searchContains()
{
    addMember("1", "张三");
    addMember("2", "李四");
    // Member 1 keeps '0571-1386' and member 2 gets '1301'. So "13" matches both phones, while "01"
    // matches only '1301'.
    testExec("update 会员卡信息 set 固定电话 = '1301' where 会员卡号 = '2'");
    // With mobiles null, even an empty search on that field finds no one, while an empty name
    // search finds both.
    testExec("update 会员卡信息 set 手机 = null");
    struct Case {
        SearchField field;
        QString text;
        int hits;
    } cases[] = {{SearchField::Name, "三", 1}, {SearchField::Name, "", 2},  {SearchField::Phone, "13", 2},
                 {SearchField::Phone, "01", 1}, {SearchField::Mobile, "", 0}, {SearchField::IdNumber, "x", 0}};
    for (const Case &c : cases) {
        searchMembers(c.field, c.text);
        // Every search yields three columns, the third being the ID number, whatever field was
        // searched.
        QCOMPARE(dm_->searchHitsList.rowCount(), c.hits);
        QCOMPARE(dm_->searchHitsList.columnCount(), 3);
        QCOMPARE(dm_->searchHitsList.columnName(2), QStringLiteral("身份证号"));
    }
}

void TestMembers::newCardChecks_data()
{
    QTest::addColumn<QString>("card");
    // When true, the loss record for 1001 is not inserted, so 1001 no longer counts as retired.
    QTest::addColumn<bool>("purged");
    QTest::addColumn<int>("exitResult");
    QTest::addColumn<int>("replacementResult");
    QTest::newRow("empty") << "" << false << int(NewCard::Accepted) << int(NewCard::Empty);
    QTest::newRow("retired") << "1001" << false << int(NewCard::Retired) << int(NewCard::Retired);
    QTest::newRow("retired, report purged") << "1001" << true << int(NewCard::Accepted) << int(NewCard::Accepted);
    QTest::newRow("on file") << "2002" << false << int(NewCard::Exists) << int(NewCard::Exists);
    QTest::newRow("only in verbal reports") << "4004" << false << int(NewCard::Accepted) << int(NewCard::Accepted);
}

void TestMembers::newCardChecks()
{
    QFETCH(QString, card);
    QFETCH(bool, purged);
    QFETCH(int, exitResult);
    QFETCH(int, replacementResult);
    addMember("2002", "乙");
    // The record makes 1001 an old card replaced by 2002.
    if (!purged)
        testExec("insert into 挂失记录 (旧卡号, 新卡号) values ('1001', '2002')");
    testExec("insert into 口头挂失记录 (会员卡号) values ('4004')");
    QCOMPARE(int(checkNewCard(card, newcard::kNewMemberExit)), exitResult);
    QCOMPARE(int(checkNewCard(card, newcard::kReplacement)), replacementResult);
    // Indexed by the NewCard values 0 to 3, in the order Accepted, Empty, Retired, Exists. An
    // empty entry means that result asks nothing. For example, "retired" adds the exit prompt
    // "此卡已经挂失，不能使用!" and then "此新卡号已经被挂失，不能使用！".
    const QList<MessageRequest> expectedExit = {
        {}, {}, {"此卡已经挂失，不能使用!", kSystem, Icon::Question, Buttons::Ok}, {"此卡号已经存在！", "提示", Icon::Error, Buttons::Ok}};
    const QList<MessageRequest> expectedReplacement = {
        {},
        {"请输入新卡号！", "提示", Icon::Error, Buttons::Ok},
        {"此新卡号已经被挂失，不能使用！", "提示", Icon::Error, Buttons::Ok},
        {"此卡号已经存在！", "提示", Icon::Error, Buttons::Ok}};
    QList<MessageRequest> expected;
    if (!expectedExit[exitResult].text.isEmpty())
        expected << expectedExit[exitResult];
    if (!expectedReplacement[replacementResult].text.isEmpty())
        expected << expectedReplacement[replacementResult];
    // Each check asks at most once, the exit check first.
    QCOMPARE(prompts_->asked(), expected);
}

void TestMembers::birthdayFromIdNumber_data()
{
    QTest::addColumn<QString>("id");
    // Only 18 and 15 digits are read. An 18-digit number gives a four-digit year, month and day
    // from the seventh character. A 15-digit number gives two-digit year, month and day there:
    // year 76 lands in the 1900s and 75 in the 2000s.
    QTest::addColumn<QDate>("birthday"); // invalid: unchanged
    QTest::addColumn<QString>("error");
    QTest::newRow("18") << "330102199003071234" << QDate(1990, 3, 7) << "";
    QTest::newRow("15, 76") << "330102760307123" << QDate(1976, 3, 7) << "";
    QTest::newRow("15, 75") << "330102750307123" << QDate(2075, 3, 7) << "";
    QTest::newRow("17") << "33010219900307123" << QDate() << "";
    QTest::newRow("16") << "3301021990030712" << QDate() << "";
    // A bad part is reported with the year-month-day text that was built from the number.
    QTest::newRow("month 13") << "330102199013011234" << QDate() << "'1990-13-01' is not a valid date.";
    QTest::newRow("30 February") << "330102199002301234" << QDate() << "'1990-02-30' is not a valid date.";
    QTest::newRow("letters") << "3301021990AB071234" << QDate() << "'1990-AB-07' is not a valid date.";
}

void TestMembers::birthdayFromIdNumber()
{
    QFETCH(QString, id);
    QFETCH(QDate, birthday);
    QFETCH(QString, error);
    NewMemberWindow *form = openNewMember();
    const QDate before(2000, 1, 1);
    form->ui->birthdayDateEdit->setDate(before);
    form->ui->idNumberEdit->setFocus();
    QTest::keyClicks(form->ui->idNumberEdit, id);
    // Return in the ID box reads the birthday from it. Lengths other than 15 or 18 leave the date
    // box unchanged without a prompt.
    QTest::keyClick(form->ui->idNumberEdit, Qt::Key_Return);
    QCOMPARE(form->ui->birthdayDateEdit->date(), birthday.isValid() ? birthday : before);
    if (error.isEmpty())
        QVERIFY(prompts_->asked().isEmpty());
    else
        QCOMPARE(prompts_->last(), (MessageRequest{error, "Zentavo酒店会员消费积分管理系统", Icon::Error, Buttons::Ok}));
}

void TestMembers::newMemberSave()
{
    addMember("8008", "引荐人");
    NewMemberWindow *form = openNewMember();
    // A fresh form defaults to "男" and to the fixed clock's date.
    QCOMPARE(form->ui->sexCombo->currentText(), QStringLiteral("男"));
    QCOMPARE(form->ui->birthdayDateEdit->date(), QDate(2026, 12, 15));
    form->ui->cardEdit->setText("1001");
    form->ui->nameEdit->setText("王 五");
    form->ui->sexCombo->setCurrentText("女");
    form->ui->occupationCombo->setEditText("厨师");
    form->ui->idNumberEdit->setText("330102199003071234");
    form->ui->birthdayDateEdit->setDate(QDate(1990, 3, 7));
    // Spaces in the name and quotes in the address must be stored exactly as typed.
    form->ui->addressEdit->setText("杭州 '西湖'");
    form->ui->phoneEdit->setText("0571");
    form->ui->mobileEdit->setText("139");
    form->ui->startDateEdit->setDate(QDate(2026, 1, 2));
    form->ui->referrerCardEdit->setText("8008");
    form->ui->referrerNameEdit->setText("引荐人");
    form->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"新增会员成功！", "提示", Icon::Information, Buttons::Ok}));
    // The member birthday is stored without leading zeros, and the second birthday column holds
    // month-day only. A new member starts with 0 points and the verbal flag reads "False".
    QCOMPARE(memberRow("1001"), QStringList({"1001", "王 五", "女", "厨师", "330102199003071234", "1990-3-7", "3-7",
                                              "杭州 '西湖'", "0571", "139", "2026-1-2", "0", "8008", "引荐人", "False"}));
    {
        Statement team(dm_->connection, "select * from 团队");
        QVERIFY(team.step());
        // A referrer makes one team row: the referrer as leader and the new member as team member.
        QCOMPARE(team.column("卡号").asString(), QStringLiteral("8008"));
        QCOMPARE(team.column("姓名").asString(), QStringLiteral("引荐人"));
        QCOMPARE(team.column("团队成员卡号").asString(), QStringLiteral("1001"));
        QCOMPARE(team.column("团队成员姓名").asString(), QStringLiteral("王 五"));
        QVERIFY(!team.step());
    }
    // Reset for the next member; the occupation stays.
    QVERIFY(form->ui->cardEdit->text().isEmpty());
    QVERIFY(form->ui->referrerCardEdit->text().isEmpty());
    QCOMPARE(form->ui->sexCombo->currentText(), QStringLiteral("男"));
    QCOMPARE(form->ui->occupationCombo->currentText(), QStringLiteral("厨师"));
    QCOMPARE(form->ui->birthdayDateEdit->date(), QDate(2026, 12, 15));

    // Without a referrer: no team row.
    form->ui->cardEdit->setText("1002");
    form->ui->saveButton->click();
    QCOMPARE(count("团队"), 1);
    QCOMPARE(memberRow("1002").at(12), QString());
}

void TestMembers::newMemberRefusals()
{
    addMember("2002", "乙");
    testExec("insert into 挂失记录 (旧卡号, 新卡号) values ('1001', '2002')");
    NewMemberWindow *form = openNewMember();
    // Saving with an empty card is refused with a prompt.
    form->ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"卡号不能为空!", kSystem, Icon::Question, Buttons::Ok}));
    for (const QString &card : {QStringLiteral("1001"), QStringLiteral("2002")}) {
        form->ui->cardEdit->setText(card);
        form->ui->nameEdit->setText("某人");
        form->ui->saveButton->click();
        // Refusing a card clears only the card box and keeps the name. Focus returns to the card
        // box by a later step, so the test polls for it.
        QVERIFY(form->ui->cardEdit->text().isEmpty());
        QCOMPARE(form->ui->nameEdit->text(), QStringLiteral("某人"));
        QTRY_VERIFY(form->ui->cardEdit->hasFocus());
    }
    // Three prompts: the empty card, then one for each refused card. No member row was added.
    QCOMPARE(prompts_->asked().size(), 3);
    QCOMPARE(count("会员卡信息"), 1);

    // Leaving the card box checks it; an empty box passes.
    prompts_->clear();
    form->ui->cardEdit->setFocus();
    // Moving focus out of an empty card box asks nothing.
    form->ui->nameEdit->setFocus();
    QVERIFY(prompts_->asked().isEmpty());
    form->ui->cardEdit->setFocus();
    form->ui->cardEdit->setText("2002");
    form->ui->nameEdit->setFocus();
    QCOMPARE(prompts_->last(), (MessageRequest{"此卡号已经存在！", "提示", Icon::Error, Buttons::Ok}));
    QVERIFY(form->ui->cardEdit->text().isEmpty());
    QTRY_VERIFY(form->ui->cardEdit->hasFocus());
}

void TestMembers::newMemberCardBoxTakesDigits()
{
    NewMemberWindow *form = openNewMember();
    form->ui->cardEdit->setFocus();
    // The box keeps digits only: "12a b-3" leaves "123", Backspace leaves "12", and "4" makes
    // "124".
    QTest::keyClicks(form->ui->cardEdit, "12a b-3");
    QTest::keyClick(form->ui->cardEdit, Qt::Key_Backspace);
    QTest::keyClicks(form->ui->cardEdit, "4");
    QCOMPARE(form->ui->cardEdit->text(), QStringLiteral("124"));
    // Return in the card box moves on to the name box.
    QTest::keyClick(form->ui->cardEdit, Qt::Key_Return);
    QVERIFY(form->ui->nameEdit->hasFocus());
}

void TestMembers::restoringKeepsWhatWasTyped()
{
    NewMemberWindow *form = openNewMember();
    form->ui->nameEdit->setText("王五");
    QMdiSubWindow *sub = main_->mdiArea->activeSubWindow();
    // Minimising and restoring keep the same form, with what was typed still in it.
    sub->showMinimized();
    sub->showNormal();
    QVERIFY(form->isVisible());
    QCOMPARE(form->ui->nameEdit->text(), QStringLiteral("王五"));
}

void TestMembers::referrerLookup()
{
    addMember("8008", "引荐人");
    NewMemberWindow *form = openNewMember();
    form->ui->referrerCardEdit->setFocus();
    // The old name must survive a failed lookup.
    form->ui->referrerNameEdit->setText("旧名");
    form->ui->referrerCardEdit->setText("9999");
    // An unknown referrer card is reported, the name is left alone, and focus stays in the card
    // box.
    QTest::keyClick(form->ui->referrerCardEdit, Qt::Key_Return);
    QCOMPARE(prompts_->last(), (MessageRequest{"引荐人卡号不存在！", "提示", Icon::Error, Buttons::Ok}));
    QCOMPARE(form->ui->referrerNameEdit->text(), QStringLiteral("旧名"));
    QVERIFY(form->ui->referrerCardEdit->hasFocus());
    form->ui->referrerCardEdit->setText("8008");
    QTest::keyClick(form->ui->referrerCardEdit, Qt::Key_Return);
    // A known card fills the referrer name and moves focus to the name box.
    QCOMPARE(form->ui->referrerNameEdit->text(), QStringLiteral("引荐人"));
    QVERIFY(form->ui->referrerNameEdit->hasFocus());
}

void TestMembers::modifyLoadSaveDelete()
{
    addMember("8008", "引荐人");
    addMember("1001", "甲");
    testExec("update 会员卡信息 set 引荐人卡号 = '8008', 引荐人姓名 = '引荐人' where 会员卡号 = '1001'");
    testExec("insert into 团队 values ('8008', '引荐人', '1001', '甲')");
    // A flow record for the member, which deleting the member must leave in place.
    testExec("insert into 流水记录 (会员卡号, 增减积分) values ('1001', 5)");

    EditMemberDialog dialog;
    dialog.show();
    // Save stays disabled until a card has been loaded.
    QVERIFY(!dialog.ui->saveButton->isEnabled());
    dialog.ui->cardEdit->setText("1001");
    QTest::keyClick(dialog.ui->cardEdit, Qt::Key_Return);
    // Loading locks the card box and enables save, delete and the team button.
    QVERIFY(dialog.ui->cardEdit->isReadOnly());
    QVERIFY(dialog.ui->saveButton->isEnabled() && dialog.ui->deleteButton->isEnabled() && dialog.ui->teamButton->isEnabled());
    QCOMPARE(dialog.ui->nameEdit->text(), QStringLiteral("甲"));
    QCOMPARE(dialog.ui->sexCombo->currentText(), QStringLiteral("女"));
    QCOMPARE(dialog.ui->birthdayDateEdit->date(), QDate(1980, 3, 7));
    QCOMPARE(dialog.ui->startDateEdit->date(), QDate(2020, 1, 2));
    QCOMPARE(dialog.ui->referrerCardEdit->text(), QStringLiteral("8008"));

    // Enter again reloads over unsaved edits.
    dialog.ui->nameEdit->setText("改了");
    QTest::keyClick(dialog.ui->cardEdit, Qt::Key_Return);
    QCOMPARE(dialog.ui->nameEdit->text(), QStringLiteral("甲"));

    dialog.ui->nameEdit->setText("甲乙");
    dialog.ui->birthdayDateEdit->setDate(QDate(1981, 11, 20));
    // Clearing the referrer empties the leader card of the team row, but does not remove the row.
    dialog.ui->referrerCardEdit->setText("");
    dialog.ui->referrerNameEdit->setText("");
    dialog.ui->saveButton->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"修改成功！", "提示", Icon::Information, Buttons::Ok}));
    const QStringList row = memberRow("1001");
    QCOMPARE(row.at(1), QStringLiteral("甲乙"));
    QCOMPARE(row.at(5), QStringLiteral("1981-11-20"));
    QCOMPARE(row.at(6), QStringLiteral("11-20"));
    // Points are not edited in this dialog, so the 12.5 points stay.
    QCOMPARE(row.at(11), QStringLiteral("12.5"));
    {
        Statement team(dm_->connection, "select * from 团队");
        QVERIFY(team.step());
        QCOMPARE(team.column("团队成员姓名").asString(), QStringLiteral("甲乙"));
        QCOMPARE(team.column("卡号").asString(), QString());
    }
    // A save resets the dialog: the card box is empty and editable again, and save is disabled.
    QVERIFY(!dialog.ui->cardEdit->isReadOnly());
    QVERIFY(dialog.ui->cardEdit->text().isEmpty());
    QVERIFY(!dialog.ui->saveButton->isEnabled());

    // Delete: Cancel keeps the member, OK removes only its row.
    dialog.ui->cardEdit->setText("1001");
    QTest::keyClick(dialog.ui->cardEdit, Qt::Key_Return);
    prompts_->answer(Answer::Cancel);
    dialog.ui->deleteButton->click();
    QCOMPARE(memberRow("1001").size(), 15);
    // This click deletes, so the Cancel answer set above covered only the first question.
    dialog.ui->deleteButton->click();
    QCOMPARE(prompts_->asked().at(prompts_->asked().size() - 2),
             (MessageRequest{"确实要删除该会员？该操作不可恢复！请谨慎操作！", "提示", Icon::Question, Buttons::OkCancel}));
    QCOMPARE(prompts_->last(), (MessageRequest{"删除成功！", "提示", Icon::Information, Buttons::Ok}));
    QVERIFY(memberRow("1001").isEmpty());
    // Deleting removes only the member row. Team and flow records stay, and the boxes keep their
    // contents while delete is disabled.
    QCOMPARE(count("团队"), 1);
    QCOMPARE(count("流水记录"), 1);
    QCOMPARE(dialog.ui->nameEdit->text(), QStringLiteral("甲乙"));
    QVERIFY(!dialog.ui->deleteButton->isEnabled());
    QVERIFY(!dialog.ui->cardEdit->isReadOnly());
}

// Each box lands in its own column, of this member only; points and the
// verbal-loss flag are kept.
void TestMembers::modifySavesEveryBox()
{
    addMember("1001", "甲");
    addMember("2002", "乙");
    const QStringList other = memberRow("2002");

    EditMemberDialog dialog;
    dialog.show();
    dialog.ui->cardEdit->setText("1001");
    QTest::keyClick(dialog.ui->cardEdit, Qt::Key_Return);
    dialog.ui->nameEdit->setText("王 五");
    // The sex box is set through its edit text; the saved row must show "男".
    dialog.ui->sexCombo->setEditText("男");
    dialog.ui->occupationCombo->setEditText("厨师");
    dialog.ui->idNumberEdit->setText("330102199003071234");
    dialog.ui->birthdayDateEdit->setDate(QDate(1990, 3, 7));
    dialog.ui->addressEdit->setText("杭州 '西湖'");
    dialog.ui->phoneEdit->setText("0571");
    dialog.ui->mobileEdit->setText("139");
    dialog.ui->startDateEdit->setDate(QDate(2026, 1, 2));
    dialog.ui->referrerCardEdit->setText("8008");
    dialog.ui->referrerNameEdit->setText("引荐人");
    dialog.ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("修改成功！"));
    QCOMPARE(memberRow("1001"), QStringList({"1001", "王 五", "男", "厨师", "330102199003071234", "1990-3-7", "3-7",
                                              "杭州 '西湖'", "0571", "139", "2026-1-2", "12.5", "8008", "引荐人", "False"}));
    // The other member's row must be untouched.
    QCOMPARE(memberRow("2002"), other);
}

void TestMembers::modifyRefusesLostCards()
{
    addMember("3003", "丙", true);
    // A birthday that is not a valid date, for the second load below.
    testExec("update 会员卡信息 set 会员生日 = '1990-13-01' where 会员卡号 = '3003'");
    EditMemberDialog dialog;
    dialog.show();
    dialog.ui->cardEdit->setText("3003");
    QTest::keyClick(dialog.ui->cardEdit, Qt::Key_Return);
    QCOMPARE(prompts_->last().text, QStringLiteral("此卡已经口头挂失，不能使用!"));
    // A verbally lost card is refused, and nothing becomes editable.
    QVERIFY(!dialog.ui->saveButton->isEnabled());
    // A stored birthday that does not read stops the load there.
    testExec("update 会员卡信息 set 口头挂失标志 = 0");
    QTest::keyClick(dialog.ui->cardEdit, Qt::Key_Return);
    QCOMPARE(prompts_->last().text, QStringLiteral("'1990-13-01' is not a valid date."));
    // The name is filled before the birthday is read, and the ID number and address after. So only
    // the name shows, and the card box is unlocked again.
    QCOMPARE(dialog.ui->idNumberEdit->text(), QString());
    QCOMPARE(dialog.ui->nameEdit->text(), QStringLiteral("丙"));
    QVERIFY(dialog.ui->addressEdit->text().isEmpty());
    QVERIFY(!dialog.ui->saveButton->isEnabled());
    QVERIFY(!dialog.ui->cardEdit->isReadOnly());
}

void TestMembers::teamList()
{
    addMember("8008", "头");
    // Two rows lead from 8008 and one from another leader. The team list must show only the two.
    testExec("insert into 团队 values ('8008', '头', '1', '甲'), ('8008', '头', '2', '乙'), ('9', 'x', '3', '丙')");
    EditMemberDialog dialog;
    dialog.show();
    dialog.ui->cardEdit->setText("8008");
    QTest::keyClick(dialog.ui->cardEdit, Qt::Key_Return);
    // The checks are queued before the click, because the team dialog is up while the click runs.
    // Closing it from here lets the click return.
    QTimer::singleShot(0, [this] {
        QCOMPARE(team_->ui->cardEdit->text(), QStringLiteral("8008"));
        QCOMPARE(team_->ui->nameEdit->text(), QStringLiteral("头"));
        QCOMPARE(team_->ui->membersGrid->model()->rowCount(), 2);
        // The footer counts the listed members.
        QCOMPARE(team_->ui->membersGrid->footerText(0), QStringLiteral("合计人数"));
        QCOMPARE(team_->ui->membersGrid->footerText(1), QStringLiteral("2"));
        team_->ui->closeButton->click();
    });
    dialog.ui->teamButton->click();
    QVERIFY(!team_->isVisible());
}

HOTEL_TEST_MAIN(TestMembers)
#include "tst_members.moc"
