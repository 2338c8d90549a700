/*
 * Asks before purging the loss reports and ledger rows dated before the chosen day, then runs
 * maintenance::runPurge and reports success.
 */
#include "MaintenanceWindow.h"
#include "ui_MaintenanceWindow.h"

#include "admin/Maintenance.h"
#include "core/Clock.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

MaintenanceWindow::MaintenanceWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::MaintenanceWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 100));
    // The day starts at today, so purging without changing it removes everything dated before
    // today and keeps today's rows.
    ui->dayDateEdit->setDate(appclock::today());
    connect(ui->purgeButton, &QPushButton::clicked, this, &MaintenanceWindow::purgeHistory);
    connect(ui->exitButton, &QPushButton::clicked, this, &MaintenanceWindow::close);
}

MaintenanceWindow::~MaintenanceWindow()
{
    delete ui;
}

void MaintenanceWindow::purgeHistory()
{
    if (ui::message(QStringLiteral("确实删除历史记录？该操作不可恢复！"), QStringLiteral("删除历史记录"), ui::Icon::None,
                    ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    // The success box follows runPurge inside the same guarded call, so if the purge throws, the
    // box is skipped.
    ui::guarded([this] {
        maintenance::runPurge(ui->dayDateEdit->date());
        ui::message(QStringLiteral("删除成功！"), QStringLiteral("提示！"), ui::Icon::Information);
    });
}
