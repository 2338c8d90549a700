#pragma once

#include <QDialog>
#include <QStringList>

namespace Ui {
class LoginDialog;
}

// The login dialog. It stays alive, hidden, for the whole run and holds the
// operator who logged in.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    QString CurrentOperator;
    // The password as typed at login, letter case included; memory only.
    QString LoginPassword;
    QStringList Passwords;
    int FailedLogins = 0;

    void LoadOperators();
    // The entry chosen in cbusername, -1 when none is.
    int chosenEntry() const { return chosen_; }

    Ui::LoginDialog *ui;

public slots:
    void prepare();
    void cbusernameChange();
    void cbusernameExit(QWidget *next);
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString operatorName(const QString &number) const;
    void enablePermissions();

    int chosen_ = -1;
};

extern LoginDialog *loginDialog;
