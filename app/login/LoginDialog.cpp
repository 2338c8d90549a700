/*
 * The login dialog. Each non-spontaneous show reloads the operator numbers into numberCombo and
 * their stored 密码 values into passwords_, with matching indexes. The operator picks or types a
 * number: chosen_ records the matched entry and is reset to -1 by any edit. logIn checks the typed
 * password against passwords_ at chosen_, counts failures, and on success fills the session, emits
 * loggedIn and accepts.
 */
#include "LoginDialog.h"
#include "ui_LoginDialog.h"

#include "data/DataModule.h"
#include "db/Statement.h"
#include "login/PasswordHash.h"
#include "login/Session.h"
#include "ui/Centring.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/Fonts.h"
#include "ui/MessageBox.h"
#include "ui/PasswordEdit.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QTimer>

namespace {

// Shown both when a typed number matches no entry on leaving the combo and when logIn finds no
// chosen entry.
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
    // Fixes the dialog at the size it has after setupUi.
    setFixedSize(size());
    ui::maskWithStars(ui->passwordEdit);
    ui::fitListRows(ui->numberCombo);
    // Set once here and not in prepare, so wrong passwords keep counting across every show of this
    // dialog.
    failedLogins = 0;

    // Any change to the text drops the chosen entry. A typed number only counts again once
    // activated or settleTypedNumber matches it.
    connect(ui->numberCombo, &QComboBox::editTextChanged, this, [this] {
        chosen_ = -1;
        showOperatorName();
    });
    connect(ui->numberCombo, &QComboBox::activated, this, [this](int index) { chosen_ = index; });
    // The lambda receives the widget that takes the focus next, which settleTypedNumber uses to
    // decide whether to complain.
    ui::onExit(ui->numberCombo, [this](QWidget *next) { settleTypedNumber(next); });
    ui::onEnter(ui->passwordEdit, [this] { ui->enterButton->click(); });
    connect(ui->enterButton, &QPushButton::clicked, this, &LoginDialog::logIn);
    connect(ui->exitButton, &QPushButton::clicked, this, &LoginDialog::reject);
}

LoginDialog::~LoginDialog()
{
    delete ui;
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as the system restoring the window, keeps what was typed instead of
    // reloading.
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

void LoginDialog::loadOperators()
{
    // Every row adds one number and one password in the same step, so combo entry i and
    // passwords_[i] belong to the same operator.
    Statement s(dataModule->connection, QStringLiteral("Select * from 操作员"));
    QStringList numbers;
    passwords_.clear();
    while (s.step()) {
        numbers << s.column(QStringLiteral("操作员")).asString();
        passwords_ << s.column(QStringLiteral("密码")).asString();
    }
    // Choosing an entry here is not a change by the operator.
    QComboBox *box = ui->numberCombo;
    // With signals blocked, editTextChanged and activated do not fire here, which is why chosen_
    // is set by hand below.
    const QSignalBlocker blocker(box);
    const QString text = box->currentText();
    box->clear();
    box->addItems(numbers);
    box->setEditText(text);
    chosen_ = -1;
    // For example, three operators select entry 0 and set chosen_ to 0. An empty table keeps the
    // earlier text with chosen_ at -1, so logIn refuses.
    if (!numbers.isEmpty()) {
        box->setCurrentIndex(0);
        box->setEditText(numbers.first());
        chosen_ = 0;
    }
    ui->passwordEdit->clear();
}

void LoginDialog::prepare()
{
    // A throw inside the lambda skips its remaining steps.
    ui::guarded([this] {
        loadOperators();
        ui->numberCombo->setFocus();
        ui->nameEdit->clear();
        ui->nameEdit->setText(operatorName(ui->numberCombo->currentText()));
    });
}

QString LoginDialog::operatorName(const QString &number) const
{
    Statement s(dataModule->connection, QStringLiteral("select 姓名 from 操作员 where 操作员 = :n"),
                {{QStringLiteral("n"), number}});
    // An unknown number gives an empty name.
    return s.step() ? s.column(QStringLiteral("姓名")).asString() : QString();
}

void LoginDialog::showOperatorName()
{
    ui::guarded([this] { ui->nameEdit->setText(operatorName(ui->numberCombo->currentText())); });
    ui->passwordEdit->setFocus();
}

void LoginDialog::settleTypedNumber(QWidget *next)
{
    const QString text = ui->numberCombo->currentText();
    for (int i = 0; i < ui->numberCombo->count(); ++i) {
        // The first entry equal to the text ignoring case wins. For example, "a01" typed against
        // an entry "A01" is rewritten to "A01".
        if (ui->numberCombo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            const QString spelled = ui->numberCombo->itemText(i);
            if (spelled != text) {
                // Blocked so that the rewrite does not fire editTextChanged, which would reset
                // chosen_ to -1.
                ui->numberCombo->blockSignals(true);
                ui->numberCombo->setEditText(spelled);
                ui->numberCombo->blockSignals(false);
            }
            ui->numberCombo->setCurrentIndex(i);
            chosen_ = i;
            return;
        }
    }
    // An unmatched number is reported only when the focus is moving to the password box. Leaving
    // for any other widget, such as 退出, stays silent.
    if (next == ui->passwordEdit) {
        notListed();
        // The focus move that led here is still under way: come back after it.
        QTimer::singleShot(0, this, [this] {
            ui->numberCombo->setFocus();
            ui->numberCombo->lineEdit()->selectAll();
        });
    }
}

void LoginDialog::logIn()
{
    // This covers both -1 and an index left over from before a reload that shrank the list.
    if (chosen_ < 0 || chosen_ >= passwords_.size()) {
        notListed();
        ui->numberCombo->setFocus();
        ui->numberCombo->lineEdit()->selectAll();
        return;
    }
    bool matches = false;
    // A failed check returns here without counting as a wrong password.
    if (!ui::guarded([&] { matches = passwordMatches(ui->passwordEdit->text(), passwords_.at(chosen_)); }))
        return;
    if (!matches) {
        ++failedLogins;
        // The count covers all numbers together. The first four wrong passwords ask for a retry,
        // and the fifth (5 > 4) rejects the dialog.
        if (failedLogins > 4) {
            ui::message(QStringLiteral("密码错误超过五次，软件将被关闭！"), QStringLiteral("提示"), ui::Icon::Error);
            reject();
        } else {
            ui::message(QStringLiteral("密码错误，请重新输入！"), QStringLiteral("提示"), ui::Icon::Error);
            ui->passwordEdit->clear();
        }
        return;
    }
    if (!ui::guarded([this] {
            // The session stores the number as listed, not as typed. LoginPassword hashes the
            // typed text, which can throw, hence the guard.
            currentSession() = {ui->numberCombo->itemText(chosen_), LoginPassword(ui->passwordEdit->text())};
        }))
        return;
    ui->passwordEdit->clear();
    // The session is filled before loggedIn is emitted, and the dialog is accepted only after the
    // signal.
    emit loggedIn(currentSession().operatorNumber);
    accept();
}
