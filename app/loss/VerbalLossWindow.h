#pragma once

#include "members/LookupPanel.h"

#include "ui/ChildWindow.h"

namespace Ui {
class VerbalLossWindow;
}

// Records a member's verbal loss report, which blocks the card, and cancels
// it when the card turns up again.
class VerbalLossWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit VerbalLossWindow(QWidget *parent = nullptr);
    ~VerbalLossWindow() override;

    enum Choice { Report = 0, Cancel = 1 };

    Ui::VerbalLossWindow *ui;
    LookupPanel *lookupPanel;

public slots:
    void prepare() override;
    void saveVerbalLoss();

private:
    void loadMember(const FoundMember &member);
    // The card box no longer names the member shown: "确定" waits for a lookup.
    void unloadMember();
    void clearBoxes();

    // The member the last successful lookup loaded.
    LoadedCard loadedCard_;
};
