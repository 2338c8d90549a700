#include "LossHistoryWindow.h"

#include "data/DataModule.h"

LossHistoryWindow::LossHistoryWindow(QWidget *parent)
    : LossListWindow({&dataModule->lossReportsList,
                     QStringLiteral("挂失记录"),
                     {QStringLiteral("旧卡号"), QStringLiteral("新卡号"), QStringLiteral("会员姓名")},
                     {GridColumn::of(QStringLiteral("旧卡号"), 80), GridColumn::of(QStringLiteral("新卡号"), 80), GridColumn::of(QStringLiteral("会员姓名"), 80), GridColumn::of(QStringLiteral("原有积分"), 80),
                      GridColumn::of(QStringLiteral("日期"), 110), GridColumn::of(QStringLiteral("时间"), 110), GridColumn::of(QStringLiteral("经手人"), 80)},
                     QPoint(180, 0)},
                    parent)
{
}
