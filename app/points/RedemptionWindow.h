#pragma once

#include "members/LookupPanel.h"

#include "ui/ChildWindow.h"

class QComboBox;

namespace Ui {
class RedemptionWindow;
}

// Exchanges part or all of a member's points for a gift or for cash: the
// points leave the balance and one ledger row with negative points is written.
class RedemptionWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit RedemptionWindow(QWidget *parent = nullptr);
    ~RedemptionWindow() override;

    enum Kind { Gift = 0, Cash = 1 };

    Ui::RedemptionWindow *ui;
    LookupPanel *lookupPanel;
    // The card of the member the last successful lookup loaded.
    QString cardNo;

public slots:
    void prepare() override;
    void saveRedemption();
    // Enter and a pick move the focus on: reason, points, cash or gift, save.
    void focusPoints();
    void focusAfterPoints();
    void focusSave();
    // A drop-down lists the values on file now.
    void reloadGifts();
    void reloadReasons();

private:
    void loadMember(const FoundMember &member);
    // After a refused save: the member as stored now, or none.
    void showStoredMember();
    void clearEdits();
    void fillList(QComboBox *list, const QString &column);
    void reloadList(QComboBox *list, const QString &column);
    // Moves the focus there when the box is enabled.
    void focusIfEnabled(QWidget *w);

    // The kind read at the last lookup.
    Kind kind_ = Gift;
    quint64 cardHolder_ = 0; // of cardNo, at the lookup
};
