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
    void checkCard();
    void takeBirthdayFromIdNumber();
    void fillOccupations();
    void lookUpReferrer();
    void saveMember();
    void openEditMember();
    void openImport();

private:
    void resetBoxes();
    void refuseCard();
};
