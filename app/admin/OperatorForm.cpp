/*
 * Shared logic of the new-operator and modify-operator windows. addPermissionBoxes creates one
 * check box per flag in kPermissionFlags and names it with permissionBoxName. permissionBox and
 * permissionBoxes later find the boxes by that name, so the boxes must be added before showFlags
 * or save run. save checks the number and passwords, builds OperatorFields and hands the insert or
 * update to dataModule->save.
 */
#include "OperatorForm.h"
#include "ui_OperatorForm.h"

#include "data/DataModule.h"
#include "login/PasswordHash.h"
#include "login/Permissions.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QGridLayout>

namespace operators {

namespace {

const QString kTitle = QStringLiteral("提示");

QString permissionBoxName(int flag)
{
    return QStringLiteral("permission%1CheckBox").arg(flag);
}

} // namespace

bool mayModify(const QString &number)
{
    // The comparisons are exact, so "0001" is protected from modification whatever name it holds.
    return number != kAdministrator;
}

bool mayDelete(const QString &number, const QString &name)
{
    // Deletion is allowed when either the number or the name differs from the built-in
    // administrator's.
    return !(number == kAdministrator && name == kAdministratorName);
}

void addPermissionBoxes(QGridLayout *grid, int firstRow, int columns, QWidget *tabAfter, bool operatorList)
{
    for (const PermissionFlag &p : kPermissionFlags) {
        auto *box = new QCheckBox(operatorList && p.flag == 7 ? QStringLiteral("会员消费类型类别设置")
                                                               : QString::fromUtf16(p.checkBoxCaption),
                                  grid->parentWidget());
        box->setObjectName(permissionBoxName(p.flag));
        // Flags fill the grid row by row. For example, with firstRow 1 and 3 columns, flag 7 lands
        // at row 1 + 6/3 = 3, column 6 % 3 = 0.
        grid->addWidget(box, firstRow + (p.flag - 1) / columns, (p.flag - 1) % columns);
        // Each box follows the previous one, so tabbing runs from tabAfter through the boxes in
        // flag order.
        QWidget::setTabOrder(tabAfter, box);
        tabAfter = box;
    }
}

QCheckBox *permissionBox(const QWidget *form, int flag)
{
    return form->findChild<QCheckBox *>(permissionBoxName(flag));
}

QList<QCheckBox *> permissionBoxes(const QWidget *form)
{
    QList<QCheckBox *> boxes;
    for (const PermissionFlag &p : kPermissionFlags)
        boxes << permissionBox(form, p.flag);
    return boxes;
}

void showFlags(const QList<QCheckBox *> &boxes, const Flags &flags)
{
    // boxes must hold 21 entries in flag order, with flag n at index n - 1, as permissionBoxes
    // returns them.
    for (int n = 1; n <= 21; ++n)
        boxes.at(n - 1)->setChecked(flags.at(n - 1));
}

void setUpForm(Ui::OperatorForm *ui, const OperatorVariant &variant)
{
    addPermissionBoxes(ui->permissionsLayout, 1, 3, ui->selectAllButton, false);
    // A modified operator keeps its number field read-only; only the new-operator variant lets the
    // number be typed.
    ui->numberEdit->setReadOnly(!variant.isNew);
    ui::onEnter(ui->numberEdit, [ui] { ui::focusTo(ui->nameEdit); });
    ui::onEnter(ui->nameEdit, [ui] { ui::focusTo(ui->passwordEdit); });
    ui::onEnter(ui->passwordEdit, [ui] { ui::focusTo(ui->repeatPasswordEdit); });
    ui::onEnter(ui->repeatPasswordEdit, [ui] { ui::focusTo(ui->saveButton); });
    ui::onEnter(ui->saveButton, [ui] { ui->saveButton->click(); });
}

void toggleAll(Ui::OperatorForm *ui)
{
    // The button's caption decides the direction: "全选" means tick everything.
    const bool tick = ui->selectAllButton->text() == QStringLiteral("全选");
    for (QCheckBox *box : permissionBoxes(ui->permissionsGroup))
        box->setChecked(tick);
    ui->selectAllButton->setText(tick ? QStringLiteral("全清") : QStringLiteral("全选"));
}

bool save(Ui::OperatorForm *ui, const OperatorVariant &variant, const QString &operatorId)
{
    const QString number = ui->numberEdit->text();
    if (number.isEmpty()) {
        ui::message(QStringLiteral("编号不能为空！"), kTitle, ui::Icon::Error);
        ui->numberEdit->clear();
        return false;
    }
    QString verifier;
    bool taken = false;
    // The existence check runs only for a new operator. guarded returns false when the read threw,
    // and the save stops there.
    if (!ui::guarded([&] { taken = variant.isNew && operatorExists(number); }))
        return false;
    if (taken) {
        ui::message(QStringLiteral("此编号已经存在！"), kTitle, ui::Icon::Error);
        ui->numberEdit->clear();
        return false;
    }
    if (ui->passwordEdit->text() != ui->repeatPasswordEdit->text()) {
        ui::message(QStringLiteral("两次密码不一致！"), kTitle, ui::Icon::Error);
        ui->passwordEdit->clear();
        ui->repeatPasswordEdit->clear();
        return false;
    }
    // Both boxes empty keep a modified operator's stored value.
    if (variant.isNew || !ui->passwordEdit->text().isEmpty() || !ui->repeatPasswordEdit->text().isEmpty()) {
        if (!ui::guarded([&] { verifier = makePasswordVerifier(ui->passwordEdit->text()); }))
            return false;
    }

    OperatorFields fields{number, ui->nameEdit->text(), verifier, {}};
    const QList<QCheckBox *> boxes = permissionBoxes(ui->permissionsGroup);
    // Reads the ticks in flag order into fields.flags, with flag n at n - 1, matching the columns
    // bindFlags fills.
    for (int n = 1; n <= 21; ++n)
        fields.flags.at(n - 1) = boxes.at(n - 1)->isChecked();
    // The first callback does the write and the second shows variant.savedText. The result is true
    // only when the write was committed.
    return dataModule->save(
        [&] {
            if (variant.isNew)
                addOperator(fields);
            else
                updateOperator(operatorId, fields);
        },
        [&] { ui::message(QString::fromUtf16(variant.savedText), kTitle, ui::Icon::Information); });
}

}
