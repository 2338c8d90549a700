/*
 * Loads one member by card number for editing, then saves, deletes or shows the team of that
 * member. lookUpMember runs the modify-variant check, fills the form and records the member row's
 * key in cardHolder_. Save, delete and team then act on the card text plus that key, so a member
 * deleted, replaced or renumbered since the lookup is refused. setLoaded locks the card box and
 * enables the three action buttons only while a member is loaded. Each programmatic show clears
 * the form back to the unloaded state.
 */
#include "EditMemberDialog.h"
#include "ui_EditMemberDialog.h"

#include "data/DataModule.h"
#include "members/CardLookup.h"
#include "members/MemberForm.h"
#include "members/TeamDialog.h"
#include "text/DelphiText.h"
#include "ui/Centring.h"
#include "core/Clock.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui_TeamDialog.h"

#include <QShowEvent>

EditMemberDialog::EditMemberDialog(QWidget *parent) : QDialog(parent), ui(new Ui::EditMemberDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    connect(ui->occupationCombo, &DropDownComboBox::dropDown, this, &EditMemberDialog::fillOccupations);
    // Enter in the card box starts the lookup; Enter on the referrer name moves on to save, and
    // Enter on save clicks it.
    ui::onEnter(ui->cardEdit, [this] { lookUpMember(); });
    memberform::chainMemberBoxes(ui);
    memberform::chainEnter({{ui->referrerCardEdit, ui->referrerNameEdit}});
    // Save is disabled until a lookup succeeds, so Enter here goes nowhere while no member is
    // loaded.
    ui::onEnter(ui->referrerNameEdit, [this] {
        if (ui->saveButton->isEnabled())
            ui::focusTo(ui->saveButton);
    });
    ui::onEnter(ui->saveButton, [this] { ui->saveButton->click(); });
    connect(ui->saveButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { saveMember(); }); });
    connect(ui->deleteButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { deleteMember(); }); });
    connect(ui->teamButton, &QPushButton::clicked, this, &EditMemberDialog::showTeam);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
}

EditMemberDialog::~EditMemberDialog()
{
    delete ui;
}

void EditMemberDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program asks for reset the form; a window-system show, such as a restore
    // after minimising, keeps what is entered.
    if (!event->spontaneous()) {
        ui::guarded([this] { prepare(); });
        // Centred on the desktop, with its frame.
        ui::centreOnScreen(this);
    }
}

// While loaded, the card text cannot change, because save, delete and team all read the card from
// this box.
void EditMemberDialog::setLoaded(bool loaded)
{
    ui->cardEdit->setReadOnly(loaded);
    for (QPushButton *b : {ui->saveButton, ui->deleteButton, ui->teamButton})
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

void EditMemberDialog::fillOccupations()
{
    ui::guarded([this] { memberform::fillOccupations(ui->occupationCombo); });
}

// loaded becomes true only after every box is filled. A refused card or a throw part-way through
// leaves the buttons disabled and the card box editable.
void EditMemberDialog::lookUpMember()
{
    bool loaded = false;
    ui::guarded([&] {
        const std::optional<FoundMember> m = checkedMember(ui->cardEdit->text(), lookup::kModifyMember);
        if (!m)
            return;
        // The key pairs with the card in a LoadedCard, so a save rejects a member that later got
        // the same number.
        cardHolder_ = m->key;
        // Filled in this order; an unreadable date stops the load there.
        ui->occupationCombo->setEditText(m->occupation);
        ui->nameEdit->setText(m->name);
        ui->sexCombo->setEditText(m->sex);
        ui->idNumberEdit->setText(m->idNumber);
        memberform::setPickerText(ui->birthdayDateEdit, m->birthday);
        ui->addressEdit->setText(m->address);
        ui->phoneEdit->setText(m->phone);
        ui->mobileEdit->setText(m->mobile);
        memberform::setPickerText(ui->startDateEdit, m->startDate);
        ui->referrerCardEdit->setText(m->referrerCard);
        ui->referrerNameEdit->setText(m->referrerName);
        loaded = true;
    });
    if (!loaded)
        return;
    setLoaded(true);
    ui::focusTo(ui->nameEdit);
}

void EditMemberDialog::saveMember()
{
    const QString card = ui->cardEdit->text();
    // The write gets the card together with the key from the lookup. The second lambda then clears
    // the form and disables the actions before it reports success.
    dataModule->save([&] { members::updateMember({card, cardHolder_}, memberform::fieldsOf(ui, card)); },
        [&] {
            resetBoxes();
            ui::message(QStringLiteral("修改成功！"), QStringLiteral("提示"), ui::Icon::Information);
        });
}

void EditMemberDialog::deleteMember()
{
    // Only an Ok answer goes on; Cancel or closing the box leaves the member untouched.
    if (ui::message(QStringLiteral("确实要删除该会员？该操作不可恢复！请谨慎操作！"), QStringLiteral("提示"), ui::Icon::Question,
                    ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    const QString card = ui->cardEdit->text();
    const bool deleted = dataModule->save([&] { members::deleteMember({card, cardHolder_}); },
        [] { ui::message(QStringLiteral("删除成功！"), QStringLiteral("提示"), ui::Icon::Information); });
    // After a delete the boxes keep the old text, but the card box is editable again and the
    // actions are off.
    if (deleted)
        setLoaded(false);
}

// Does nothing when teamDialog is not set. The team is shown only after the stored member is
// checked again against the card and key and the team list is opened.
void EditMemberDialog::showTeam()
{
    if (!teamDialog)
        return;
    bool ready = false;
    ui::guarded([&] {
        // Only while the member shown still holds the card, as the lookup would find it.
        const StoredMember member = readStoredMember(dataModule->connection, ui->cardEdit->text());
        if (!stillHeld(member, {ui->cardEdit->text(), cardHolder_})) {
            ui::message(QStringLiteral("此卡号不存在！"), lookup::kModifyMember.notFoundTitle, ui::Icon::Error);
            return;
        }
        // A card lost verbally since the lookup is refused here, although the lookup itself
        // refuses such cards too.
        if (member.verbalLoss) {
            ui::message(QStringLiteral("此卡已经口头挂失，不能使用!"), QStringLiteral("系统提示"), ui::Icon::Question);
            return;
        }
        // The list is opened on 团队 with the condition 卡号 = :c, and :c is bound to the card shown.
        dataModule->referredList.open(QStringLiteral("团队"), QStringLiteral("卡号 = :c"),
                                      {{QStringLiteral("c"), ui->cardEdit->text()}});
        ready = true;
    });
    if (ready)
        teamDialog->showTeam(ui->cardEdit->text(), ui->nameEdit->text());
}
