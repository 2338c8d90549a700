#pragma once

#include <QString>

class QWidget;

// The windows the main window opens inside its frame. One of each kind is
// open at a time; a kind is found again by its key, whatever its caption.
enum class ChildKind {
    Operators,
    NewOperator,
    ChangePassword,
    Categories,
    ShopSettings,
    Maintenance,
    NewMember,
    MemberQuery,
    AllMembers,
    VerbalLoss,
    FormalLoss,
    Consumption,
    Redemption,
    PointsHistory,
    // The points history of the member chosen in the member query.
    PointsDetail,
    ConsumptionRecords,
    VerbalLossRecords,
    LossHistory,
    Birthdays,
};

// The caption the operator sees on a window of that kind.
QString childCaption(ChildKind kind);
// A new window of that kind, not yet shown.
QWidget *makeChildWindow(ChildKind kind);

// Brings the open window of that kind forward, or opens one in the main
// window. Nothing happens without a main window.
void openChildWindow(ChildKind kind);

// What a child window changes in the main window around it; nothing happens
// without a main window.
// The shop name in the title and in the title label.
void showShopName(const QString &shopName);
// The background picture; one that does not load leaves none.
void showBackground(const QString &path);
// Whether the birthday reminder opens after the login (true without a main window).
bool remindsOnStart();
