#include "CategoriesWindow.h"
#include "ui_CategoriesWindow.h"

#include "admin/Categories.h"
#include "admin/EditCategoryDialog.h"
#include "data/DataModule.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/KeyFilters.h"
#include "ui/MessageBox.h"
#include "ui_EditCategoryDialog.h"

#include <QHeaderView>

CategoriesWindow::CategoriesWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::CategoriesWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(100, 0));
    ui->Label3->setText(categories::helpText());

    QVector<GridColumn> columns = {GridColumn::of(QStringLiteral("消费类别"), 100),
                                   GridColumn::of(QStringLiteral("积分比例"), 85)};
    ui->DBGridEh1->setColumns(columns);
    ui->DBGridEh1->setQuery(&dataModule->categoriesQuery);
    ui->DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui::onDoubleClick(ui->DBGridEh1, [this] { DBGridEh1DblClick(); });

    ui::installNumericFilter(ui->Edit3, ui::NumericKeyFilter::Kind::Decimal);
    ui::onExit(ui->Edit1, [this](QWidget *) { Edit1Exit(); });
    ui::onEnter(ui->Edit1, [this] { Edit1KeyDown(); });
    ui::onEnter(ui->Edit3, [this] { Edit3KeyDown(); });

    connect(ui->BitBtn4, &QPushButton::clicked, this, &CategoriesWindow::BitBtn4Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &CategoriesWindow::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &CategoriesWindow::BitBtn3Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &CategoriesWindow::BitBtn5Click);
}

CategoriesWindow::~CategoriesWindow()
{
    delete ui;
}

void CategoriesWindow::prepare()
{
    ui->Edit1->clear();
    ui->Edit3->clear();
    try {
        categories::reloadList();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    ui->Edit1->setFocus();
}

void CategoriesWindow::Edit1Exit()
{
    nameRefused();
}

bool CategoriesWindow::nameRefused()
{
    try {
        if (!categories::nameExists(dataModule->ADOall, ui->Edit1->text()))
            return false;
    } catch (const std::exception &e) {
        ui::reportError(e);
        return true;
    }
    ui::message(QStringLiteral("该消费类别名称已经存在！请重新设定一个新的消费类别名称！"), QStringLiteral("提示"),
                ui::Icon::Error);
    ui->Edit1->clear();
    ui->Edit1->setFocus();
    return true;
}

void CategoriesWindow::Edit1KeyDown()
{
    ui::focusTo(ui->Edit3);
}

void CategoriesWindow::Edit3KeyDown()
{
    BitBtn4Click();
}

void CategoriesWindow::BitBtn4Click()
{
    const QString name = ui->Edit1->text();
    if (!categories::checkName(ui->Edit1))
        return;
    if (ui->Edit3->text().isEmpty())
        ui->Edit3->setText(QStringLiteral("1"));
    if (nameRefused())
        return;
    const std::optional<double> ratio = categories::checkRatio(ui->Edit3);
    if (!ratio)
        return;
    const bool saved = dataModule->runSave(
        [&] {
            dataModule->ADOall
                .prepareStatement(QStringLiteral("insert into 消费类别 (消费类别, 积分比例) values (:n, :r)"),
                                  {{QStringLiteral("n"), name}, {QStringLiteral("r"), *ratio}})
                .execSql();
        },
        [] { ui::message(QStringLiteral("新增消费类别成功！"), QStringLiteral("提示"), ui::Icon::Information); });
    if (!saved)
        return;
    ui->Edit1->clear();
    ui->Edit3->setText(QStringLiteral("1"));
    try {
        categories::reloadList();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    ui->Edit1->setFocus();
}

void CategoriesWindow::BitBtn2Click()
{
    const Query &q = dataModule->categoriesQuery;
    if (!q.isActive() || q.eof() || !leixingxiugai)
        return;
    leixingxiugai->ui->Edit1->setText(q.field(QStringLiteral("消费类别")).asString());
    leixingxiugai->ui->Edit3->setText(q.field(QStringLiteral("积分比例")).asString());
    leixingxiugai->exec();
}

void CategoriesWindow::DBGridEh1DblClick()
{
    BitBtn2Click();
}

void CategoriesWindow::BitBtn3Click()
{
    Query &list = dataModule->categoriesQuery;
    if (!list.isActive() || list.eof())
        return;
    if (ui::message(QStringLiteral("确实删除当前消费类别？该操作不可恢复！"), QStringLiteral("删除提示"), ui::Icon::Question,
                    ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    try {
        // The current row alone, even if another row holds the same values.
        const int row = list.currentRow();
        const Field name = list.field(QStringLiteral("消费类别"));
        const Field ratio = list.field(QStringLiteral("积分比例"));
        dataModule->ADOall
            .prepareStatement(QStringLiteral("delete from 消费类别 where rowid = (select rowid from 消费类别 "
                                             "where 消费类别 is :n and 积分比例 is :r limit 1)"),
                              {{QStringLiteral("n"), name.asVariant()}, {QStringLiteral("r"), ratio.asVariant()}})
            .execSql();
        categories::reloadList();
        if (!list.isEmpty())
            list.setCurrentRow(qMin(row, list.rowCount() - 1));
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    ui::message(QStringLiteral("删除当前消费类别成功！"), QStringLiteral("提示"), ui::Icon::Information);
}

void CategoriesWindow::BitBtn5Click()
{
    close();
}
