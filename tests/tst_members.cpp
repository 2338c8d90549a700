// Card lookup, the new-member window, the modify dialog and the team list.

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

Q_DECLARE_METATYPE(LookupVariant)

namespace {

const QString kSystem = QStringLiteral("系统提示");

QStringList memberRow(const QString &card)
{
    Query &q = dataModule->ADOall;
    q.prepareStatement("select * from 会员卡信息 where 会员卡号 = :c", {{"c", card}}).open();
    QStringList values;
    if (q.eof())
        return values;
    for (const char *f : {"会员卡号", "会员姓名", "性别", "职业", "身份证号", "会员生日", "生日", "地址", "固定电话", "手机",
                          "起用日期", "积分", "引荐人卡号", "引荐人姓名", "口头挂失标志"})
        values << q.field(QString::fromUtf8(f)).asString();
    return values;
}

int count(const QString &table)
{
    dataModule->ADOall.prepareStatement(QStringLiteral("select count(*) as n from %1").arg(table)).open();
    return static_cast<int>(dataModule->ADOall.field("n").asFloat());
}

} // namespace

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
    void modifyRefusesLostCards();
    void teamList();

private:
    void addMember(const QString &card, const QString &name, bool verbalLoss = false);
    NewMemberWindow *openNewMember();

    TeamDialog *team_ = nullptr;
};

void TestMembers::init()
{
    setUpDesk({.now = QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0))});
    team_ = new TeamDialog;
    tuandui = team_;
}

void TestMembers::cleanup()
{
    delete team_;
    tearDownDesk();
}

void TestMembers::addMember(const QString &card, const QString &name, bool verbalLoss)
{
    dm_->ADOall
        .prepareStatement("insert into 会员卡信息 (会员卡号, 会员姓名, 性别, 会员生日, 起用日期, 积分, 口头挂失标志, 固定电话) "
                          "values (:c, :n, '女', '1980-3-7', '2020-1-2', 12.5, :v, '0571-1386')",
                          {{"c", card}, {"n", name}, {"v", verbalLoss}})
        .execSql();
}

NewMemberWindow *TestMembers::openNewMember()
{
    return openChild<NewMemberWindow>(main_->ui->openNewMemberAction);
}

void TestMembers::lookupVariants_data()
{
    QTest::addColumn<LookupVariant>("variant");
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("answer");
    QTest::addColumn<MessageRequest>("asked");
    QTest::addColumn<bool>("loaded");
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
        QTest::newRow(qPrintable(n + ", unknown")) << r.v << "9999" << ok << r.missing << false << QString();
        QTest::newRow(qPrintable(n + ", empty")) << r.v << "" << ok << r.missing << false << QString();
        if (r.verbalRefused)
            QTest::newRow(qPrintable(n + ", verbally lost")) << r.v << "3003" << ok << offerVerbal << false << verbal;
        else
            QTest::newRow(qPrintable(n + ", verbally lost")) << r.v << "3003" << ok << none << true << QString();
        QTest::newRow(qPrintable(n + ", good")) << r.v << "2002" << ok << none << true << QString();
        QTest::newRow(qPrintable(n + ", blank before")) << r.v << " 2002" << ok << r.missing << false << QString();
    }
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
    dm_->ADOall.prepareStatement("insert into 挂失记录 (旧卡号, 新卡号, 会员姓名) values ('1001', '5005', '甲'), ('7', '8', '丁')")
        .execSql();
    for (const char *c : {"3003", "2002"})
        dm_->ADOall.prepareStatement("insert into 口头挂失记录 (会员卡号, 会员姓名) values (:c, 'x')", {{"c", c}}).execSql();
    // A history window open before the lookup shows the card's rows afterwards.
    dm_->lossReportsQuery.prepareStatement("select * from 挂失记录").open();
    main_->openChildWindow(ChildKind::LossHistory);

    prompts_->answer(Answer(answer));
    const std::optional<FoundMember> found = LookUpCard(card, variant);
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
    if (opened == "口头挂失记录") {
        QVERIFY(captions.contains(opened));
        QCOMPARE(dm_->verbalLossQuery.rowCount(), 1);
        QCOMPARE(dm_->verbalLossQuery.field("会员卡号").asString(), card);
    } else {
        QVERIFY(!captions.contains("口头挂失记录"));
    }
    // The formal history was open: an accepted offer leaves it listing this card only.
    QCOMPARE(dm_->lossReportsQuery.rowCount(), opened == "全部挂失历史记录" ? 1 : 2);
    QCOMPARE(captions.count("全部挂失历史记录"), 1);
}

void TestMembers::searchContains()
{
    addMember("1", "张三");
    addMember("2", "李四");
    dm_->ADOall.prepareStatement("update 会员卡信息 set 固定电话 = '1301' where 会员卡号 = '2'").execSql();
    dm_->ADOall.prepareStatement("update 会员卡信息 set 手机 = null").execSql();
    struct Case {
        SearchField field;
        QString text;
        int hits;
    } cases[] = {{SearchField::Name, "三", 1}, {SearchField::Name, "", 2},  {SearchField::Phone, "13", 2},
                 {SearchField::Phone, "01", 1}, {SearchField::Mobile, "", 0}, {SearchField::IdNumber, "x", 0}};
    for (const Case &c : cases) {
        SearchMembers(c.field, c.text);
        QCOMPARE(dm_->searchHitsQuery.rowCount(), c.hits);
        QCOMPARE(dm_->searchHitsQuery.columnCount(), 3);
        QCOMPARE(dm_->searchHitsQuery.columnName(2), QStringLiteral("身份证号"));
    }
}

void TestMembers::newCardChecks_data()
{
    QTest::addColumn<QString>("card");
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
    if (!purged)
        dm_->ADOall.prepareStatement("insert into 挂失记录 (旧卡号, 新卡号) values ('1001', '2002')").execSql();
    dm_->ADOall.prepareStatement("insert into 口头挂失记录 (会员卡号) values ('4004')").execSql();
    QCOMPARE(int(CheckNewCard(card, newcard::kNewMemberExit)), exitResult);
    QCOMPARE(int(CheckNewCard(card, newcard::kReplacement)), replacementResult);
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
    QCOMPARE(prompts_->asked(), expected);
}

void TestMembers::birthdayFromIdNumber_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QDate>("birthday"); // invalid: unchanged
    QTest::addColumn<QString>("error");
    QTest::newRow("18") << "330102199003071234" << QDate(1990, 3, 7) << "";
    QTest::newRow("15, 76") << "330102760307123" << QDate(1976, 3, 7) << "";
    QTest::newRow("15, 75") << "330102750307123" << QDate(2075, 3, 7) << "";
    QTest::newRow("17") << "33010219900307123" << QDate() << "";
    QTest::newRow("16") << "3301021990030712" << QDate() << "";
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
    form->ui->DateTimePicker1->setDate(before);
    form->ui->Edit3->setFocus();
    QTest::keyClicks(form->ui->Edit3, id);
    QTest::keyClick(form->ui->Edit3, Qt::Key_Return);
    QCOMPARE(form->ui->DateTimePicker1->date(), birthday.isValid() ? birthday : before);
    if (error.isEmpty())
        QVERIFY(prompts_->asked().isEmpty());
    else
        QCOMPARE(prompts_->last(), (MessageRequest{error, "Zentavo酒店会员消费积分管理系统", Icon::Error, Buttons::Ok}));
}

void TestMembers::newMemberSave()
{
    addMember("8008", "引荐人");
    NewMemberWindow *form = openNewMember();
    QCOMPARE(form->ui->ComboBox2->currentText(), QStringLiteral("男"));
    QCOMPARE(form->ui->DateTimePicker1->date(), QDate(2026, 12, 15));
    form->ui->Edit1->setText("1001");
    form->ui->Edit2->setText("王 五");
    form->ui->ComboBox2->setCurrentText("女");
    form->ui->ComboBox1->setEditText("厨师");
    form->ui->Edit3->setText("330102199003071234");
    form->ui->DateTimePicker1->setDate(QDate(1990, 3, 7));
    form->ui->Edit4->setText("杭州 '西湖'");
    form->ui->Edit5->setText("0571");
    form->ui->Edit6->setText("139");
    form->ui->DateTimePicker2->setDate(QDate(2026, 1, 2));
    form->ui->Edit7->setText("8008");
    form->ui->Edit8->setText("引荐人");
    form->ui->BitBtn1->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"新增会员成功！", "提示", Icon::Information, Buttons::Ok}));
    QCOMPARE(memberRow("1001"), QStringList({"1001", "王 五", "女", "厨师", "330102199003071234", "1990-3-7", "3-7",
                                              "杭州 '西湖'", "0571", "139", "2026-1-2", "0", "8008", "引荐人", "False"}));
    dm_->ADOall.prepareStatement("select * from 团队").open();
    QCOMPARE(dm_->ADOall.rowCount(), 1);
    QCOMPARE(dm_->ADOall.field("卡号").asString(), QStringLiteral("8008"));
    QCOMPARE(dm_->ADOall.field("姓名").asString(), QStringLiteral("引荐人"));
    QCOMPARE(dm_->ADOall.field("团队成员卡号").asString(), QStringLiteral("1001"));
    QCOMPARE(dm_->ADOall.field("团队成员姓名").asString(), QStringLiteral("王 五"));
    // Reset for the next member; the occupation stays.
    QVERIFY(form->ui->Edit1->text().isEmpty());
    QVERIFY(form->ui->Edit7->text().isEmpty());
    QCOMPARE(form->ui->ComboBox2->currentText(), QStringLiteral("男"));
    QCOMPARE(form->ui->ComboBox1->currentText(), QStringLiteral("厨师"));
    QCOMPARE(form->ui->DateTimePicker1->date(), QDate(2026, 12, 15));

    // Without a referrer: no team row.
    form->ui->Edit1->setText("1002");
    form->ui->BitBtn1->click();
    QCOMPARE(count("团队"), 1);
    QCOMPARE(memberRow("1002").at(12), QString());
}

void TestMembers::newMemberRefusals()
{
    addMember("2002", "乙");
    dm_->ADOall.prepareStatement("insert into 挂失记录 (旧卡号, 新卡号) values ('1001', '2002')").execSql();
    NewMemberWindow *form = openNewMember();
    form->ui->BitBtn1->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"卡号不能为空!", kSystem, Icon::Question, Buttons::Ok}));
    for (const QString &card : {QStringLiteral("1001"), QStringLiteral("2002")}) {
        form->ui->Edit1->setText(card);
        form->ui->Edit2->setText("某人");
        form->ui->BitBtn1->click();
        QVERIFY(form->ui->Edit1->text().isEmpty());
        QCOMPARE(form->ui->Edit2->text(), QStringLiteral("某人"));
        QTRY_VERIFY(form->ui->Edit1->hasFocus());
    }
    QCOMPARE(prompts_->asked().size(), 3);
    QCOMPARE(count("会员卡信息"), 1);

    // Leaving the card box checks it; an empty box passes.
    prompts_->clear();
    form->ui->Edit1->setFocus();
    form->ui->Edit2->setFocus();
    QVERIFY(prompts_->asked().isEmpty());
    form->ui->Edit1->setFocus();
    form->ui->Edit1->setText("2002");
    form->ui->Edit2->setFocus();
    QCOMPARE(prompts_->last(), (MessageRequest{"此卡号已经存在！", "提示", Icon::Error, Buttons::Ok}));
    QVERIFY(form->ui->Edit1->text().isEmpty());
    QTRY_VERIFY(form->ui->Edit1->hasFocus());
}

void TestMembers::newMemberCardBoxTakesDigits()
{
    NewMemberWindow *form = openNewMember();
    form->ui->Edit1->setFocus();
    QTest::keyClicks(form->ui->Edit1, "12a b-3");
    QTest::keyClick(form->ui->Edit1, Qt::Key_Backspace);
    QTest::keyClicks(form->ui->Edit1, "4");
    QCOMPARE(form->ui->Edit1->text(), QStringLiteral("124"));
    QTest::keyClick(form->ui->Edit1, Qt::Key_Return);
    QVERIFY(form->ui->Edit2->hasFocus());
}

void TestMembers::restoringKeepsWhatWasTyped()
{
    NewMemberWindow *form = openNewMember();
    form->ui->Edit2->setText("王五");
    QMdiSubWindow *sub = main_->mdiArea->activeSubWindow();
    sub->showMinimized();
    sub->showNormal();
    QVERIFY(form->isVisible());
    QCOMPARE(form->ui->Edit2->text(), QStringLiteral("王五"));
}

void TestMembers::referrerLookup()
{
    addMember("8008", "引荐人");
    NewMemberWindow *form = openNewMember();
    form->ui->Edit7->setFocus();
    form->ui->Edit8->setText("旧名");
    form->ui->Edit7->setText("9999");
    QTest::keyClick(form->ui->Edit7, Qt::Key_Return);
    QCOMPARE(prompts_->last(), (MessageRequest{"引荐人卡号不存在！", "提示", Icon::Error, Buttons::Ok}));
    QCOMPARE(form->ui->Edit8->text(), QStringLiteral("旧名"));
    QVERIFY(form->ui->Edit7->hasFocus());
    form->ui->Edit7->setText("8008");
    QTest::keyClick(form->ui->Edit7, Qt::Key_Return);
    QCOMPARE(form->ui->Edit8->text(), QStringLiteral("引荐人"));
    QVERIFY(form->ui->Edit8->hasFocus());
}

void TestMembers::modifyLoadSaveDelete()
{
    addMember("8008", "引荐人");
    addMember("1001", "甲");
    dm_->ADOall.prepareStatement("update 会员卡信息 set 引荐人卡号 = '8008', 引荐人姓名 = '引荐人' where 会员卡号 = '1001'").execSql();
    dm_->ADOall.prepareStatement("insert into 团队 values ('8008', '引荐人', '1001', '甲')").execSql();
    dm_->ADOall.prepareStatement("insert into 流水记录 (会员卡号, 增减积分) values ('1001', 5)").execSql();

    EditMemberDialog dialog;
    dialog.show();
    QVERIFY(!dialog.ui->BitBtn1->isEnabled());
    dialog.ui->Edit1->setText("1001");
    QTest::keyClick(dialog.ui->Edit1, Qt::Key_Return);
    QVERIFY(dialog.ui->Edit1->isReadOnly());
    QVERIFY(dialog.ui->BitBtn1->isEnabled() && dialog.ui->BitBtn2->isEnabled() && dialog.ui->BitBtn3->isEnabled());
    QCOMPARE(dialog.ui->Edit2->text(), QStringLiteral("甲"));
    QCOMPARE(dialog.ui->ComboBox2->currentText(), QStringLiteral("女"));
    QCOMPARE(dialog.ui->DateTimePicker1->date(), QDate(1980, 3, 7));
    QCOMPARE(dialog.ui->DateTimePicker2->date(), QDate(2020, 1, 2));
    QCOMPARE(dialog.ui->Edit7->text(), QStringLiteral("8008"));

    // Enter again reloads over unsaved edits.
    dialog.ui->Edit2->setText("改了");
    QTest::keyClick(dialog.ui->Edit1, Qt::Key_Return);
    QCOMPARE(dialog.ui->Edit2->text(), QStringLiteral("甲"));

    dialog.ui->Edit2->setText("甲乙");
    dialog.ui->DateTimePicker1->setDate(QDate(1981, 11, 20));
    dialog.ui->Edit7->setText("");
    dialog.ui->Edit8->setText("");
    dialog.ui->BitBtn1->click();
    QCOMPARE(prompts_->last(), (MessageRequest{"修改成功！", "提示", Icon::Information, Buttons::Ok}));
    const QStringList row = memberRow("1001");
    QCOMPARE(row.at(1), QStringLiteral("甲乙"));
    QCOMPARE(row.at(5), QStringLiteral("1981-11-20"));
    QCOMPARE(row.at(6), QStringLiteral("11-20"));
    QCOMPARE(row.at(11), QStringLiteral("12.5"));
    dm_->ADOall.prepareStatement("select * from 团队").open();
    QCOMPARE(dm_->ADOall.field("团队成员姓名").asString(), QStringLiteral("甲乙"));
    QCOMPARE(dm_->ADOall.field("卡号").asString(), QString());
    QVERIFY(!dialog.ui->Edit1->isReadOnly());
    QVERIFY(dialog.ui->Edit1->text().isEmpty());
    QVERIFY(!dialog.ui->BitBtn1->isEnabled());

    // Delete: Cancel keeps the member, OK removes only its row.
    dialog.ui->Edit1->setText("1001");
    QTest::keyClick(dialog.ui->Edit1, Qt::Key_Return);
    prompts_->answer(Answer::Cancel);
    dialog.ui->BitBtn2->click();
    QCOMPARE(memberRow("1001").size(), 15);
    dialog.ui->BitBtn2->click();
    QCOMPARE(prompts_->asked().at(prompts_->asked().size() - 2),
             (MessageRequest{"确实要删除该会员？该操作不可恢复！请谨慎操作！", "提示", Icon::Question, Buttons::OkCancel}));
    QCOMPARE(prompts_->last(), (MessageRequest{"删除成功！", "提示", Icon::Information, Buttons::Ok}));
    QVERIFY(memberRow("1001").isEmpty());
    QCOMPARE(count("团队"), 1);
    QCOMPARE(count("流水记录"), 1);
    QCOMPARE(dialog.ui->Edit2->text(), QStringLiteral("甲乙"));
    QVERIFY(!dialog.ui->BitBtn2->isEnabled());
    QVERIFY(!dialog.ui->Edit1->isReadOnly());
}

void TestMembers::modifyRefusesLostCards()
{
    addMember("3003", "丙", true);
    dm_->ADOall.prepareStatement("update 会员卡信息 set 会员生日 = '1990-13-01' where 会员卡号 = '3003'").execSql();
    EditMemberDialog dialog;
    dialog.show();
    dialog.ui->Edit1->setText("3003");
    QTest::keyClick(dialog.ui->Edit1, Qt::Key_Return);
    QCOMPARE(prompts_->last().text, QStringLiteral("此卡已经口头挂失，不能使用!"));
    QVERIFY(!dialog.ui->BitBtn1->isEnabled());
    // A stored birthday that does not read stops the load there.
    dm_->ADOall.prepareStatement("update 会员卡信息 set 口头挂失标志 = 0").execSql();
    QTest::keyClick(dialog.ui->Edit1, Qt::Key_Return);
    QCOMPARE(prompts_->last().text, QStringLiteral("'1990-13-01' is not a valid date."));
    QCOMPARE(dialog.ui->Edit3->text(), QString());
    QCOMPARE(dialog.ui->Edit2->text(), QStringLiteral("丙"));
    QVERIFY(dialog.ui->Edit4->text().isEmpty());
    QVERIFY(!dialog.ui->BitBtn1->isEnabled());
    QVERIFY(!dialog.ui->Edit1->isReadOnly());
}

void TestMembers::teamList()
{
    addMember("8008", "头");
    dm_->ADOall.prepareStatement("insert into 团队 values ('8008', '头', '1', '甲'), ('8008', '头', '2', '乙'), ('9', 'x', '3', '丙')")
        .execSql();
    EditMemberDialog dialog;
    dialog.show();
    dialog.ui->Edit1->setText("8008");
    QTest::keyClick(dialog.ui->Edit1, Qt::Key_Return);
    QTimer::singleShot(0, [this] {
        QCOMPARE(team_->ui->Edit1->text(), QStringLiteral("8008"));
        QCOMPARE(team_->ui->Edit2->text(), QStringLiteral("头"));
        QCOMPARE(team_->ui->DBGridEh1->model()->rowCount(), 2);
        QCOMPARE(team_->ui->DBGridEh1->footerText(0), QStringLiteral("合计人数"));
        QCOMPARE(team_->ui->DBGridEh1->footerText(1), QStringLiteral("2"));
        team_->ui->BitBtn2->click();
    });
    dialog.ui->BitBtn3->click();
    QVERIFY(!team_->isVisible());
}

HOTEL_TEST_MAIN(TestMembers)
#include "tst_members.moc"
