#pragma once

#include <array>

// The 21 permission flags of 操作员 (columns "1" to "21") and what each
// enables in the main window at login. Flag 15 enables nothing: it is read
// when a points-log entry is to be reversed.
struct PermissionFlag {
    int flag;
    const char16_t *checkBoxCaption;
    const char *menuItem;   // objectName of the menu item, or nullptr
    const char *toolButton; // objectName of the tool button, or nullptr
};

inline constexpr std::array<PermissionFlag, 21> kPermissionFlags{{
    {1, u"操作人员设置", "N2", nullptr},
    {2, u"店铺名称设置", "N7", nullptr},
    {3, u"数据库备份", "N3", nullptr},
    {4, u"数据库恢复", "N12", nullptr},
    {5, u"历史数据清除", "N6", nullptr},
    {6, u"数据初始化", "N4", nullptr},
    {7, u"会员消费类别设置", "N10", nullptr},
    {8, u"新增/修改会员卡信息", "N29", "RzToolButton4"},
    {9, u"会员查询", "N30", "RzToolButton12"},
    {10, u"全部会员信息", "N31", nullptr},
    {11, u"会员卡口头挂失及取消", "N32", nullptr},
    {12, u"会员卡正式挂失", "N33", nullptr},
    {13, u"增加积分", "N35", "RzToolButton9"},
    {14, u"积分兑换", "N37", "RzToolButton10"},
    {15, u"会员消费记录删除", nullptr, nullptr},
    {16, u"会员积分增减历史记录", "N39", nullptr},
    {17, u"口头挂失记录", "N40", nullptr},
    {18, u"全部挂失记录", "N41", nullptr},
    {19, u"会员生日提醒", "N42", "RzToolButton13"},
    {20, u"积分手动清零", "N5", nullptr},
    {21, u"会员消费记录", "N43", nullptr},
}};
