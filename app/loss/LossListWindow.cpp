#include "LossListWindow.h"
#include "ui_LossListWindow.h"

#include "db/Query.h"
#include "grid/ColumnFit.h"
#include "ui/EnterKey.h"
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
    gridfit::widenColumns(*ui->DBGridEh1, setup_.columns, widest);
    ui->DBGridEh1->setColumns(setup_.columns);
    ui->DBGridEh1->setQuery(setup_.query);
    ui::onEnter(ui->Edit1, [this] { ui->BitBtn3->click(); });
    connect(ui->BitBtn3, &QPushButton::clicked, this, &LossListWindow::BitBtn3Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &LossListWindow::BitBtn2Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &LossListWindow::BitBtn6Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &LossListWindow::BitBtn1Click);
}

LossListWindow::~LossListWindow()
{
    delete ui;
}

void LossListWindow::prepare()
{
    ui->ComboBox1->clear();
    ui->ComboBox1->addItems(setup_.findFields);
    ui->ComboBox1->setCurrentIndex(0);
    ui->Edit1->clear();
    gridfit::widenToColumns(*this, *ui->DBGridEh1);
}

void LossListWindow::BitBtn3Click()
{
    // The field reaches the statement only from the fixed list.
    const int i = setup_.findFields.indexOf(ui->ComboBox1->currentText());
    if (i < 0) {
        ui::message(QStringLiteral("请从列表中选择查找的字段！"), QStringLiteral("提示"), ui::Icon::Information);
        return;
    }
    setup_.query
        ->prepareStatement(QStringLiteral("select * from %1 where %2 = :v").arg(setup_.table, setup_.findFields.at(i)),
                           {{QStringLiteral("v"), ui->Edit1->text()}})
        .open();
}

void LossListWindow::BitBtn2Click()
{
    setup_.query->prepareStatement(QStringLiteral("select * from %1 ").arg(setup_.table)).open();
}

void LossListWindow::BitBtn6Click()
{
    ExportGrid(*ui->DBGridEh1, SaveDialog1, QStringLiteral("倒出数据成功！"), QStringLiteral("提示！"));
}

void LossListWindow::BitBtn1Click()
{
    close();
}
