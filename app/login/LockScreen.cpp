#include "LockScreen.h"
#include "ui_LockScreen.h"

#include "login/Session.h"
#include "ui/MessageBox.h"

#include <QCloseEvent>
#include <QLayout>
#include <QShowEvent>

LockScreen::LockScreen(QWidget *parent) : QDialog(parent), ui(new Ui::LockScreen)
{
    ui->setupUi(this);
    // No title-bar buttons and no window menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &LockScreen::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &LockScreen::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &LockScreen::BitBtn3Click);
}

LockScreen::~LockScreen()
{
    delete ui;
}

void LockScreen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        prepare();
}

void LockScreen::prepare()
{
    ui->Edit1->clear();
    ui->BitBtn3->hide();
}

bool LockScreen::rightPassword() const
{
    return ui->Edit1->text() == currentSession().loginPassword;
}

void LockScreen::wrongPassword()
{
    ui::message(QStringLiteral("对不起，密码错误！"), QStringLiteral("提示"), ui::Icon::Error);
}

void LockScreen::BitBtn1Click()
{
    if (!rightPassword()) {
        wrongPassword();
        return;
    }
    locked_ = true;
    ui->BitBtn3->show();
    setWindowTitle(QStringLiteral("唤醒系统"));
    ui->GroupBox1->setTitle(QStringLiteral("唤醒系统"));
    ui->BitBtn2->hide();
    ui->BitBtn1->hide();
    ui->Edit1->clear();
    ui->Edit1->setFocus();
}

void LockScreen::BitBtn2Click()
{
    close();
}

void LockScreen::BitBtn3Click()
{
    if (!rightPassword()) {
        wrongPassword();
        return;
    }
    ui::message(QStringLiteral("系统已被成功唤醒！"), QStringLiteral("提示"), ui::Icon::Information);
    locked_ = false;
    accept();
}

void LockScreen::reject()
{
    // Escape and every other way out but "唤醒" are refused while locked.
    if (!locked_)
        QDialog::reject();
}

void LockScreen::closeEvent(QCloseEvent *event)
{
    if (locked_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
