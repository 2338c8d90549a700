/*
 * Lets the operator add operators one after another. The form is set up for a new operator through
 * operators::setUpForm. Button1 hands the flags to operators::toggleAll, and BitBtn1 saves through
 * operators::save. Only a successful save clears the boxes, so the next operator can be typed at
 * once.
 */
#include "xinzengcaozuorenyuanfrm.h"
#include "ui_OperatorForm.h"

#include "admin/OperatorForm.h"

Txinzengcaozuorenyuan::Txinzengcaozuorenyuan(QWidget *parent) : ChildForm(parent), ui(new Ui::OperatorForm)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Txinzengcaozuorenyuan"));
    setWindowTitle(QStringLiteral("新增操作人员"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 0));
    operators::setUpForm(ui, operators::kNewOperator);
    connect(ui->Button1, &QPushButton::clicked, this, &Txinzengcaozuorenyuan::Button1Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &Txinzengcaozuorenyuan::BitBtn1Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &Txinzengcaozuorenyuan::BitBtn3Click);
}

Txinzengcaozuorenyuan::~Txinzengcaozuorenyuan()
{
    delete ui;
}

void Txinzengcaozuorenyuan::FormShow()
{
    // Every showing starts from empty boxes and cleared flags.
    ResetForm();
}

void Txinzengcaozuorenyuan::ResetForm()
{
    for (QLineEdit *box : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4})
        box->clear();
    ui->Edit1->setFocus();
    // The caption of Button1 stays as it is.
    for (QCheckBox *box : operators::flagBoxes(ui->GroupBox2))
        box->setChecked(false);
}

void Txinzengcaozuorenyuan::Button1Click()
{
    operators::toggleAll(ui);
}

void Txinzengcaozuorenyuan::BitBtn1Click()
{
    // The empty third argument is passed because a new operator has no earlier number to change.
    // When the save fails, nothing is reset, so the typed values stay for correction.
    if (operators::save(ui, operators::kNewOperator, QString()))
        ResetForm();
}

void Txinzengcaozuorenyuan::BitBtn3Click()
{
    close();
}
