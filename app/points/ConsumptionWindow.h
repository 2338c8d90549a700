#pragma once

#include "members/LookupPanel.h"

#include "ui/ChildWindow.h"

namespace Ui {
class ConsumptionWindow;
}

// A member's consumption under a category: the points it earns go to the
// member and the referrer, with one ledger row and one row per item.
class ConsumptionWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit ConsumptionWindow(QWidget *parent = nullptr);
    ~ConsumptionWindow() override;

    static constexpr int kItemRows = 20;

    Ui::ConsumptionWindow *ui;
    LookupPanel *lookupPanel;
    QString cardNo;
    QString itemNames;

    // Item grid cells: row 1 to 20, column 1 (item) or 2 (price).
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    bool memberLoaded() const { return memberLoaded_; }

public slots:
    void prepare() override;
    void sumItems();
    void showEarnedPoints();
    void saveConsumption();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadMember(const FoundMember &member);
    // After a refused save: the member as stored now, or none.
    void showStoredMember();
    // Whether the amounts, prices and points the save stores are in range;
    // otherwise says which is not.
    bool valuesInRange(double points);
    void setMemberLoaded(bool loaded);
    void fillReasons();
    void clearBoxes();
    // The first row with exactly one of its two cells filled, 0 when none.
    int incompleteRow() const;
    bool categorySelected() const;
    // The 积分比例 of the category named in the list; 0 when none has that name.
    double categoryRatio() const;

    bool memberLoaded_ = false;
    quint64 cardHolder_ = 0; // of cardNo, at the lookup
};
