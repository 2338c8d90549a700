#include "ChangePasswordWindow.h"
#include "ui_ChangePasswordWindow.h"

#include "data/DataModule.h"
#include "login/PasswordHash.h"
#include "login/Session.h"
#include "ui/ErrorReport.h"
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
    ui->numberEdit->setText(currentSession().operatorNumber);
    for (QLineEdit *box : {ui->oldPasswordEdit, ui->newPasswordEdit, ui->confirmEdit})
        box->clear();
}

void ChangePasswordWindow::changePassword()
{
    const QString number = ui->numberEdit->text();
    try {
        Query q(&dataModule->connection, QStringLiteral("changePassword"));
        q.prepareStatement(QStringLiteral("select 密码 from 操作员 where 操作员 = :o"), {{QStringLiteral("o"), number}})
            .open();
        const QString stored = q.eof() ? QString() : q.field(QStringLiteral("密码")).asString();
        q.close();
        if (!passwordMatches(ui->oldPasswordEdit->text(), stored)) {
            ui::message(QStringLiteral("旧密码不正确！"), QStringLiteral("错误！"), ui::Icon::Error);
            return;
        }
        if (ui->newPasswordEdit->text() != ui->confirmEdit->text()) {
            ui::message(QStringLiteral("两次密码不一致！"), QStringLiteral("错误！"), ui::Icon::Error);
            return;
        }
        const int changed =
            q.prepareStatement(QStringLiteral("update 操作员 set 密码 = :p where 操作员 = :o"),
                               {{QStringLiteral("p"), makePasswordVerifier(ui->confirmEdit->text())}, {QStringLiteral("o"), number}})
                .execSql();
        // The operator's row may have been deleted since the login.
        if (changed == 0) {
            ui::message(QStringLiteral("修改失败！该操作员已不存在！"), QStringLiteral("错误！"), ui::Icon::Error);
            return;
        }
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    ui::message(QStringLiteral("修改成功！"), QStringLiteral("提示！"), ui::Icon::Information);
}
