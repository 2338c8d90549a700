/*
 * A child window for changing the logged-in operator's own password. The operator number comes
 * from the current session, and the old, new and repeated passwords are typed in. Confirming
 * passes the work to dataModule->save together with a success box and the ErrorReport failure
 * mode. changeOperatorPassword does all the checks and writing.
 */
#include "ChangePasswordWindow.h"
#include "ui_ChangePasswordWindow.h"

#include "data/DataModule.h"
#include "login/PasswordChange.h"
#include "login/Session.h"
#include "ui/MessageBox.h"

ChangePasswordWindow::ChangePasswordWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::ChangePasswordWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(330, 0));
    connect(ui->confirmButton, &QPushButton::clicked, this, &ChangePasswordWindow::changePassword);
    connect(ui->exitButton, &QPushButton::clicked, this, &QWidget::close);
}

ChangePasswordWindow::~ChangePasswordWindow()
{
    delete ui;
}

void ChangePasswordWindow::prepare()
{
    // Each preparation refills the number from the session and empties all three password boxes,
    // so no text typed in an earlier use remains.
    ui->numberEdit->setText(currentSession().operatorNumber);
    for (QLineEdit *box : {ui->oldPasswordEdit, ui->newPasswordEdit, ui->confirmEdit})
        box->clear();
}

void ChangePasswordWindow::changePassword()
{
    // The number is the one prepare copied from the session, not one the operator chooses.
    const QString number = ui->numberEdit->text();
    dataModule->save(
        [&] {
            changeOperatorPassword(number, ui->oldPasswordEdit->text(), ui->newPasswordEdit->text(),
                                   ui->confirmEdit->text());
        },
        [] { ui::message(QStringLiteral("修改成功！"), QStringLiteral("提示！"), ui::Icon::Information); }, {},
        DataModule::FailureBox::ErrorReport);
}
