#pragma once

#include "ui/ChildWindow.h"

namespace Ui {
class ChangePasswordWindow;
}

// The logged-in operator changes its own password. The lock screen keeps
// the password typed at login for the rest of the run.
class ChangePasswordWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit ChangePasswordWindow(QWidget *parent = nullptr);
    ~ChangePasswordWindow() override;

    Ui::ChangePasswordWindow *ui;

public slots:
    void prepare() override;
    void changePassword();
};
