#pragma once

#include <array>

// The 21 permission flags of 操作员 (columns "1" to "21") and what each
// enables in the main window at login. Flag 15 enables nothing: it is read
// when a points-log entry is to be reversed.
struct PermissionFlag {
    int flag;
    const char16_t *checkBoxCaption;
    const char *menuItem;   // objectName of the menu item, or nullptr
    const char *toolButton; // objectName of the tool button's own action, or nullptr
                            // (no button, or the tool bar carries the menu item)
};

inline constexpr std::array<PermissionFlag, 21> kPermissionFlags{{
    {1, u"操作人员设置", "openOperatorsAction", nullptr},
    {2, u"店铺名称设置", "openShopSettingsAction", nullptr},
    {3, u"数据库备份", "backupAction", nullptr},
    {4, u"数据库恢复", "restoreAction", nullptr},
    {5, u"历史数据清除", "openMaintenanceAction", nullptr},
    {6, u"数据初始化", "initialiseAction", nullptr},
    {7, u"会员消费类别设置", "openCategoriesAction", nullptr},
    {8, u"新增/修改会员卡信息", "openNewMemberAction", "membersToolAction"},
    {9, u"会员查询", "openMemberQueryAction", nullptr},
    {10, u"全部会员信息", "openAllMembersAction", nullptr},
    {11, u"会员卡口头挂失及取消", "openVerbalLossAction", nullptr},
    {12, u"会员卡正式挂失", "openFormalLossAction", nullptr},
    {13, u"增加积分", "openConsumptionAction", "consumptionToolAction"},
    {14, u"积分兑换", "openRedemptionAction", nullptr},
    {15, u"会员消费记录删除", nullptr, nullptr},
    {16, u"会员积分增减历史记录", "openPointsHistoryAction", nullptr},
    {17, u"口头挂失记录", "openVerbalLossRecordsAction", nullptr},
    {18, u"全部挂失记录", "openLossHistoryAction", nullptr},
    {19, u"会员生日提醒", "openBirthdaysAction", "birthdaysToolAction"},
    {20, u"积分手动清零", "clearPointsAction", nullptr},
    {21, u"会员消费记录", "openConsumptionRecordsAction", nullptr},
}};
