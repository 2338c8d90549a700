#pragma once

#include "members/MemberSaves.h"
#include "text/DelphiText.h"
#include "core/Clock.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QString>

#include <initializer_list>
#include <utility>

class QComboBox;
class QDateEdit;
class QWidget;

// What the two member windows share.
namespace memberform {

// Refills an occupation list with the distinct occupations on file; the text shown is erased.
void fillOccupations(QComboBox *box);

// Enter in each first widget moves the focus to the second.
void chainEnter(std::initializer_list<std::pair<QWidget *, QWidget *>> links);

// The Enter chain both member windows share, from the name box to the referrer box.
template <class Form>
void chainMemberBoxes(const Form *ui)
{
    chainEnter({{ui->nameEdit, ui->sexCombo},
                {ui->sexCombo, ui->occupationCombo},
                {ui->occupationCombo, ui->idNumberEdit},
                {ui->idNumberEdit, ui->birthdayDateEdit},
                {ui->birthdayDateEdit, ui->addressEdit},
                {ui->addressEdit, ui->phoneEdit},
                {ui->phoneEdit, ui->mobileEdit},
                {ui->mobileEdit, ui->startDateEdit},
                {ui->startDateEdit, ui->referrerCardEdit}});
}

// Empties the boxes of a member window; both pickers show today.
template <class Form>
void clearMemberBoxes(const Form *ui)
{
    for (QLineEdit *box : {ui->cardEdit, ui->nameEdit, ui->idNumberEdit, ui->addressEdit, ui->phoneEdit, ui->mobileEdit,
                           ui->referrerCardEdit, ui->referrerNameEdit})
        box->clear();
    ui->birthdayDateEdit->setDate(appclock::today());
    ui->startDateEdit->setDate(appclock::today());
}

// The sex list with "男" shown, the occupation list empty.
template <class Form>
void resetMemberLists(const Form *ui)
{
    ui->sexCombo->clear();
    ui->sexCombo->addItems({QStringLiteral("男"), QStringLiteral("女")});
    ui->sexCombo->setCurrentIndex(0);
    ui->occupationCombo->clear();
    ui->occupationCombo->clearEditText();
}

// A member's 13 stored fields as the boxes hold them.
template <class Form>
MemberFields fieldsOf(const Form *ui, const QString &card)
{
    const QDate birthday = ui->birthdayDateEdit->date();
    MemberFields f;
    f.card = card;
    f.name = ui->nameEdit->text();
    f.sex = ui->sexCombo->currentText();
    f.occupation = ui->occupationCombo->currentText();
    f.idNumber = ui->idNumberEdit->text();
    f.birthday = dtext::shortDateText(birthday);
    f.monthDay = dtext::monthDayText(birthday);
    f.address = ui->addressEdit->text();
    f.phone = ui->phoneEdit->text();
    f.mobile = ui->mobileEdit->text();
    f.referrerCard = ui->referrerCardEdit->text();
    f.referrerName = ui->referrerNameEdit->text();
    f.startDate = dtext::shortDateText(ui->startDateEdit->date());
    return f;
}

// Puts a stored short-date text into a picker; throws ConvertError when it does not read.
void setPickerText(QDateEdit *picker, const QString &text);

// The birthday an ID number of 18 or 15 characters holds, as the text that is parsed.
// Other lengths give an empty text.
QString birthdayTextOfIdNumber(const QString &idNumber);

}
