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
    connect(ui->BitBtn1, &QPushButton::clicked, this, &ChangePasswordWindow::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &ChangePasswordWindow::BitBtn2Click);
}

ChangePasswordWindow::~ChangePasswordWindow()
{
    delete ui;
}

void ChangePasswordWindow::prepare()
{
    ui->Edit1->setText(currentSession().operatorNumber);
    for (QLineEdit *box : {ui->Edit2, ui->Edit3, ui->Edit4})
        box->clear();
}

void ChangePasswordWindow::BitBtn1Click()
{
    const QString number = ui->Edit1->text();
    try {
        Query &q = dataModule->ADOall;
        q.prepareStatement(QStringLiteral("select 密码 from 操作员 where 操作员 = :o"), {{QStringLiteral("o"), number}})
            .open();
        const QString stored = q.eof() ? QString() : q.field(QStringLiteral("密码")).asString();
        q.close();
        if (!PasswordMatches(ui->Edit2->text(), stored)) {
            ui::message(QStringLiteral("旧密码不正确！"), QStringLiteral("错误！"), ui::Icon::Error);
            return;
        }
        if (ui->Edit3->text() != ui->Edit4->text()) {
            ui::message(QStringLiteral("两次密码不一致！"), QStringLiteral("错误！"), ui::Icon::Error);
            return;
        }
        const int changed =
            q.prepareStatement(QStringLiteral("update 操作员 set 密码 = :p where 操作员 = :o"),
                               {{QStringLiteral("p"), MakePasswordVerifier(ui->Edit4->text())}, {QStringLiteral("o"), number}})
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

void ChangePasswordWindow::BitBtn2Click()
{
    close();
}
