#include "CompactorWindow.h"
#include "ui_CompactorWindow.h"

#include "Compaction.h"
#include "core/Error.h"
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
        compaction::run(compaction::plan());
    } catch (const std::exception &e) {
        logError(e);
        ui::message(QStringLiteral("压缩数据失败，请重试！!"), QStringLiteral("错误"), ui::Icon::Error, ui::Buttons::Ok,
                    operatorText(e));
        return;
    }
    ui::message(QStringLiteral("压缩数据成功！"), QStringLiteral("提示"), ui::Icon::Information);
    close();
}
