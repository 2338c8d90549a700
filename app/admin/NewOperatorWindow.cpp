/*
 * Adds operators through the shared operator form, set up as kNewOperator so the number is
 * editable and a save inserts a row. Both prepare and a successful save clear the form, so the
 * window stays ready for the next operator.
 */
#include "NewOperatorWindow.h"
#include "ui_OperatorForm.h"

#include "admin/OperatorForm.h"

#include <QCheckBox>

NewOperatorWindow::NewOperatorWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::OperatorForm)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("NewOperatorWindow"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 0));
    operators::setUpForm(ui, operators::kNewOperator);
    connect(ui->selectAllButton, &QPushButton::clicked, this, &NewOperatorWindow::toggleAll);
    connect(ui->saveButton, &QPushButton::clicked, this, &NewOperatorWindow::saveOperator);
    connect(ui->exitButton, &QPushButton::clicked, this, &NewOperatorWindow::close);
}

NewOperatorWindow::~NewOperatorWindow()
{
    delete ui;
}

void NewOperatorWindow::prepare()
{
    resetForm();
}

void NewOperatorWindow::resetForm()
{
    // Empties the four text fields, including both password boxes, so nothing typed for the
    // previous operator carries over.
    for (QLineEdit *box : {ui->numberEdit, ui->nameEdit, ui->passwordEdit, ui->repeatPasswordEdit})
        box->clear();
    ui->numberEdit->setFocus();
    // The caption of "全选" stays as it is.
    for (QCheckBox *box : operators::permissionBoxes(ui->permissionsGroup))
        box->setChecked(false);
}

void NewOperatorWindow::toggleAll()
{
    operators::toggleAll(ui);
}

void NewOperatorWindow::saveOperator()
{
    // save returns true only when the insert committed. On false the form keeps what was typed,
    // apart from any fields save cleared itself: the number when it is empty or taken, and both
    // passwords when they differ.
    if (operators::save(ui, operators::kNewOperator, QString()))
        resetForm();
}
