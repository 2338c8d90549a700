#pragma once

#include <QDialog>
#include <QStringList>

namespace Ui {
class LoginDialog;
}

// The login dialog: the operator picks its number and types its password.
// A right password starts the session (login/Session.h) and emits loggedIn.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // Wrong passwords so far, whatever the numbers they were typed for.
    int failedLogins = 0;

    void loadOperators();
    // The entry chosen in numberCombo, -1 when none is.
    int chosenEntry() const { return chosen_; }

    Ui::LoginDialog *ui;

signals:
    // The operator's number, once the session holds it and before the dialog closes.
    void loggedIn(const QString &operatorNumber);

public slots:
    void prepare();
    void showOperatorName();
    void settleTypedNumber(QWidget *next);
    void logIn();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString operatorName(const QString &number) const;

    QStringList passwords_;
    int chosen_ = -1;
};
