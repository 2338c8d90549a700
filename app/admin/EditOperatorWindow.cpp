/*
 * A modal dialog, kept in editOperatorWindow for the whole run, that edits one operator using the
 * shared OperatorForm layout and the operators helpers in modify mode. showOperator stores the
 * number and calls exec. The showing then triggers prepare through showEvent, which empties the
 * name and password boxes and refills the number, the name and the permission flags from the
 * stored row. saveOperator writes under the stored number and closes with Accepted only when the
 * save succeeds.
 */
#include "EditOperatorWindow.h"
#include "ui_OperatorForm.h"

#include "admin/OperatorForm.h"
#include "ui/ErrorReport.h"

#include <QLayout>
#include <QShowEvent>

EditOperatorWindow *editOperatorWindow = nullptr;

EditOperatorWindow::EditOperatorWindow(QWidget *parent) : QDialog(parent), ui(new Ui::OperatorForm)
{
    ui->setupUi(this);
    // The object name and title are set here because the layout is the shared operator form.
    setObjectName(QStringLiteral("EditOperatorWindow"));
    setWindowTitle(QStringLiteral("修改操作人员"));
    // The title bar has only the close box; the dialog keeps its size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The form is set up in modify mode, and the save below uses that same mode.
    operators::setUpForm(ui, operators::kModifyOperator);
    connect(ui->selectAllButton, &QPushButton::clicked, this, &EditOperatorWindow::toggleAll);
    connect(ui->saveButton, &QPushButton::clicked, this, &EditOperatorWindow::saveOperator);
    connect(ui->exitButton, &QPushButton::clicked, this, &EditOperatorWindow::close);
}

EditOperatorWindow::~EditOperatorWindow()
{
    delete ui;
    if (editOperatorWindow == this)
        editOperatorWindow = nullptr;
}

void EditOperatorWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows that the program itself triggers reload the row; a show that comes from the
    // window system keeps whatever is being edited.
    if (!event->spontaneous())
        prepare();
}

int EditOperatorWindow::showOperator(const QString &number)
{
    // The number has to be stored before exec, because exec's show triggers prepare, which reads
    // operatorId.
    setOperator(number);
    return exec();
}

void EditOperatorWindow::prepare()
{
    // The password boxes are always emptied and never filled from the row.
    for (QLineEdit *box : {ui->nameEdit, ui->passwordEdit, ui->repeatPasswordEdit})
        box->clear();
    ui->numberEdit->setText(operatorId);
    // If the read fails, guarded reports it, and the name box stays empty.
    ui::guarded([this] {
        const operators::StoredOperator stored = operators::readOperator(ui->numberEdit->text());
        operators::showFlags(operators::permissionBoxes(ui->permissionsGroup), stored.flags);
        ui->nameEdit->setText(stored.name);
    });
}

void EditOperatorWindow::toggleAll()
{
    operators::toggleAll(ui);
}

void EditOperatorWindow::saveOperator()
{
    // The save is keyed by operatorId, not by whatever the number box now holds.
    if (operators::save(ui, operators::kModifyOperator, operatorId))
        accept();
}
