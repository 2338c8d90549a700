/*
 * Enters new members: the card is checked when its box loses focus and again on save, the ID
 * number fills the birthday picker, Enter walks the boxes to the save button, and Enter in the
 * referrer box looks that card up. A save builds MemberFields from the boxes and passes
 * members::addMember to dataModule->save, which on success empties the form for the next member.
 * The edit and import buttons open modal dialogs.
 */
#include "NewMemberWindow.h"
#include "ui_NewMemberWindow.h"

#include "data/DataModule.h"
#include "db/Statement.h"
#include "members/CardLookup.h"
#include "members/MemberForm.h"
#include "members/ImportMembersDialog.h"
#include "members/EditMemberDialog.h"
#include "text/DelphiText.h"
#include "core/Clock.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/KeyFilters.h"
#include "ui/MessageBox.h"

#include <QShowEvent>
#include <QTimer>

#include <optional>

NewMemberWindow::NewMemberWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::NewMemberWindow)
{
    ui->setupUi(this);
    setProperty("formPosition", QPoint(250, 0));
    // Only digits can be typed into the card box.
    ui::installNumericFilter(ui->cardEdit, ui::NumericKeyFilter::Kind::Digits);
    ui::onExit(ui->cardEdit, [this](QWidget *) { checkCard(); });
    ui::onExit(ui->idNumberEdit, [this](QWidget *) { takeBirthdayFromIdNumber(); });
    // The occupations are read again at each drop-down, so ones saved meanwhile appear.
    connect(ui->occupationCombo, &DropDownComboBox::dropDown, this, &NewMemberWindow::fillOccupations);
    memberform::chainMemberBoxes(ui);
    // Enter in the card box just moves on; the card check runs when focus leaves the box.
    memberform::chainEnter({{ui->cardEdit, ui->nameEdit}, {ui->referrerNameEdit, ui->saveButton}});
    ui::onEnter(ui->referrerCardEdit, [this] { lookUpReferrer(); });
    ui::onEnter(ui->saveButton, [this] { ui->saveButton->click(); });
    // Errors from the save, the card check included, are reported by ui::guarded.
    connect(ui->saveButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { saveMember(); }); });
    connect(ui->editMemberButton, &QPushButton::clicked, this, &NewMemberWindow::openEditMember);
    connect(ui->importButton, &QPushButton::clicked, this, &NewMemberWindow::openImport);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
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
    ui->cardEdit->clear();
    // The focus may be on its way elsewhere: bring it back after that.
    QTimer::singleShot(0, this, [this] { ui->cardEdit->setFocus(); });
}

void NewMemberWindow::checkCard()
{
    // An empty card box is left alone on exit, so tabbing through an empty form raises nothing.
    if (ui->cardEdit->text().isEmpty())
        return;
    ui::guarded([this] {
        // Any answer but Accepted empties the box and sends the focus back to it.
        if (checkNewCard(ui->cardEdit->text(), newcard::kNewMemberExit) != NewCard::Accepted)
            refuseCard();
    });
}

void NewMemberWindow::takeBirthdayFromIdNumber()
{
    const QString text = memberform::birthdayTextOfIdNumber(ui->idNumberEdit->text());
    // Lengths other than 18 or 15 bytes leave the picker as it was; a text that does not parse is
    // reported and also leaves it unchanged.
    if (text.isEmpty())
        return;
    ui::guarded([&] { ui->birthdayDateEdit->setDate(dtext::parseShortDate(text)); });
}

void NewMemberWindow::fillOccupations()
{
    ui::guarded([this] { memberform::fillOccupations(ui->occupationCombo); });
}

void NewMemberWindow::lookUpReferrer()
{
    std::optional<QString> name;
    {
        // The block ends the statement before the message or the focus change.
        Statement s(dataModule->connection, QStringLiteral("select * from 会员卡信息 where 会员卡号 = :c"),
                    {{QStringLiteral("c"), ui->referrerCardEdit->text()}});
        // Only the first matching row's name is taken.
        if (s.step())
            name = s.column(QStringLiteral("会员姓名")).asString();
    }
    if (!name) {
        ui::message(QStringLiteral("引荐人卡号不存在！"), QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    ui->referrerNameEdit->setText(*name);
    ui::focusTo(ui->referrerNameEdit);
}

void NewMemberWindow::saveMember()
{
    const QString card = ui->cardEdit->text();
    const NewCard check = checkNewCard(card, newcard::kNewMemberSave);
    // An empty card returns without clearing the box or moving the focus.
    if (check == NewCard::Empty)
        return;
    if (check != NewCard::Accepted) {
        refuseCard();
        return;
    }
    // On success the form is emptied, the sex list shows its first item and focus returns to the
    // card box for the next entry.
    dataModule->save([&] { members::addMember(memberform::fieldsOf(ui, card)); },
        [&] {
            ui::message(QStringLiteral("新增会员成功！"), QStringLiteral("提示"), ui::Icon::Information);
            resetBoxes();
            ui->sexCombo->setCurrentIndex(0);
            ui->cardEdit->setFocus();
        });
}

void NewMemberWindow::openEditMember()
{
    EditMemberDialog dialog;
    dialog.exec();
}

void NewMemberWindow::openImport()
{
    // The dialog is the one made by main(); without it the button does nothing.
    if (importMembersDialog)
        importMembersDialog->exec();
}
