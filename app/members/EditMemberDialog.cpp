#include "EditMemberDialog.h"
#include "ui_EditMemberDialog.h"

#include "data/DataModule.h"
#include "members/CardLookup.h"
#include "members/MemberForm.h"
#include "members/TeamDialog.h"
#include "text/DelphiText.h"
#include "ui/Clock.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui_TeamDialog.h"

#include <QShowEvent>

EditMemberDialog::EditMemberDialog(QWidget *parent) : QDialog(parent), ui(new Ui::EditMemberDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    connect(ui->ComboBox1, &DropDownComboBox::dropDown, this, &EditMemberDialog::ComboBox1DropDown);
    ui::onEnter(ui->Edit1, [this] { Edit1KeyDown(); });
    memberform::chainMemberBoxes(ui);
    memberform::chainEnter({{ui->Edit7, ui->Edit8}});
    ui::onEnter(ui->Edit8, [this] {
        if (ui->BitBtn1->isEnabled())
            ui::focusTo(ui->BitBtn1);
    });
    ui::onEnter(ui->BitBtn1, [this] { ui->BitBtn1->click(); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &EditMemberDialog::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &EditMemberDialog::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &EditMemberDialog::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &EditMemberDialog::BitBtn4Click);
}

EditMemberDialog::~EditMemberDialog()
{
    delete ui;
}

void EditMemberDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        prepare();
}

void EditMemberDialog::setLoaded(bool loaded)
{
    ui->Edit1->setReadOnly(loaded);
    for (QPushButton *b : {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3})
        b->setEnabled(loaded);
}

void EditMemberDialog::resetBoxes()
{
    memberform::clearMemberBoxes(ui);
    setLoaded(false);
}

void EditMemberDialog::prepare()
{
    memberform::resetMemberLists(ui);
    resetBoxes();
}

void EditMemberDialog::ComboBox1DropDown()
{
    memberform::fillOccupations(ui->ComboBox1);
}

void EditMemberDialog::Edit1KeyDown()
{
    try {
        const std::optional<FoundMember> m = LookUpCard(ui->Edit1->text(), lookup::kModifyMember);
        if (!m)
            return;
        cardHolder_ = loadedCard(ui->Edit1->text()).holder;
        // Filled in this order; an unreadable date stops the load there.
        ui->ComboBox1->setEditText(m->occupation);
        ui->Edit2->setText(m->name);
        ui->ComboBox2->setEditText(m->sex);
        ui->Edit3->setText(m->idNumber);
        memberform::setPickerText(ui->DateTimePicker1, m->birthday);
        ui->Edit4->setText(m->address);
        ui->Edit5->setText(m->phone);
        ui->Edit6->setText(m->mobile);
        memberform::setPickerText(ui->DateTimePicker2, m->startDate);
        ui->Edit7->setText(m->referrerCard);
        ui->Edit8->setText(m->referrerName);
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    setLoaded(true);
    ui::focusTo(ui->Edit2);
}

void EditMemberDialog::BitBtn1Click()
{
    const QString card = ui->Edit1->text();
    const QDate birthday = ui->DateTimePicker1->date();
    dataModule->runSave(
        [&] {
            // The card may have been replaced, the member deleted or reported lost since the lookup.
            requireLoadedMember(dataModule->ADOall, {card, cardHolder_}, true);
            dataModule->ADOall
                .prepareStatement(QStringLiteral("update 会员卡信息 set 会员卡号 = :card, 会员姓名 = :name, 性别 = :sex, "
                                                 "职业 = :job, 身份证号 = :id, 会员生日 = :birthday, 地址 = :address, "
                                                 "固定电话 = :phone, 手机 = :mobile, 引荐人卡号 = :refcard, "
                                                 "引荐人姓名 = :refname, 起用日期 = :start, 生日 = :md "
                                                 "where 会员卡号 = :card"),
                                  {{QStringLiteral("card"), card},
                                   {QStringLiteral("name"), ui->Edit2->text()},
                                   {QStringLiteral("sex"), ui->ComboBox2->currentText()},
                                   {QStringLiteral("job"), ui->ComboBox1->currentText()},
                                   {QStringLiteral("id"), ui->Edit3->text()},
                                   {QStringLiteral("birthday"), dtext::shortDateText(birthday)},
                                   {QStringLiteral("address"), ui->Edit4->text()},
                                   {QStringLiteral("phone"), ui->Edit5->text()},
                                   {QStringLiteral("mobile"), ui->Edit6->text()},
                                   {QStringLiteral("refcard"), ui->Edit7->text()},
                                   {QStringLiteral("refname"), ui->Edit8->text()},
                                   {QStringLiteral("start"), dtext::shortDateText(ui->DateTimePicker2->date())},
                                   {QStringLiteral("md"), dtext::monthDayText(birthday)}})
                .execSql();
            dataModule->ADOall
                .prepareStatement(QStringLiteral("update 团队 set 团队成员姓名 = :mn, 卡号 = :c, 姓名 = :n "
                                                 "where 团队成员卡号 = :card"),
                                  {{QStringLiteral("mn"), ui->Edit2->text()},
                                   {QStringLiteral("c"), ui->Edit7->text()},
                                   {QStringLiteral("n"), ui->Edit8->text()},
                                   {QStringLiteral("card"), card}})
                .execSql();
        },
        [&] {
            resetBoxes();
            ui::message(QStringLiteral("修改成功！"), QStringLiteral("提示"), ui::Icon::Information);
        });
}

void EditMemberDialog::BitBtn2Click()
{
    if (ui::message(QStringLiteral("确实要删除该会员？该操作不可恢复！请谨慎操作！"), QStringLiteral("提示"), ui::Icon::Question,
                    ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    const QString card = ui->Edit1->text();
    const bool deleted = dataModule->runSave(
        [&] {
            requireLoadedMember(dataModule->ADOall, {card, cardHolder_}, true);
            dataModule->ADOall.prepareStatement(QStringLiteral("delete from 会员卡信息 where 会员卡号 = :c"), {{QStringLiteral("c"), card}})
                .execSql();
            // The number may be given to a new member: lookups of this one no longer match.
            dataModule->endCardHolder(card);
        },
        [] { ui::message(QStringLiteral("删除成功！"), QStringLiteral("提示"), ui::Icon::Information); });
    if (deleted)
        setLoaded(false);
}

void EditMemberDialog::BitBtn3Click()
{
    if (!tuandui)
        return;
    // Only while the member shown still holds the card, as the lookup would find it.
    try {
        const StoredMember member = readStoredMember(dataModule->ADOall, ui->Edit1->text());
        if (!stillHeld(member, {ui->Edit1->text(), cardHolder_})) {
            ui::message(QStringLiteral("此卡号不存在！"), lookup::kModifyMember.notFoundTitle, ui::Icon::Error);
            return;
        }
        if (member.verbalLoss) {
            ui::message(QStringLiteral("此卡已经口头挂失，不能使用!"), QStringLiteral("系统提示"), ui::Icon::Question);
            return;
        }
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    tuandui->ui->Edit1->setText(ui->Edit1->text());
    tuandui->ui->Edit2->setText(ui->Edit2->text());
    dataModule->referredQuery
        .prepareStatement(QStringLiteral("select * from 团队 where 卡号 = :c"), {{QStringLiteral("c"), ui->Edit1->text()}})
        .open();
    tuandui->exec();
}

void EditMemberDialog::BitBtn4Click()
{
    close();
}
