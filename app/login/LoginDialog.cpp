#include "LoginDialog.h"
#include "ui_LoginDialog.h"

#include "data/DataModule.h"
#include "login/PasswordHash.h"
#include "login/Permissions.h"
#include "MainWindow.h"
#include "ui/Centring.h"
#include "ui/EnterKey.h"
#include "ui/MessageBox.h"
#include "ui/PasswordEdit.h"

#include <QAction>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTimer>

LoginDialog *loginDialog = nullptr;

namespace {

void notListed()
{
    ui::message(QStringLiteral("不存在的用户！"), QStringLiteral("提示"), ui::Icon::Error);
}

} // namespace

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent), ui(new Ui::LoginDialog)
{
    ui->setupUi(this);
    // A close box alone, and the designed size that cannot be changed.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    ui::maskWithStars(ui->edtpassword);
    FailedLogins = 0;

    connect(ui->cbusername, &QComboBox::editTextChanged, this, [this] {
        chosen_ = -1;
        cbusernameChange();
    });
    connect(ui->cbusername, &QComboBox::activated, this, [this](int index) { chosen_ = index; });
    ui::onExit(ui->cbusername, [this](QWidget *next) { cbusernameExit(next); });
    ui::onEnter(ui->edtpassword, [this] { ui->button1->click(); });
    connect(ui->button1, &QPushButton::clicked, this, &LoginDialog::Button1Click);
    connect(ui->button2, &QPushButton::clicked, this, &LoginDialog::Button2Click);
}

LoginDialog::~LoginDialog()
{
    delete ui;
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Centred on the screen, not on the hidden main window.
    ui::centreOnScreen(this, ui::ScreenArea::Whole);
    prepare();
}

void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape is no way out: only "退出" and the close box end the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginDialog::LoadOperators()
{
    Query &q = dataModule->ADOall;
    q.prepareStatement(QStringLiteral("Select * from 操作员")).open();
    QStringList numbers;
    Passwords.clear();
    for (; !q.eof(); q.next()) {
        numbers << q.field(QStringLiteral("操作员")).asString();
        Passwords << q.field(QStringLiteral("密码")).asString();
    }
    q.close();
    // Choosing an entry here is not a change by the operator.
    QComboBox *box = ui->cbusername;
    const QSignalBlocker blocker(box);
    const QString text = box->currentText();
    box->clear();
    box->addItems(numbers);
    box->setEditText(text);
    chosen_ = -1;
    if (!numbers.isEmpty()) {
        box->setCurrentIndex(0);
        box->setEditText(numbers.first());
        chosen_ = 0;
    }
    ui->edtpassword->clear();
}

void LoginDialog::prepare()
{
    LoadOperators();
    ui->cbusername->setFocus();
    ui->Edit1->clear();
    ui->Edit1->setText(operatorName(ui->cbusername->currentText()));
}

QString LoginDialog::operatorName(const QString &number) const
{
    Query &q = dataModule->ADOall;
    q.prepareStatement(QStringLiteral("select 姓名 from 操作员 where 操作员 = :n"), {{QStringLiteral("n"), number}}).open();
    return q.eof() ? QString() : q.field(QStringLiteral("姓名")).asString();
}

void LoginDialog::cbusernameChange()
{
    ui->Edit1->setText(operatorName(ui->cbusername->currentText()));
    ui->edtpassword->setFocus();
}

void LoginDialog::cbusernameExit(QWidget *next)
{
    const QString text = ui->cbusername->currentText();
    for (int i = 0; i < ui->cbusername->count(); ++i) {
        if (ui->cbusername->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            const QString spelled = ui->cbusername->itemText(i);
            if (spelled != text) {
                ui->cbusername->blockSignals(true);
                ui->cbusername->setEditText(spelled);
                ui->cbusername->blockSignals(false);
            }
            ui->cbusername->setCurrentIndex(i);
            chosen_ = i;
            return;
        }
    }
    if (next == ui->edtpassword) {
        notListed();
        // The focus move that led here is still under way: come back after it.
        QTimer::singleShot(0, this, [this] {
            ui->cbusername->setFocus();
            ui->cbusername->lineEdit()->selectAll();
        });
    }
}

void LoginDialog::Button1Click()
{
    if (chosen_ < 0 || chosen_ >= Passwords.size()) {
        notListed();
        ui->cbusername->setFocus();
        ui->cbusername->lineEdit()->selectAll();
        return;
    }
    if (!PasswordMatches(ui->edtpassword->text(), Passwords.at(chosen_))) {
        ++FailedLogins;
        if (FailedLogins > 4) {
            ui::message(QStringLiteral("密码错误超过五次，软件将被关闭！"), QStringLiteral("提示"), ui::Icon::Error);
            reject();
        } else {
            ui::message(QStringLiteral("密码错误，请重新输入！"), QStringLiteral("提示"), ui::Icon::Error);
            ui->edtpassword->clear();
        }
        return;
    }
    CurrentOperator = ui->cbusername->itemText(chosen_);
    LoginPassword = ui->edtpassword->text();
    if (mainWindow) {
        mainWindow->RzStatusPane1->setText(QStringLiteral("当前用户为:") + CurrentOperator);
        enablePermissions();
    }
    accept();
}

void LoginDialog::enablePermissions()
{
    for (const PermissionFlag &p : kPermissionFlags) {
        for (const char *name : {p.menuItem, p.toolButton})
            if (QAction *a = name ? mainWindow->action(name) : nullptr)
                a->setEnabled(false);
    }
    Query &q = dataModule->ADOall;
    q.prepareStatement(QStringLiteral("select * from 操作员 where 操作员 = :n"), {{QStringLiteral("n"), CurrentOperator}})
        .open();
    if (q.eof())
        return;
    for (const PermissionFlag &p : kPermissionFlags) {
        if (p.flag == 15 || !q.field(QString::number(p.flag)).asBoolean())
            continue;
        for (const char *name : {p.menuItem, p.toolButton})
            if (QAction *a = name ? mainWindow->action(name) : nullptr)
                a->setEnabled(true);
    }
}

void LoginDialog::Button2Click()
{
    reject();
}
