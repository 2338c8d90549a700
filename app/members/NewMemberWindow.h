#pragma once

#include "ui/ChildWindow.h"

namespace Ui {
class NewMemberWindow;
}

// Registers a new member under a new card number.
class NewMemberWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit NewMemberWindow(QWidget *parent = nullptr);
    ~NewMemberWindow() override;

    Ui::NewMemberWindow *ui;

public slots:
    void prepare() override;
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
