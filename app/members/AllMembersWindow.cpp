#include "AllMembersWindow.h"
#include "ui/ErrorReport.h"
#include "ui_AllMembersWindow.h"

#include "data/DataModule.h"
#include "grid/ColumnFit.h"
#include "grid/GridPrint.h"
#include "text/DelphiText.h"
#include "ui/EnterKey.h"

#include <QShowEvent>

AllMembersWindow::AllMembersWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::AllMembersWindow)
{
    ui->setupUi(this);
    setProperty("formPosition", QPoint(0, 0));

    // The designed widths cut dates and phone numbers in the fonts here:
    // such columns, and the window with them, are widened.
    QVector<GridColumn> columns = gridColumns();
    gridfit::widenColumns(*ui->membersGrid, columns,
                          {{QStringLiteral("身份证号"), QStringLiteral("44010119900307001X")},
                           {QStringLiteral("会员生日"), QStringLiteral("2026-12-31")},
                           {QStringLiteral("起用日期"), QStringLiteral("2026-12-31")},
                           {QStringLiteral("固定电话"), QStringLiteral("010-66668888")},
                           {QStringLiteral("手机"), QStringLiteral("13800138000")}});
    ui->membersGrid->setColumns(columns);
    ui->membersGrid->setFooterColor(QColor(Qt::yellow));

    ui::onEnter(ui->pointsEdit, [this] { searchByPoints(); });
    ui::onEnter(ui->valueEdit, [this] { searchByField(); });
    connect(ui->showAllButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { showAll(); }); });
    connect(ui->pointsSearchButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { searchByPoints(); }); });
    connect(ui->fieldSearchButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { searchByField(); }); });
    connect(ui->printButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { printList(); }); });
    connect(ui->exportButton, &QPushButton::clicked, this, &AllMembersWindow::exportList);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
}

AllMembersWindow::~AllMembersWindow()
{
    delete ui;
}

QVector<GridColumn> AllMembersWindow::gridColumns()
{
    QVector<GridColumn> columns = {
        GridColumn::of(QStringLiteral("会员卡号"), 85), GridColumn::of(QStringLiteral("会员姓名"), 75),
        GridColumn::of(QStringLiteral("性别"), 40),     GridColumn::of(QStringLiteral("职业"), 65),
        GridColumn::of(QStringLiteral("身份证号"), 120), GridColumn::of(QStringLiteral("会员生日"), 65),
        GridColumn::of(QStringLiteral("积分"), 65),     GridColumn::of(QStringLiteral("地址"), 135),
        GridColumn::of(QStringLiteral("固定电话"), 75), GridColumn::of(QStringLiteral("起用日期"), 65),
        GridColumn::of(QStringLiteral("手机"), 95),     GridColumn::of(QStringLiteral("口头挂失标志"), 80),
    };
    columns[0].footer = GridColumn::Footer::Text;
    columns[0].footerText = QStringLiteral("合计数量");
    columns[0].footerAlignment = Qt::AlignRight | Qt::AlignVCenter;
    columns[1].footer = GridColumn::Footer::Count;
    return columns;
}

const QStringList &AllMembersWindow::searchFields()
{
    static const QStringList list = {"会员卡号", "会员姓名", "性别", "职业", "地址", "固定电话", "手机", "身份证号"};
    return list;
}

void AllMembersWindow::prepare()
{
    ui->membersGrid->setList(&dataModule->membersList);
    ui->pointsEdit->clear();
    ui->valueEdit->clear();
    ui->fieldCombo->clear();
    ui->fieldCombo->addItems(searchFields());
    ui->fieldCombo->setCurrentIndex(0);
    gridfit::widenToColumns(*this, *ui->membersGrid);
}

void AllMembersWindow::showAll()
{
    dataModule->membersList.open(QStringLiteral("会员卡信息"));
}

void AllMembersWindow::searchByPoints()
{
    if (ui->pointsEdit->text().isEmpty())
        return;
    ListModel &list = dataModule->membersList;
    list.close();
    // A text that is not a number fails here, with the list closed.
    const double points = dtext::textToFloat(ui->pointsEdit->text());
    list.open(QStringLiteral("会员卡信息"), QStringLiteral("积分 - :p > 0"), {{QStringLiteral("p"), points}});
}

void AllMembersWindow::searchByField()
{
    const int i = searchFields().indexOf(ui->fieldCombo->currentText());
    if (i < 0)
        return;
    dataModule->membersList.open(QStringLiteral("会员卡信息"), QStringLiteral("%1 = :v").arg(searchFields().at(i)),
                                 {{QStringLiteral("v"), ui->valueEdit->text()}});
}

void AllMembersWindow::printList()
{
    previewGrid(ui->membersGrid->rows(), memberListPrintSettings(), this);
}

void AllMembersWindow::exportList()
{
    exportGrid(*ui->membersGrid, exportDialog, QStringLiteral("导出数据成功！"), QStringLiteral("提示"));
}
