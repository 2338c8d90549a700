/*
 * Lists the consumption records of DM1->ADOQuery12 in a grid whose footer counts the rows and sums
 * the amounts. Showing the form resets the field and date boxes and runs the query at once. The
 * query button reruns it with whatever the boxes hold then, the export button writes the grid out
 * through SaveDialog1, and the close button closes the form. Nothing here writes to the database.
 */
#include "xiaofeijilufrm.h"
#include "ui_xiaofeijilufrm.h"

#include "data/dm1frm.h"
#include "ui/ErrorReport.h"

Txiaofeijilu::Txiaofeijilu(QWidget *parent) : ChildForm(parent), ui(new Ui::Txiaofeijilu)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(0, 0));

    ui->DBGridEh1->setColumns(gridColumns());
    ui->DBGridEh1->setFooterColor(QColor(Qt::yellow));
    ui->DBGridEh1->setQuery(&DM1->ADOQuery12);

    connect(ui->BitBtn1, &QPushButton::clicked, this, &Txiaofeijilu::BitBtn1Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &Txiaofeijilu::BitBtn6Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &Txiaofeijilu::BitBtn2Click);
}

Txiaofeijilu::~Txiaofeijilu()
{
    delete ui;
}

QVector<GridColumn> Txiaofeijilu::gridColumns()
{
    QVector<GridColumn> c = {
        GridColumn::of(QStringLiteral("会员卡号"), 90),   GridColumn::of(QStringLiteral("会员姓名"), 90),
        GridColumn::of(QStringLiteral("引荐人卡号"), 90), GridColumn::of(QStringLiteral("引荐人姓名"), 90),
        GridColumn::of(QStringLiteral("消费类型"), 90),   GridColumn::of(QStringLiteral("消费项目"), 150),
        GridColumn::of(QStringLiteral("消费金额"), 65),   GridColumn::of(QStringLiteral("日期"), 90),
        GridColumn::of(QStringLiteral("时间"), 90),       GridColumn::of(QStringLiteral("经手人"), 90),
    };
    // The footer indexes follow the column order above: the count sits under the name column
    // (index 1) and the sum under the amount column (index 6), each labelled by the text in the
    // column to its left.
    c[0].footer = GridColumn::Footer::Text;
    c[0].footerText = QStringLiteral("合计次数");
    c[1].footer = GridColumn::Footer::Count;
    c[5].footer = GridColumn::Footer::Text;
    c[5].footerText = QStringLiteral("合计消费");
    c[6].footer = GridColumn::Footer::Sum;
    return c;
}

FieldAndDateBoxes Txiaofeijilu::boxes() const
{
    return {ui->CheckBox1, ui->CheckBox2, ui->ComboBox1, ui->Edit1, ui->DateTimePicker1, ui->DateTimePicker2};
}

void Txiaofeijilu::FormShow()
{
    boxes().reset(recordlist::kConsumption);
    BitBtn1Click();
}

void Txiaofeijilu::BitBtn1Click()
{
    // A failed query is reported here instead of leaving the slot as an exception.
    try {
        QueryByFieldAndDate(DM1->ADOQuery12, recordlist::kConsumption, boxes());
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

void Txiaofeijilu::BitBtn6Click()
{
    ExportGrid(*ui->DBGridEh1, SaveDialog1, QStringLiteral("导出数据成功！"), QStringLiteral("提示！"));
}

void Txiaofeijilu::BitBtn2Click()
{
    close();
}
