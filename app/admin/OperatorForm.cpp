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

QString flagColumns()
{
    QStringList names;
    for (int n = 1; n <= 21; ++n)
        names << QStringLiteral("\"%1\"").arg(n);
    return names.join(QStringLiteral(", "));
}

void bindFlags(Query &q, const QList<QCheckBox *> &boxes)
{
    for (int n = 1; n <= 21; ++n)
        q.setParam(QStringLiteral("f%1").arg(n), boxes.at(n - 1)->isChecked());
}

bool operatorExists(const QString &number)
{
    Query q(&dataModule->connection, QStringLiteral("operatorNumber"));
    q.prepareStatement(QStringLiteral("select 操作员 from 操作员 where 操作员 = :o"), {{QStringLiteral("o"), number}})
        .open();
    return !q.eof();
}

QString permissionBoxName(int flag)
{
    return QStringLiteral("permission%1CheckBox").arg(flag);
}

} // namespace

bool mayModify(const QString &number)
{
    return number != kAdministrator;
}

bool mayDelete(const QString &number, const QString &name)
{
    return !(number == kAdministrator && name == kAdministratorName);
}

void addPermissionBoxes(QGridLayout *grid, int firstRow, int columns, QWidget *tabAfter, bool operatorList)
{
    for (const PermissionFlag &p : kPermissionFlags) {
        auto *box = new QCheckBox(operatorList && p.flag == 7 ? QStringLiteral("会员消费类型类别设置")
                                                               : QString::fromUtf16(p.checkBoxCaption),
                                  grid->parentWidget());
        box->setObjectName(permissionBoxName(p.flag));
        grid->addWidget(box, firstRow + (p.flag - 1) / columns, (p.flag - 1) % columns);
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

void showFlags(const QList<QCheckBox *> &boxes, Query &q, const QString &number)
{
    q.prepareStatement(QStringLiteral("select * from 操作员 where 操作员 = :o"), {{QStringLiteral("o"), number}}).open();
    for (int n = 1; n <= 21; ++n)
        boxes.at(n - 1)->setChecked(!q.eof() && q.field(QString::number(n)).asBoolean());
}

void setUpForm(Ui::OperatorForm *ui, const OperatorVariant &variant)
{
    addPermissionBoxes(ui->permissionsLayout, 1, 3, ui->selectAllButton, false);
    ui->numberEdit->setReadOnly(!variant.isNew);
    ui::onEnter(ui->numberEdit, [ui] { ui::focusTo(ui->nameEdit); });
    ui::onEnter(ui->nameEdit, [ui] { ui::focusTo(ui->passwordEdit); });
    ui::onEnter(ui->passwordEdit, [ui] { ui::focusTo(ui->repeatPasswordEdit); });
    ui::onEnter(ui->repeatPasswordEdit, [ui] { ui::focusTo(ui->saveButton); });
    ui::onEnter(ui->saveButton, [ui] { ui->saveButton->click(); });
}

void toggleAll(Ui::OperatorForm *ui)
{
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
    try {
        if (variant.isNew && operatorExists(number)) {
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
        if (variant.isNew || !ui->passwordEdit->text().isEmpty() || !ui->repeatPasswordEdit->text().isEmpty())
            verifier = makePasswordVerifier(ui->passwordEdit->text());
    } catch (const std::exception &e) {
        ui::reportError(e);
        return false;
    }

    const QString name = ui->nameEdit->text();
    const QList<QCheckBox *> boxes = permissionBoxes(ui->permissionsGroup);
    return dataModule->runSave(
        [&] {
            Query q(&dataModule->connection, QStringLiteral("saveOperator"));
            QStringList flags;
            for (int n = 1; n <= 21; ++n)
                flags << QStringLiteral(":f%1").arg(n);
            if (variant.isNew) {
                q.prepareStatement(QStringLiteral("insert into 操作员 (操作员, 姓名, 密码, %1) values (:o, :n, :p, %2)")
                                       .arg(flagColumns(), flags.join(QStringLiteral(", "))),
                                   {{QStringLiteral("o"), number}, {QStringLiteral("n"), name}, {QStringLiteral("p"), verifier}});
            } else {
                QStringList sets;
                for (int n = 1; n <= 21; ++n)
                    sets << QStringLiteral("\"%1\" = :f%1").arg(n);
                const QString password = verifier.isEmpty() ? QString() : QStringLiteral("密码 = :p, ");
                q.prepareStatement(QStringLiteral("update 操作员 set 操作员 = :o, 姓名 = :n, %1%2 where 操作员 = :id")
                                       .arg(password, sets.join(QStringLiteral(", "))),
                                   {{QStringLiteral("o"), number}, {QStringLiteral("n"), name}, {QStringLiteral("id"), operatorId}});
                if (!verifier.isEmpty())
                    q.setParam(QStringLiteral("p"), verifier);
            }
            bindFlags(q, boxes);
            q.execSql();
        },
        [&] { ui::message(QString::fromUtf16(variant.savedText), kTitle, ui::Icon::Information); });
}

}
