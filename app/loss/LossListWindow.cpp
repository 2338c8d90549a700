#include "LossListWindow.h"
#include "ui_LossListWindow.h"

#include "db/ListModel.h"
#include "grid/ColumnFit.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QShowEvent>

LossListWindow::LossListWindow(const Setup &setup, QWidget *parent)
    : ChildWindow(parent), ui(new Ui::LossListWindow), setup_(setup)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", setup_.position);
    // Dates and times show whole; the window widens to its columns when shown.
    QHash<QString, QString> widest;
    for (const GridColumn &c : setup_.columns)
        widest.insert(c.field, c.field.endsWith(QStringLiteral("日期")) ? QStringLiteral("2026-12-31")
                               : c.field.endsWith(QStringLiteral("时间")) ? QStringLiteral("23:59:59")
                                                                          : QString());
    gridfit::widenColumns(*ui->recordsGrid, setup_.columns, widest);
    ui->recordsGrid->setColumns(setup_.columns);
    ui->recordsGrid->setList(setup_.list);
    ui::onEnter(ui->valueEdit, [this] { ui->findButton->click(); });
    connect(ui->findButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { findRecords(); }); });
    connect(ui->showAllButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { listAll(); }); });
    connect(ui->exportButton, &QPushButton::clicked, this, &LossListWindow::exportRows);
    connect(ui->closeButton, &QPushButton::clicked, this, &LossListWindow::close);
}

LossListWindow::~LossListWindow()
{
    delete ui;
}

void LossListWindow::prepare()
{
    ui->fieldCombo->clear();
    ui->fieldCombo->addItems(setup_.findFields);
    ui->fieldCombo->setCurrentIndex(0);
    ui->valueEdit->clear();
    gridfit::widenToColumns(*this, *ui->recordsGrid);
}

void LossListWindow::findRecords()
{
    // The field reaches the statement only from the fixed list.
    const int i = setup_.findFields.indexOf(ui->fieldCombo->currentText());
    if (i < 0) {
        ui::message(QStringLiteral("请从列表中选择查找的字段！"), QStringLiteral("提示"), ui::Icon::Information);
        return;
    }
    setup_.list->open(setup_.table, QStringLiteral("%1 = :v").arg(setup_.findFields.at(i)),
                      {{QStringLiteral("v"), ui->valueEdit->text()}});
}

void LossListWindow::listAll()
{
    setup_.list->open(setup_.table);
}

void LossListWindow::exportRows()
{
    exportGrid(*ui->recordsGrid, exportDialog, QStringLiteral("倒出数据成功！"), QStringLiteral("提示！"));
}
