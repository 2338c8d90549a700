#include "OperatorForm.h"
#include "ui_OperatorForm.h"

#include "data/DataModule.h"
#include "login/PasswordHash.h"
#include "login/Permissions.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QCheckBox>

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
    Query &q = dataModule->ADOall;
    q.prepareStatement(QStringLiteral("select 操作员 from 操作员 where 操作员 = :o"), {{QStringLiteral("o"), number}})
        .open();
    return !q.eof();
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

QList<QCheckBox *> flagBoxes(const QWidget *form)
{
    QList<QCheckBox *> boxes;
    for (int n = 1; n <= 21; ++n)
        boxes << form->findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(n));
    return boxes;
}

void captionFlagBoxes(const QList<QCheckBox *> &boxes, bool operatorList)
{
    for (const PermissionFlag &p : kPermissionFlags)
        boxes.at(p.flag - 1)->setText(operatorList && p.flag == 7 ? QStringLiteral("会员消费类型类别设置")
                                                                  : QString::fromUtf16(p.checkBoxCaption));
}

void showFlags(const QList<QCheckBox *> &boxes, Query &q, const QString &number)
{
    q.prepareStatement(QStringLiteral("select * from 操作员 where 操作员 = :o"), {{QStringLiteral("o"), number}}).open();
    for (int n = 1; n <= 21; ++n)
        boxes.at(n - 1)->setChecked(!q.eof() && q.field(QString::number(n)).asBoolean());
}

void setUpForm(Ui::OperatorForm *ui, const OperatorVariant &variant)
{
    captionFlagBoxes(flagBoxes(ui->GroupBox2), false);
    ui->Edit1->setReadOnly(!variant.isNew);
    ui::onEnter(ui->Edit1, [ui] { ui::focusTo(ui->Edit2); });
    ui::onEnter(ui->Edit2, [ui] { ui::focusTo(ui->Edit3); });
    ui::onEnter(ui->Edit3, [ui] { ui::focusTo(ui->Edit4); });
    ui::onEnter(ui->Edit4, [ui] { ui::focusTo(ui->BitBtn1); });
    ui::onEnter(ui->BitBtn1, [ui] { ui->BitBtn1->click(); });
}

void toggleAll(Ui::OperatorForm *ui)
{
    const bool tick = ui->Button1->text() == QStringLiteral("全选");
    for (QCheckBox *box : flagBoxes(ui->GroupBox2))
        box->setChecked(tick);
    ui->Button1->setText(tick ? QStringLiteral("全清") : QStringLiteral("全选"));
}

bool save(Ui::OperatorForm *ui, const OperatorVariant &variant, const QString &operatorId)
{
    const QString number = ui->Edit1->text();
    if (number.isEmpty()) {
        ui::message(QStringLiteral("编号不能为空！"), kTitle, ui::Icon::Error);
        ui->Edit1->clear();
        return false;
    }
    QString verifier;
    try {
        if (variant.isNew && operatorExists(number)) {
            ui::message(QStringLiteral("此编号已经存在！"), kTitle, ui::Icon::Error);
            ui->Edit1->clear();
            return false;
        }
        if (ui->Edit3->text() != ui->Edit4->text()) {
            ui::message(QStringLiteral("两次密码不一致！"), kTitle, ui::Icon::Error);
            ui->Edit3->clear();
            ui->Edit4->clear();
            return false;
        }
        // Both boxes empty keep a modified operator's stored value.
        if (variant.isNew || !ui->Edit3->text().isEmpty() || !ui->Edit4->text().isEmpty())
            verifier = MakePasswordVerifier(ui->Edit3->text());
    } catch (const std::exception &e) {
        ui::reportError(e);
        return false;
    }

    const QString name = ui->Edit2->text();
    const QList<QCheckBox *> boxes = flagBoxes(ui->GroupBox2);
    return dataModule->runSave(
        [&] {
            Query &q = dataModule->ADOall;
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
