/*
 * Maps each ChildKind to its caption and to a factory for its window, all kept in one static
 * table. It also forwards requests from child windows to the global main window. A lookup scans
 * the table and returns the first row with the kind. The open and show functions do nothing while
 * mainWindow is null, and remindsOnStart then returns its default.
 */
#include "ChildWindows.h"

#include "MainWindow.h"
#include "admin/BirthdayWindow.h"
#include "admin/CategoriesWindow.h"
#include "admin/MaintenanceWindow.h"
#include "admin/NewOperatorWindow.h"
#include "admin/OperatorsWindow.h"
#include "admin/ShopSettingsWindow.h"
#include "login/ChangePasswordWindow.h"
#include "loss/FormalLossWindow.h"
#include "loss/LossHistoryWindow.h"
#include "loss/VerbalLossRecordsWindow.h"
#include "loss/VerbalLossWindow.h"
#include "members/AllMembersWindow.h"
#include "members/MemberQueryWindow.h"
#include "members/NewMemberWindow.h"
#include "points/ConsumptionRecordsWindow.h"
#include "points/ConsumptionWindow.h"
#include "points/PointsHistoryWindow.h"
#include "points/RedemptionWindow.h"

#include <array>

namespace {

// One instance per window class, so that each table row can hold a plain function pointer that
// makes a new window with no arguments.
template <class T>
QWidget *make()
{
    return new T();
}

struct Entry {
    ChildKind kind;
    QString caption;
    QWidget *(*make)();
};

// Built at first use: the points history's captions are its class's own.
const std::array<Entry, 19> &entries()
{
    // There are nineteen rows, one for each enumerator. PointsHistory and PointsDetail make the
    // same class and differ only in caption. For that reason the main window finds an open window
    // by the kind stored on its frame, not by its class.
    static const std::array<Entry, 19> table{{
        {ChildKind::Operators, QStringLiteral("操作人员设置"), &make<OperatorsWindow>},
        {ChildKind::NewOperator, QStringLiteral("新增操作人员"), &make<NewOperatorWindow>},
        {ChildKind::ChangePassword, QStringLiteral("修改密码"), &make<ChangePasswordWindow>},
        {ChildKind::Categories, QStringLiteral("会员消费类别设置"), &make<CategoriesWindow>},
        {ChildKind::ShopSettings, QStringLiteral("店铺名称及小票打印设置"), &make<ShopSettingsWindow>},
        {ChildKind::Maintenance, QStringLiteral("数据整理"), &make<MaintenanceWindow>},
        {ChildKind::NewMember, QStringLiteral("新增/修改会员信息"), &make<NewMemberWindow>},
        {ChildKind::MemberQuery, QStringLiteral("会员查询"), &make<MemberQueryWindow>},
        {ChildKind::AllMembers, QStringLiteral("全部会员信息"), &make<AllMembersWindow>},
        {ChildKind::VerbalLoss, QStringLiteral("会员卡口头挂失及取消"), &make<VerbalLossWindow>},
        {ChildKind::FormalLoss, QStringLiteral("会员卡正式挂失"), &make<FormalLossWindow>},
        {ChildKind::Consumption, QStringLiteral("会员消费增加积分"), &make<ConsumptionWindow>},
        {ChildKind::Redemption, QStringLiteral("积分兑换"), &make<RedemptionWindow>},
        {ChildKind::PointsHistory, PointsHistoryWindow::kHistoryCaption, &make<PointsHistoryWindow>},
        {ChildKind::PointsDetail, PointsHistoryWindow::kDetailCaption, &make<PointsHistoryWindow>},
        {ChildKind::ConsumptionRecords, QStringLiteral("查询会员消费记录"), &make<ConsumptionRecordsWindow>},
        {ChildKind::VerbalLossRecords, QStringLiteral("口头挂失记录"), &make<VerbalLossRecordsWindow>},
        {ChildKind::LossHistory, QStringLiteral("全部挂失历史记录"), &make<LossHistoryWindow>},
        {ChildKind::Birthdays, QStringLiteral("会员生日提醒"), &make<BirthdayWindow>},
    }};
    return table;
}

const Entry &entry(ChildKind kind)
{
    // The first match wins, so if a kind appeared in two rows the later row would never be used.
    for (const Entry &e : entries())
        if (e.kind == kind)
            return e;
    // Each enumerator has a row, so the loop always returns before reaching this point.
    Q_UNREACHABLE();
}

} // namespace

QString childCaption(ChildKind kind)
{
    return entry(kind).caption;
}

QWidget *makeChildWindow(ChildKind kind)
{
    // The window is made by its class's constructor with no parent argument. The caller hands it
    // to the MDI area, for example through MainWindow::addChildWindow.
    return entry(kind).make();
}

void openChildWindow(ChildKind kind)
{
    if (mainWindow)
        mainWindow->openChildWindow(kind);
}

void showShopName(const QString &shopName)
{
    if (mainWindow)
        mainWindow->changeShopName(shopName);
}

void showBackground(const QString &path)
{
    if (mainWindow)
        mainWindow->loadBackground(path);
}

bool remindsOnStart()
{
    // Without a main window the reminder counts as switched on. This matches the default that
    // MainWindow::start reads from the settings.
    return mainWindow ? mainWindow->remindOnStart : true;
}
