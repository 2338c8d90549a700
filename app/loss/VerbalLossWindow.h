#pragma once

#include "members/CardLookup.h"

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

public slots:
    void prepare() override;
    void Edit1KeyPress();
    void DBGridEh1DblClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();

private:
    MemberBoxes boxes() const;
    void loadMember();
    // The card box no longer names the member shown: "确定" waits for a lookup.
    void unloadMember();
    void search(SearchField field, QLineEdit *box);
    void clearBoxes();

    // The member the last successful lookup loaded.
    LoadedCard loadedCard_;
};
