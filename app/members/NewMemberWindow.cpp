#include "NewMemberWindow.h"
#include "ui_NewMemberWindow.h"

#include "data/DataModule.h"
#include "members/CardLookup.h"
#include "members/MemberForm.h"
#include "members/ImportMembersDialog.h"
#include "members/EditMemberDialog.h"
#include "text/DelphiText.h"
#include "ui/Clock.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/KeyFilters.h"
#include "ui/MessageBox.h"

#include <QShowEvent>
#include <QTimer>

NewMemberWindow::NewMemberWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::NewMemberWindow)
{
    ui->setupUi(this);
    setProperty("formPosition", QPoint(250, 0));
    ui::installNumericFilter(ui->Edit1, ui::NumericKeyFilter::Kind::Digits);
    ui::onExit(ui->Edit1, [this](QWidget *) { Edit1Exit(); });
    ui::onExit(ui->Edit3, [this](QWidget *) { Edit3Exit(); });
    connect(ui->ComboBox1, &DropDownComboBox::dropDown, this, &NewMemberWindow::ComboBox1DropDown);
    memberform::chainMemberBoxes(ui);
    memberform::chainEnter({{ui->Edit1, ui->Edit2}, {ui->Edit8, ui->BitBtn1}});
    ui::onEnter(ui->Edit7, [this] { Edit7KeyDown(); });
    ui::onEnter(ui->BitBtn1, [this] { ui->BitBtn1->click(); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &NewMemberWindow::BitBtn1Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &NewMemberWindow::BitBtn3Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &NewMemberWindow::BitBtn5Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &NewMemberWindow::BitBtn4Click);
}

NewMemberWindow::~NewMemberWindow()
{
    delete ui;
}

void NewMemberWindow::prepare()
{
    memberform::resetMemberLists(ui);
    resetBoxes();
}

void NewMemberWindow::resetBoxes()
{
    memberform::clearMemberBoxes(ui);
}

void NewMemberWindow::refuseCard()
{
    ui->Edit1->clear();
    // The focus may be on its way elsewhere: bring it back after that.
    QTimer::singleShot(0, this, [this] { ui->Edit1->setFocus(); });
}

void NewMemberWindow::Edit1Exit()
{
    if (ui->Edit1->text().isEmpty())
        return;
    try {
        if (CheckNewCard(ui->Edit1->text(), newcard::kNewMemberExit) != NewCard::Accepted)
            refuseCard();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

void NewMemberWindow::Edit3Exit()
{
    const QString text = memberform::birthdayTextOfIdNumber(ui->Edit3->text());
    if (text.isEmpty())
        return;
    try {
        ui->DateTimePicker1->setDate(dtext::parseShortDate(text));
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

void NewMemberWindow::ComboBox1DropDown()
{
    memberform::fillOccupations(ui->ComboBox1);
}

void NewMemberWindow::Edit7KeyDown()
{
    Query &q = dataModule->ADOall;
    q.prepareStatement(QStringLiteral("select * from 会员卡信息 where 会员卡号 = :c"), {{QStringLiteral("c"), ui->Edit7->text()}})
        .open();
    if (q.eof()) {
        ui::message(QStringLiteral("引荐人卡号不存在！"), QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    ui->Edit8->setText(q.field(QStringLiteral("会员姓名")).asString());
    ui::focusTo(ui->Edit8);
}

void NewMemberWindow::BitBtn1Click()
{
    const QString card = ui->Edit1->text();
    const NewCard check = CheckNewCard(card, newcard::kNewMemberSave);
    if (check == NewCard::Empty)
        return;
    if (check != NewCard::Accepted) {
        refuseCard();
        return;
    }
    const QDate birthday = ui->DateTimePicker1->date();
    dataModule->runSave(
        [&] {
            dataModule->ADOall
                .prepareStatement(QStringLiteral("insert into 会员卡信息 (职业, 生日, 会员卡号, 会员姓名, 性别, 身份证号, 会员生日, "
                                                 "地址, 固定电话, 手机, 引荐人卡号, 引荐人姓名, 起用日期) values (:job, :md, "
                                                 ":card, :name, :sex, :id, :birthday, :address, :phone, :mobile, "
                                                 ":refcard, :refname, :start)"),
                                  {{QStringLiteral("job"), ui->ComboBox1->currentText()},
                                   {QStringLiteral("md"), dtext::monthDayText(birthday)},
                                   {QStringLiteral("card"), card},
                                   {QStringLiteral("name"), ui->Edit2->text()},
                                   {QStringLiteral("sex"), ui->ComboBox2->currentText()},
                                   {QStringLiteral("id"), ui->Edit3->text()},
                                   {QStringLiteral("birthday"), dtext::shortDateText(birthday)},
                                   {QStringLiteral("address"), ui->Edit4->text()},
                                   {QStringLiteral("phone"), ui->Edit5->text()},
                                   {QStringLiteral("mobile"), ui->Edit6->text()},
                                   {QStringLiteral("refcard"), ui->Edit7->text()},
                                   {QStringLiteral("refname"), ui->Edit8->text()},
                                   {QStringLiteral("start"), dtext::shortDateText(ui->DateTimePicker2->date())}})
                .execSql();
            if (!ui->Edit7->text().isEmpty())
                dataModule->ADOall
                    .prepareStatement(QStringLiteral("insert into 团队 (卡号, 姓名, 团队成员卡号, 团队成员姓名) "
                                                     "values (:c, :n, :mc, :mn)"),
                                      {{QStringLiteral("c"), ui->Edit7->text()},
                                       {QStringLiteral("n"), ui->Edit8->text()},
                                       {QStringLiteral("mc"), card},
                                       {QStringLiteral("mn"), ui->Edit2->text()}})
                    .execSql();
        },
        [&] {
            ui::message(QStringLiteral("新增会员成功！"), QStringLiteral("提示"), ui::Icon::Information);
            resetBoxes();
            ui->ComboBox2->setCurrentIndex(0);
            ui->Edit1->setFocus();
        });
}

void NewMemberWindow::BitBtn3Click()
{
    EditMemberDialog dialog;
    dialog.exec();
}

void NewMemberWindow::BitBtn5Click()
{
    if (importMembersDialog)
        importMembersDialog->exec();
}

void NewMemberWindow::BitBtn4Click()
{
    close();
}
