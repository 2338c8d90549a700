#pragma once

#include "members/LookupPanel.h"

#include "ui/ChildWindow.h"

namespace Ui {
class FormalLossWindow;
}

// The formal loss report: the member moves to a new card with all data,
// points and records, and the old number is retired.
class FormalLossWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit FormalLossWindow(QWidget *parent = nullptr);
    ~FormalLossWindow() override;

    Ui::FormalLossWindow *ui;
    LookupPanel *lookupPanel;

public slots:
    void prepare() override;
    void newCardEntered();
    void replaceCard();
    void showLossHistory();

private:
    void loadMember(const FoundMember &member);
    // The card box no longer names the member shown: "确定" waits for a lookup.
    void unloadMember();
    // No member loaded: empty boxes, the focus in the card box.
    void reset();

    // The member the last successful lookup loaded.
    LoadedCard loadedCard_;
};
