#include "NewOperatorWindow.h"
#include "ui_OperatorForm.h"

#include "admin/OperatorForm.h"

NewOperatorWindow::NewOperatorWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::OperatorForm)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("NewOperatorWindow"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 0));
    operators::setUpForm(ui, operators::kNewOperator);
    connect(ui->Button1, &QPushButton::clicked, this, &NewOperatorWindow::Button1Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &NewOperatorWindow::BitBtn1Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &NewOperatorWindow::BitBtn3Click);
}

NewOperatorWindow::~NewOperatorWindow()
{
    delete ui;
}

void NewOperatorWindow::prepare()
{
    ResetForm();
}

void NewOperatorWindow::ResetForm()
{
    for (QLineEdit *box : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4})
        box->clear();
    ui->Edit1->setFocus();
    // The caption of Button1 stays as it is.
    for (QCheckBox *box : operators::flagBoxes(ui->GroupBox2))
        box->setChecked(false);
}

void NewOperatorWindow::Button1Click()
{
    operators::toggleAll(ui);
}

void NewOperatorWindow::BitBtn1Click()
{
    if (operators::save(ui, operators::kNewOperator, QString()))
        ResetForm();
}

void NewOperatorWindow::BitBtn3Click()
{
    close();
}
