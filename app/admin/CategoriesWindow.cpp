/*
 * A window that lists the rows of dataModule->categoriesList and lets the operator add a category,
 * delete the current row, or open the shared edit dialog on it. Adding goes through a fixed chain:
 * the name must be filled, an empty ratio becomes 1, the name must not exist yet, and the ratio
 * must pass checkRatio; only then does dataModule->save run the insert. Each database call is
 * wrapped in ui::guarded, so a failure is reported to the operator and stops the step instead of
 * escaping the slot. prepare resets both boxes and reloads the list each time the window is
 * readied.
 */
#include "CategoriesWindow.h"
#include "ui_CategoriesWindow.h"

#include "admin/Categories.h"
#include "admin/EditCategoryDialog.h"
#include "data/DataModule.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/KeyFilters.h"
#include "ui/MessageBox.h"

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
    // A double-click on a row does the same as the modify button.
    ui::onDoubleClick(ui->categoriesGrid, [this] { modifyCategory(); });

    // The ratio box accepts only the keys of a decimal number.
    ui::installNumericFilter(ui->ratioEdit, ui::NumericKeyFilter::Kind::Decimal);
    // Leaving the name box runs the duplicate check at once, so an existing name is refused before
    // a ratio is typed.
    ui::onExit(ui->nameEdit, [this](QWidget *) { nameRefused(); });
    // Enter walks from name to ratio; Enter in the ratio box adds, just as the save button does.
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
    ui::guarded(categories::reloadList);
    ui->nameEdit->setFocus();
}

bool CategoriesWindow::nameRefused()
{
    bool exists = true;
    // A failed lookup counts as a refusal, so nothing is saved under a name that could not be
    // checked.
    if (!ui::guarded([&] { exists = categories::nameExists(ui->nameEdit->text()); }))
        return true;
    if (!exists)
        return false;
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
    // An empty ratio is taken as 1, so checkRatio sees "1" rather than empty text.
    if (ui->ratioEdit->text().isEmpty())
        ui->ratioEdit->setText(QStringLiteral("1"));
    // Checked again here because Enter or the save button can add without the name box ever losing
    // focus.
    if (nameRefused())
        return;
    const std::optional<double> ratio = categories::checkRatio(ui->ratioEdit);
    if (!ratio)
        return;
    // save runs the insert and, when it succeeds, shows the success box; on false both boxes keep
    // their text so the operator can retry.
    const bool saved = dataModule->save([&] { categories::addCategory(name, *ratio); }, [] {
        ui::message(QStringLiteral("新增消费类别成功！"), QStringLiteral("提示"), ui::Icon::Information);
    });
    if (!saved)
        return;
    ui->nameEdit->clear();
    // The ratio box goes back to 1, the same default an empty box gets, rather than being left
    // empty.
    ui->ratioEdit->setText(QStringLiteral("1"));
    ui::guarded(categories::reloadList);
    ui->nameEdit->setFocus();
}

void CategoriesWindow::modifyCategory()
{
    ui::guarded([this] {
        const ListModel &list = dataModule->categoriesList;
        // Nothing happens without an open list, when the list is past its last row, or before the
        // shared dialog exists.
        if (!list.isActive() || list.eof() || !editCategoryDialog)
            return;
        // The dialog gets both values as the list shows them as text, and it runs modally until it
        // is closed.
        editCategoryDialog->editCategory(list.field(QStringLiteral("消费类别")).asString(),
                                         list.field(QStringLiteral("积分比例")).asString());
    });
}

void CategoriesWindow::deleteCategory()
{
    ui::guarded([this] {
        ListModel &list = dataModule->categoriesList;
        if (!list.isActive() || list.eof())
            return;
        if (ui::message(QStringLiteral("确实删除当前消费类别？该操作不可恢复！"), QStringLiteral("删除提示"),
                        ui::Icon::Question, ui::Buttons::OkCancel)
            != ui::Answer::Ok)
            return;
        // The current row alone, even if another row holds the same values.
        const int row = list.currentRow();
        // asVariant keeps a Null value as Null, so deleteCategory can still match a row whose
        // ratio is Null.
        const QVariant name = list.field(QStringLiteral("消费类别")).asVariant();
        const QVariant ratio = list.field(QStringLiteral("积分比例")).asVariant();
        // The arguments are the delete, what to do after success, a list reload after failure, and
        // the kind of box a failure shows.
        dataModule->save([&] { categories::deleteCategory(name, ratio); },
                         [&] {
                             // The list shows the rows left before the box says so.
                             const bool shown = ui::guarded([&] {
                                 categories::reloadList();
                                 // The same index is kept where possible, otherwise the new last
                                 // row: deleting index 4 of five rows leaves four, and qMin(4, 3)
                                 // selects index 3.
                                 if (!list.isEmpty())
                                     list.setCurrentRow(qMin(row, list.rowCount() - 1));
                             });
                             // The success box appears only when the reload worked, so the message
                             // always comes with a list that is up to date.
                             if (shown)
                                 ui::message(QStringLiteral("删除当前消费类别成功！"), QStringLiteral("提示"),
                                             ui::Icon::Information);
                         },
                         [] { ui::guarded(categories::reloadList); }, DataModule::FailureBox::ErrorReport);
    });
}
