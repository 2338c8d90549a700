#pragma once

#include <QDialog>

namespace Ui {
class LockScreen;
}

// The lock screen. Ready: "离开" with the login password locks, "取消" or a
// close request leaves. Locked: only "唤醒" with that password closes it.
class LockScreen : public QDialog {
    Q_OBJECT
public:
    explicit LockScreen(QWidget *parent = nullptr);
    ~LockScreen() override;

    Ui::LockScreen *ui;
    bool isLocked() const { return locked_; }

public slots:
    void prepare();
    // "离开": the login password locks the desk.
    void lock();
    // "唤醒": the login password unlocks it and closes the screen.
    void wake();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The password exactly as typed at login, letter case included.
    bool rightPassword() const;
    void wrongPassword();
    // Whether the typed password is refused, with the box that says why.
    bool passwordRefused();

    bool locked_ = false;
};
