#include "tuanduifrm.h"
#include "ui_tuanduifrm.h"

#include "data/dm1frm.h"
#include "grid/DataGrid.h"

Ttuandui *tuandui = nullptr;

Ttuandui::Ttuandui(QWidget *parent) : QDialog(parent), ui(new Ui::Ttuandui)
{
    ui->setupUi(this);
    QVector<GridColumn> columns = {GridColumn::of(QStringLiteral("团队成员卡号"), 200),
                                   GridColumn::of(QStringLiteral("团队成员姓名"), 150)};
    columns[0].footer = GridColumn::Footer::Text;
    columns[0].footerText = QStringLiteral("合计人数");
    columns[1].footer = GridColumn::Footer::Count;
    ui->DBGridEh1->setColumns(columns);
    ui->DBGridEh1->setQuery(&DM1->ADOQuery13);
    ui->DBGridEh1->setFooterColor(QColor(Qt::yellow));
    connect(ui->BitBtn1, &QPushButton::clicked, this, &Ttuandui::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &Ttuandui::BitBtn2Click);
}

Ttuandui::~Ttuandui()
{
    delete ui;
    if (tuandui == this)
        tuandui = nullptr;
}

void Ttuandui::BitBtn1Click()
{
    ExportGrid(*ui->DBGridEh1, SaveDialog1, QStringLiteral("导出数据成功！"), QStringLiteral("提示"));
}

void Ttuandui::BitBtn2Click()
{
    close();
}
