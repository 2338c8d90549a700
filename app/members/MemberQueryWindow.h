#pragma once

#include "members/CardLookup.h"

#include "ui/ChildWindow.h"

namespace Ui {
class MemberQueryWindow;
}

// The member query: one member shown read-only, found by card or by a fuzzy
// search; "详细记录" opens that member's points ledger. It changes nothing.
class MemberQueryWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit MemberQueryWindow(QWidget *parent = nullptr);
    ~MemberQueryWindow() override;

    Ui::MemberQueryWindow *ui;
    // The card of the member shown last.
    QString CardNo;

public slots:
    void prepare() override;
    void Edit1KeyPress();
    void DBGridEh1DblClick();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn2Click();

private:
    MemberBoxes boxes() const;
    void showMember();
    void search(SearchField field, QLineEdit *box);
};
