#include "AllMembersWindow.h"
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
    gridfit::widenColumns(*ui->DBGridEh1, columns,
                          {{QStringLiteral("身份证号"), QStringLiteral("44010119900307001X")},
                           {QStringLiteral("会员生日"), QStringLiteral("2026-12-31")},
                           {QStringLiteral("起用日期"), QStringLiteral("2026-12-31")},
                           {QStringLiteral("固定电话"), QStringLiteral("010-66668888")},
                           {QStringLiteral("手机"), QStringLiteral("13800138000")}});
    ui->DBGridEh1->setColumns(columns);
    ui->DBGridEh1->setFooterColor(QColor(Qt::yellow));

    ui::onEnter(ui->Edit1, [this] { BitBtn5Click(); });
    ui::onEnter(ui->Edit2, [this] { BitBtn1Click(); });
    connect(ui->BitBtn4, &QPushButton::clicked, this, &AllMembersWindow::BitBtn4Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &AllMembersWindow::BitBtn5Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &AllMembersWindow::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &AllMembersWindow::BitBtn2Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &AllMembersWindow::BitBtn6Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &AllMembersWindow::BitBtn3Click);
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

const QStringList &AllMembersWindow::fields()
{
    static const QStringList list = {"会员卡号", "会员姓名", "性别", "职业", "地址", "固定电话", "手机", "身份证号"};
    return list;
}

void AllMembersWindow::prepare()
{
    ui->DBGridEh1->setQuery(&dataModule->membersQuery);
    ui->Edit1->clear();
    ui->Edit2->clear();
    ui->ComboBox1->clear();
    ui->ComboBox1->addItems(fields());
    ui->ComboBox1->setCurrentIndex(0);
    gridfit::widenToColumns(*this, *ui->DBGridEh1);
}

void AllMembersWindow::BitBtn4Click()
{
    dataModule->membersQuery.prepareStatement(QStringLiteral("select * from 会员卡信息")).open();
}

void AllMembersWindow::BitBtn5Click()
{
    if (ui->Edit1->text().isEmpty())
        return;
    Query &q = dataModule->membersQuery;
    q.close();
    // A text that is not a number fails here, with the list closed.
    const double points = dtext::textToFloat(ui->Edit1->text());
    q.prepareStatement(QStringLiteral("select * from 会员卡信息 where 积分 - :p > 0"), {{QStringLiteral("p"), points}}).open();
}

void AllMembersWindow::BitBtn1Click()
{
    const int i = fields().indexOf(ui->ComboBox1->currentText());
    if (i < 0)
        return;
    dataModule->membersQuery
        .prepareStatement(QStringLiteral("select * from 会员卡信息 where %1 = :v").arg(fields().at(i)),
                          {{QStringLiteral("v"), ui->Edit2->text()}})
        .open();
}

void AllMembersWindow::BitBtn2Click()
{
    previewGrid(ui->DBGridEh1->rows(), memberListPrintSettings(), this);
}

void AllMembersWindow::BitBtn6Click()
{
    ExportGrid(*ui->DBGridEh1, SaveDialog1, QStringLiteral("导出数据成功！"), QStringLiteral("提示"));
}

void AllMembersWindow::BitBtn3Click()
{
    close();
}
