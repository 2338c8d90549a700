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
    ui->helpLabel->setText(categories::helpText());

    QVector<GridColumn> columns = {GridColumn::of(QStringLiteral("消费类别"), 100),
                                   GridColumn::of(QStringLiteral("积分比例"), 85)};
    ui->categoriesGrid->setColumns(columns);
    ui->categoriesGrid->setList(&dataModule->categoriesList);
    ui->categoriesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->categoriesGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui::onDoubleClick(ui->categoriesGrid, [this] { modifyCategory(); });

    ui::installNumericFilter(ui->ratioEdit, ui::NumericKeyFilter::Kind::Decimal);
    ui::onExit(ui->nameEdit, [this](QWidget *) { nameRefused(); });
    ui::onEnter(ui->nameEdit, [this] { ui::focusTo(ui->ratioEdit); });
    ui::onEnter(ui->ratioEdit, [this] { addCategory(); });

    connect(ui->saveButton, &QPushButton::clicked, this, &CategoriesWindow::addCategory);
    connect(ui->modifyButton, &QPushButton::clicked, this, &CategoriesWindow::modifyCategory);
    connect(ui->deleteButton, &QPushButton::clicked, this, &CategoriesWindow::deleteCategory);
    connect(ui->exitButton, &QPushButton::clicked, this, &CategoriesWindow::close);
}

CategoriesWindow::~CategoriesWindow()
{
    delete ui;
}

void CategoriesWindow::prepare()
{
    ui->nameEdit->clear();
    ui->ratioEdit->clear();
    try {
        categories::reloadList();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    ui->nameEdit->setFocus();
}

bool CategoriesWindow::nameRefused()
{
    try {
        if (!categories::nameExists(ui->nameEdit->text()))
            return false;
    } catch (const std::exception &e) {
        ui::reportError(e);
        return true;
    }
    ui::message(QStringLiteral("该消费类别名称已经存在！请重新设定一个新的消费类别名称！"), QStringLiteral("提示"),
                ui::Icon::Error);
    ui->nameEdit->clear();
    ui->nameEdit->setFocus();
    return true;
}

void CategoriesWindow::addCategory()
{
    const QString name = ui->nameEdit->text();
    if (!categories::checkName(ui->nameEdit))
        return;
    if (ui->ratioEdit->text().isEmpty())
        ui->ratioEdit->setText(QStringLiteral("1"));
    if (nameRefused())
        return;
    const std::optional<double> ratio = categories::checkRatio(ui->ratioEdit);
    if (!ratio)
        return;
    const bool saved = dataModule->runSave(
        [&] {
            Query q(&dataModule->connection, QStringLiteral("addCategory"));
            q.prepareStatement(QStringLiteral("insert into 消费类别 (消费类别, 积分比例) values (:n, :r)"),
                               {{QStringLiteral("n"), name}, {QStringLiteral("r"), *ratio}})
                .execSql();
        },
        [] { ui::message(QStringLiteral("新增消费类别成功！"), QStringLiteral("提示"), ui::Icon::Information); });
    if (!saved)
        return;
    ui->nameEdit->clear();
    ui->ratioEdit->setText(QStringLiteral("1"));
    try {
        categories::reloadList();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    ui->nameEdit->setFocus();
}

void CategoriesWindow::modifyCategory()
{
    const ListModel &q = dataModule->categoriesList;
    if (!q.isActive() || q.eof() || !editCategoryDialog)
        return;
    editCategoryDialog->ui->nameEdit->setText(q.field(QStringLiteral("消费类别")).asString());
    editCategoryDialog->ui->ratioEdit->setText(q.field(QStringLiteral("积分比例")).asString());
    editCategoryDialog->exec();
}

void CategoriesWindow::deleteCategory()
{
    ListModel &list = dataModule->categoriesList;
    if (!list.isActive() || list.eof())
        return;
    if (ui::message(QStringLiteral("确实删除当前消费类别？该操作不可恢复！"), QStringLiteral("删除提示"), ui::Icon::Question,
                    ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    try {
        // The current row alone, even if another row holds the same values.
        const int row = list.currentRow();
        const Value name = list.field(QStringLiteral("消费类别"));
        const Value ratio = list.field(QStringLiteral("积分比例"));
        Query q(&dataModule->connection, QStringLiteral("deleteCategory"));
        q.prepareStatement(QStringLiteral("delete from 消费类别 where rowid = (select rowid from 消费类别 "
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
