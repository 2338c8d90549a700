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
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The password exactly as typed at login, letter case included.
    bool rightPassword() const;
    void wrongPassword();

    bool locked_ = false;
};
