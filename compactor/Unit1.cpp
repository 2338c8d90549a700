#include "Unit1.h"
#include "ui_Unit1.h"

#include "Compaction.h"
#include "core/Error.h"
#include "ui/MessageBox.h"

TForm1::TForm1(QWidget *parent) : QWidget(parent), ui(new Ui::TForm1)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
}

TForm1::~TForm1()
{
    delete ui;
}

void TForm1::BitBtn1Click()
{
    try {
        compaction::run(compaction::plan());
    } catch (const std::exception &e) {
        logError(e);
        ui::message(QStringLiteral("压缩数据失败，请重试！!"), QStringLiteral("错误"), ui::Icon::Error);
        return;
    }
    ui::message(QStringLiteral("压缩数据成功！"), QStringLiteral("提示"), ui::Icon::Information);
    close();
}
