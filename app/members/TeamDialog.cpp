#include "TeamDialog.h"
#include "ui_TeamDialog.h"

#include "data/DataModule.h"
#include "grid/DataGrid.h"

TeamDialog *tuandui = nullptr;

TeamDialog::TeamDialog(QWidget *parent) : QDialog(parent), ui(new Ui::TeamDialog)
{
    ui->setupUi(this);
    QVector<GridColumn> columns = {GridColumn::of(QStringLiteral("团队成员卡号"), 200),
                                   GridColumn::of(QStringLiteral("团队成员姓名"), 150)};
    columns[0].footer = GridColumn::Footer::Text;
    columns[0].footerText = QStringLiteral("合计人数");
    columns[1].footer = GridColumn::Footer::Count;
    ui->DBGridEh1->setColumns(columns);
    ui->DBGridEh1->setQuery(&dataModule->referredQuery);
    ui->DBGridEh1->setFooterColor(QColor(Qt::yellow));
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TeamDialog::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TeamDialog::BitBtn2Click);
}

TeamDialog::~TeamDialog()
{
    delete ui;
    if (tuandui == this)
        tuandui = nullptr;
}

void TeamDialog::BitBtn1Click()
{
    ExportGrid(*ui->DBGridEh1, SaveDialog1, QStringLiteral("导出数据成功！"), QStringLiteral("提示"));
}

void TeamDialog::BitBtn2Click()
{
    close();
}
