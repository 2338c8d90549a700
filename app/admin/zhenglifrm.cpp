/*
 * Purges history dated before the day picked, which starts at today. After an OK/Cancel
 * confirmation, maintenance::purgeBefore runs on DM1->ADOall and the success box is shown.
 */
#include "zhenglifrm.h"
#include "ui_zhenglifrm.h"

#include "admin/Maintenance.h"
#include "data/dm1frm.h"
#include "ui/Clock.h"
#include "ui/MessageBox.h"

Tzhengli::Tzhengli(QWidget *parent) : ChildForm(parent), ui(new Ui::Tzhengli)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 100));
    ui->DateTimePicker1->setDate(ui::today());
    connect(ui->BitBtn1, &QPushButton::clicked, this, &Tzhengli::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &Tzhengli::BitBtn2Click);
}

Tzhengli::~Tzhengli()
{
    delete ui;
}

void Tzhengli::BitBtn1Click()
{
    // Only Ok goes on. Cancel, or closing the box, returns with nothing deleted.
    if (ui::message(QStringLiteral("确实删除历史记录？该操作不可恢复！"), QStringLiteral("删除历史记录"), ui::Icon::None,
                    ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    maintenance::purgeBefore(DM1->ADOall, ui->DateTimePicker1->date());
    // Nothing here catches an error from purgeBefore, so when it throws, this box is not reached.
    ui::message(QStringLiteral("删除成功！"), QStringLiteral("提示！"), ui::Icon::Information);
}

void Tzhengli::BitBtn2Click()
{
    close();
}
