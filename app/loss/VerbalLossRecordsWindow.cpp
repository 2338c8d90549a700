#include "VerbalLossRecordsWindow.h"

#include "data/DataModule.h"

VerbalLossRecordsWindow::VerbalLossRecordsWindow(QWidget *parent)
    : LossListWindow({&dataModule->verbalLossList,
                     QStringLiteral("口头挂失记录"),
                     {QStringLiteral("会员卡号"), QStringLiteral("会员姓名")},
                     {GridColumn::of(QStringLiteral("会员卡号"), 80), GridColumn::of(QStringLiteral("会员姓名"), 80), GridColumn::of(QStringLiteral("口头挂失日期"), 90),
                      GridColumn::of(QStringLiteral("口头挂失时间"), 100), GridColumn::of(QStringLiteral("挂失经手人"), 80), GridColumn::of(QStringLiteral("取消挂失日期"), 90),
                      GridColumn::of(QStringLiteral("取消挂失时间"), 100), GridColumn::of(QStringLiteral("取消挂失经手人"), 100)},
                     QPoint(100, 0)},
                    parent)
{
}
