#pragma once

#include "members/LookupPanel.h"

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
    QString shownCard;
    LookupPanel *lookupPanel;

public slots:
    void prepare() override;
    void showLedger();
};
