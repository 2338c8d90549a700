#include "TeamDialog.h"
#include "ui_TeamDialog.h"

#include "data/DataModule.h"
#include "grid/DataGrid.h"
#include "ui/Centring.h"

#include <QShowEvent>

TeamDialog *teamDialog = nullptr;

TeamDialog::TeamDialog(QWidget *parent) : QDialog(parent), ui(new Ui::TeamDialog)
{
    ui->setupUi(this);
    QVector<GridColumn> columns = {GridColumn::of(QStringLiteral("团队成员卡号"), 200),
                                   GridColumn::of(QStringLiteral("团队成员姓名"), 150)};
    columns[0].footer = GridColumn::Footer::Text;
    columns[0].footerText = QStringLiteral("合计人数");
    columns[1].footer = GridColumn::Footer::Count;
    ui->membersGrid->setColumns(columns);
    ui->membersGrid->setList(&dataModule->referredList);
    ui->membersGrid->setFooterColor(QColor(Qt::yellow));
    connect(ui->exportButton, &QPushButton::clicked, this, &TeamDialog::exportMembers);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
}

TeamDialog::~TeamDialog()
{
    delete ui;
    if (teamDialog == this)
        teamDialog = nullptr;
}

void TeamDialog::showEvent(QShowEvent *event)
{
    // Centred on the desktop, with its frame, at every showing.
    if (!event->spontaneous())
        ui::centreOnScreen(this);
    QDialog::showEvent(event);
}

int TeamDialog::showTeam(const QString &card, const QString &name)
{
    ui->cardEdit->setText(card);
    ui->nameEdit->setText(name);
    return exec();
}

void TeamDialog::exportMembers()
{
    exportGrid(*ui->membersGrid, exportDialog, QStringLiteral("导出数据成功！"), QStringLiteral("提示"));
}
