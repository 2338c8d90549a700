#include "ConsumptionRecordsWindow.h"
#include "ui_ConsumptionRecordsWindow.h"

#include "data/DataModule.h"
#include "ui/ErrorReport.h"

ConsumptionRecordsWindow::ConsumptionRecordsWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::ConsumptionRecordsWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(0, 0));

    ui->recordsGrid->setColumns(gridColumns());
    ui->recordsGrid->setFooterColor(QColor(Qt::yellow));
    ui->recordsGrid->setList(&dataModule->recordsList);

    connect(ui->queryButton, &QPushButton::clicked, this, &ConsumptionRecordsWindow::listRecords);
    connect(ui->exportButton, &QPushButton::clicked, this, &ConsumptionRecordsWindow::exportRows);
    connect(ui->closeButton, &QPushButton::clicked, this, &ConsumptionRecordsWindow::close);
}

ConsumptionRecordsWindow::~ConsumptionRecordsWindow()
{
    delete ui;
}

QVector<GridColumn> ConsumptionRecordsWindow::gridColumns()
{
    QVector<GridColumn> c = {
        GridColumn::of(QStringLiteral("会员卡号"), 90),   GridColumn::of(QStringLiteral("会员姓名"), 90),
        GridColumn::of(QStringLiteral("引荐人卡号"), 90), GridColumn::of(QStringLiteral("引荐人姓名"), 90),
        GridColumn::of(QStringLiteral("消费类型"), 90),   GridColumn::of(QStringLiteral("消费项目"), 150),
        GridColumn::of(QStringLiteral("消费金额"), 65),   GridColumn::of(QStringLiteral("日期"), 90),
        GridColumn::of(QStringLiteral("时间"), 90),       GridColumn::of(QStringLiteral("经手人"), 90),
    };
    c[0].footer = GridColumn::Footer::Text;
    c[0].footerText = QStringLiteral("合计次数");
    c[1].footer = GridColumn::Footer::Count;
    c[5].footer = GridColumn::Footer::Text;
    c[5].footerText = QStringLiteral("合计消费");
    c[6].footer = GridColumn::Footer::Sum;
    return c;
}

FieldAndDateBoxes ConsumptionRecordsWindow::boxes() const
{
    return {ui->allDatesCheckBox, ui->allOtherCheckBox, ui->fieldCombo, ui->valueEdit, ui->fromDateEdit, ui->toDateEdit};
}

void ConsumptionRecordsWindow::prepare()
{
    boxes().reset(recordlist::kConsumption);
    listRecords();
}

void ConsumptionRecordsWindow::listRecords()
{
    ui::guarded([this] { openByFieldAndDate(dataModule->recordsList, recordlist::kConsumption, boxes()); });
}

void ConsumptionRecordsWindow::exportRows()
{
    exportGrid(*ui->recordsGrid, exportDialog, QStringLiteral("导出数据成功！"), QStringLiteral("提示！"));
}
