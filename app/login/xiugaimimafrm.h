#pragma once

#include "ui/ChildForm.h"

namespace Ui {
class Txiugaimima;
}

// The logged-in operator changes its own password. The lock screen keeps
// the password typed at login for the rest of the run.
class Txiugaimima : public ChildForm {
    Q_OBJECT
public:
    explicit Txiugaimima(QWidget *parent = nullptr);
    ~Txiugaimima() override;

    Ui::Txiugaimima *ui;

public slots:
    void FormShow() override;
    void BitBtn1Click();
    void BitBtn2Click();
};
