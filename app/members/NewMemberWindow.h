#pragma once

#include "ui/ChildForm.h"

namespace Ui {
class NewMemberWindow;
}

// Registers a new member under a new card number.
class NewMemberWindow : public ChildForm {
    Q_OBJECT
public:
    explicit NewMemberWindow(QWidget *parent = nullptr);
    ~NewMemberWindow() override;

    Ui::NewMemberWindow *ui;

public slots:
    void FormShow() override;
    void Edit1Exit();
    void Edit3Exit();
    void ComboBox1DropDown();
    void Edit7KeyDown();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void BitBtn4Click();

private:
    void resetBoxes();
    void refuseCard();
};
