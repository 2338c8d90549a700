/*
 * A lock dialog with three buttons. BitBtn1 checks the password and switches to the locked state,
 * which shows BitBtn3 and hides BitBtn1 and BitBtn2. BitBtn2 closes the dialog while it is
 * unlocked. BitBtn3 checks the password again, clears locked_ and accepts. locked_ is shared by
 * reject and closeEvent, which refuse to end the dialog while it is set.
 */
#include "guaqi1.h"
#include "ui_guaqi1.h"

#include "login/login.h"
#include "ui/MessageBox.h"

#include <QCloseEvent>
#include <QLayout>
#include <QShowEvent>

Tguaqi::Tguaqi(QWidget *parent) : QDialog(parent), ui(new Ui::Tguaqi)
{
    ui->setupUi(this);
    // No title-bar buttons and no window menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &Tguaqi::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &Tguaqi::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &Tguaqi::BitBtn3Click);
}

Tguaqi::~Tguaqi()
{
    delete ui;
}

void Tguaqi::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show from the program clears the box and hides BitBtn3, so a system restore keeps the
    // current state.
    if (!event->spontaneous())
        FormShow();
}

void Tguaqi::FormShow()
{
    ui->Edit1->clear();
    ui->BitBtn3->hide();
}

bool Tguaqi::rightPassword() const
{
    // The typed text must equal loginform's LoginPassword. A null loginform refuses every
    // password.
    return loginform && ui->Edit1->text() == loginform->LoginPassword;
}

void Tguaqi::wrongPassword()
{
    ui::message(QStringLiteral("对不起，密码错误！"), QStringLiteral("提示"), ui::Icon::Error);
}

void Tguaqi::BitBtn1Click()
{
    if (!rightPassword()) {
        wrongPassword();
        return;
    }
    // Set before the buttons change, so reject and closeEvent refuse from now on.
    locked_ = true;
    ui->BitBtn3->show();
    setWindowTitle(QStringLiteral("唤醒系统"));
    ui->GroupBox1->setTitle(QStringLiteral("唤醒系统"));
    ui->BitBtn2->hide();
    ui->BitBtn1->hide();
    ui->Edit1->clear();
    ui->Edit1->setFocus();
}

void Tguaqi::BitBtn2Click()
{
    // While locked, this button is hidden, and closeEvent would ignore the request anyway.
    close();
}

void Tguaqi::BitBtn3Click()
{
    if (!rightPassword()) {
        wrongPassword();
        return;
    }
    ui::message(QStringLiteral("系统已被成功唤醒！"), QStringLiteral("提示"), ui::Icon::Information);
    locked_ = false;
    accept();
}

void Tguaqi::reject()
{
    // Escape and every other way out but "唤醒" are refused while locked.
    if (!locked_)
        QDialog::reject();
}

void Tguaqi::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the dialog open while locked_ is set.
    if (locked_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
