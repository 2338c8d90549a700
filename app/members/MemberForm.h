#pragma once

#include "ui/Clock.h"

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
    chainEnter({{ui->Edit2, ui->ComboBox2},
                {ui->ComboBox2, ui->ComboBox1},
                {ui->ComboBox1, ui->Edit3},
                {ui->Edit3, ui->DateTimePicker1},
                {ui->DateTimePicker1, ui->Edit4},
                {ui->Edit4, ui->Edit5},
                {ui->Edit5, ui->Edit6},
                {ui->Edit6, ui->DateTimePicker2},
                {ui->DateTimePicker2, ui->Edit7}});
}

// Empties the boxes of a member window; both pickers show today.
template <class Form>
void clearMemberBoxes(const Form *ui)
{
    for (QLineEdit *box : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8})
        box->clear();
    ui->DateTimePicker1->setDate(ui::today());
    ui->DateTimePicker2->setDate(ui::today());
}

// The sex list with "男" shown, the occupation list empty.
template <class Form>
void resetMemberLists(const Form *ui)
{
    ui->ComboBox2->clear();
    ui->ComboBox2->addItems({QStringLiteral("男"), QStringLiteral("女")});
    ui->ComboBox2->setCurrentIndex(0);
    ui->ComboBox1->clear();
    ui->ComboBox1->clearEditText();
}

// Puts a stored short-date text into a picker; throws ConvertError when it does not read.
void setPickerText(QDateEdit *picker, const QString &text);

// The birthday an ID number of 18 or 15 characters holds, as the text that is parsed.
// Other lengths give an empty text.
QString birthdayTextOfIdNumber(const QString &idNumber);

}
