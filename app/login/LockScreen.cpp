#include "LockScreen.h"
#include "ui_LockScreen.h"

#include "login/Session.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QCloseEvent>
#include <QLayout>
#include <QShowEvent>
#include <QTimer>

LockScreen::LockScreen(QWidget *parent) : QDialog(parent), ui(new Ui::LockScreen)
{
    ui->setupUi(this);
    // No title-bar buttons and no window menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ui->leaveButton, &QPushButton::clicked, this, &LockScreen::lock);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->wakeButton, &QPushButton::clicked, this, &LockScreen::wake);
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
    ui->passwordEdit->clear();
    ui->wakeButton->hide();
}

bool LockScreen::rightPassword() const
{
    // Before a login no password is right.
    const Session &session = currentSession();
    return !session.operatorNumber.isEmpty() && session.loginPassword.matches(ui->passwordEdit->text());
}

void LockScreen::wrongPassword()
{
    ui::message(QStringLiteral("对不起，密码错误！"), QStringLiteral("提示"), ui::Icon::Error);
}

bool LockScreen::passwordRefused()
{
    // A check that fails is reported and leaves the screen as it is.
    bool right = false;
    if (!ui::guarded([&] { right = rightPassword(); }))
        return true;
    if (!right)
        wrongPassword();
    return !right;
}

void LockScreen::lock()
{
    if (passwordRefused())
        return;
    locked_ = true;
    ui->wakeButton->show();
    setWindowTitle(QStringLiteral("唤醒系统"));
    ui->lockGroup->setTitle(QStringLiteral("唤醒系统"));
    ui->cancelButton->hide();
    ui->leaveButton->hide();
    ui->passwordEdit->clear();
    ui->passwordEdit->setFocus();
}

void LockScreen::wake()
{
    if (passwordRefused())
        return;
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

void LockScreen::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // A window manager may offer a minimise anyway: the screen comes back at
    // once, in front, or the desk would take no input with nothing to show.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        QTimer::singleShot(0, this, [this] {
            if (!(windowState() & Qt::WindowMinimized) || !isVisible())
                return;
            setWindowState(windowState() & ~Qt::WindowMinimized);
            raise();
            activateWindow();
        });
}
