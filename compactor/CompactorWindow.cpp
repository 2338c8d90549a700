#include "CompactorWindow.h"
#include "ui_CompactorWindow.h"

#include "Compaction.h"
#include "core/Error.h"
#include "ui/LongWork.h"
#include "ui/MessageBox.h"

CompactorWindow::CompactorWindow(QWidget *parent) : QWidget(parent), ui(new Ui::CompactorWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    connect(ui->compactButton, &QPushButton::clicked, this, &CompactorWindow::compact);
}

CompactorWindow::~CompactorWindow()
{
    delete ui;
}

void CompactorWindow::compact()
{
    try {
        const compaction::Plan plan = compaction::plan();
        const ui::LongWorkOutcome outcome
            = ui::runLongWork({windowTitle(), QStringLiteral("正在整理数据……"), true},
                              [&](Progress &progress) { compaction::run(plan, &progress); });
        if (outcome == ui::LongWorkOutcome::Cancelled) {
            ui::message(QStringLiteral("已取消压缩，数据库没有改变。"), QStringLiteral("提示"), ui::Icon::Information);
            return;
        }
    } catch (const std::exception &e) {
        logError(e);
        ui::message(QStringLiteral("压缩数据失败，请重试！!"), QStringLiteral("错误"), ui::Icon::Error, ui::Buttons::Ok,
                    operatorText(e));
        return;
    }
    ui::message(QStringLiteral("压缩数据成功！"), QStringLiteral("提示"), ui::Icon::Information);
    close();
}
