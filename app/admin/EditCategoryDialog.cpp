/*
 * A modal dialog, kept in editCategoryDialog for the whole run, that changes the points ratio of
 * one category. editCategory fills both boxes and runs exec. saveRatio validates the boxes the
 * same way the category window does, then asks changeRatio to update every row that has exactly
 * the name in the box. On success it reloads the list and closes with Accepted. If the save fails,
 * its failure callback reloads the list and the dialog stays open.
 */
#include "EditCategoryDialog.h"
#include "ui_EditCategoryDialog.h"

#include "admin/Categories.h"
#include "data/DataModule.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/KeyFilters.h"
#include "ui/MessageBox.h"

#include <QLayout>

// Null until a dialog is assigned, and set back to null when that same dialog is destroyed.
EditCategoryDialog *editCategoryDialog = nullptr;

EditCategoryDialog::EditCategoryDialog(QWidget *parent) : QDialog(parent), ui(new Ui::EditCategoryDialog)
{
    ui->setupUi(this);
    // The title bar has only the close box; the dialog keeps its size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->helpLabel->setText(categories::helpText());
    ui::installNumericFilter(ui->ratioEdit, ui::NumericKeyFilter::Kind::Decimal);
    ui::onEnter(ui->nameEdit, [this] { ui::focusTo(ui->ratioEdit); });
    ui::onEnter(ui->ratioEdit, [this] { saveRatio(); });
    connect(ui->saveButton, &QPushButton::clicked, this, &EditCategoryDialog::saveRatio);
    connect(ui->exitButton, &QPushButton::clicked, this, &EditCategoryDialog::close);
}

EditCategoryDialog::~EditCategoryDialog()
{
    delete ui;
    // The global is cleared only when it points at this object, so destroying any other instance
    // leaves it as it is.
    if (editCategoryDialog == this)
        editCategoryDialog = nullptr;
}

int EditCategoryDialog::editCategory(const QString &name, const QString &ratio)
{
    ui->nameEdit->setText(name);
    ui->ratioEdit->setText(ratio);
    return exec();
}

void EditCategoryDialog::saveRatio()
{
    // The name is read as the box holds it, and changeRatio matches it exactly.
    const QString name = ui->nameEdit->text();
    if (!categories::checkName(ui->nameEdit))
        return;
    // An empty ratio is taken as 1 before it is checked.
    if (ui->ratioEdit->text().isEmpty())
        ui->ratioEdit->setText(QStringLiteral("1"));
    const std::optional<double> ratio = categories::checkRatio(ui->ratioEdit);
    if (!ratio)
        return;
    const bool saved = dataModule->save(
        [&] { categories::changeRatio(name, *ratio); },
        [] { ui::message(QStringLiteral("修改消费类别成功！"), QStringLiteral("提示"), ui::Icon::Information); },
        [] { ui::guarded(categories::reloadList); });
    if (!saved)
        return;
    // After a successful save the list is reloaded, and accept makes exec in editCategory return
    // Accepted.
    ui::guarded(categories::reloadList);
    accept();
}
