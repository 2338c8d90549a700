#include "EditCategoryDialog.h"
#include "ui_EditCategoryDialog.h"

#include "admin/Categories.h"
#include "data/DataModule.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/KeyFilters.h"
#include "ui/MessageBox.h"

#include <QLayout>

EditCategoryDialog *leixingxiugai = nullptr;

EditCategoryDialog::EditCategoryDialog(QWidget *parent) : QDialog(parent), ui(new Ui::EditCategoryDialog)
{
    ui->setupUi(this);
    // The title bar has only the close box; the dialog keeps its size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->Label3->setText(categories::helpText());
    ui::installNumericFilter(ui->Edit3, ui::NumericKeyFilter::Kind::Decimal);
    ui::onEnter(ui->Edit1, [this] { Edit1KeyDown(); });
    ui::onEnter(ui->Edit3, [this] { Edit3KeyDown(); });
    connect(ui->BitBtn4, &QPushButton::clicked, this, &EditCategoryDialog::BitBtn4Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &EditCategoryDialog::BitBtn5Click);
}

EditCategoryDialog::~EditCategoryDialog()
{
    delete ui;
    if (leixingxiugai == this)
        leixingxiugai = nullptr;
}

void EditCategoryDialog::Edit1KeyDown()
{
    ui::focusTo(ui->Edit3);
}

void EditCategoryDialog::Edit3KeyDown()
{
    BitBtn4Click();
}

void EditCategoryDialog::BitBtn4Click()
{
    const QString name = ui->Edit1->text();
    if (!categories::checkName(ui->Edit1))
        return;
    if (ui->Edit3->text().isEmpty())
        ui->Edit3->setText(QStringLiteral("1"));
    const std::optional<double> ratio = categories::checkRatio(ui->Edit3);
    if (!ratio)
        return;
    const bool saved = dataModule->runSave(
        [&] {
            dataModule->ADOall
                .prepareStatement(QStringLiteral("update 消费类别 set 积分比例 = :r where 消费类别 = :n"),
                                  {{QStringLiteral("r"), *ratio}, {QStringLiteral("n"), name}})
                .execSql();
        },
        [] { ui::message(QStringLiteral("修改消费类别成功！"), QStringLiteral("提示"), ui::Icon::Information); });
    if (!saved)
        return;
    try {
        categories::reloadList();
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    accept();
}

void EditCategoryDialog::BitBtn5Click()
{
    close();
}
