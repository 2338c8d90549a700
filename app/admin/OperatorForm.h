#pragma once

#include "admin/OperatorSaves.h"

#include <QList>
#include <QString>

class QCheckBox;
class QGridLayout;
class QWidget;

namespace Ui {
class OperatorForm;
}

// What the operator windows share: the 21 permission boxes, the protections
// of the built-in administrator, and the new and modify windows' controls
// and save, which differ only as an OperatorVariant says.
namespace operators {

inline const QString kAdministrator = QStringLiteral("0001");
inline const QString kAdministratorName = QStringLiteral("系统管理员");

// The list refuses to modify "0001", whatever its name.
bool mayModify(const QString &number);
// The list refuses to delete "0001" only while it is named "系统管理员".
bool mayDelete(const QString &number, const QString &name);

// Adds a box per flag of kPermissionFlags, in flag order, to grid: `columns`
// to a row from firstRow on. Each is named "permission<flag>CheckBox" and
// follows tabAfter in the tab order. The operator list names flag 7 its own
// way.
void addPermissionBoxes(QGridLayout *grid, int firstRow, int columns, QWidget *tabAfter, bool operatorList);
// The box of one flag of a window.
QCheckBox *permissionBox(const QWidget *form, int flag);
// Every permission box of a window, in flag order.
QList<QCheckBox *> permissionBoxes(const QWidget *form);
// Ticks the boxes from the flags read (a missing row or a Null flag unticks).
void showFlags(const QList<QCheckBox *> &boxes, const Flags &flags);

struct OperatorVariant {
    bool isNew;              // insert a row under a number not yet taken; else update the row of operatorId
    const char16_t *savedText;
};

inline constexpr OperatorVariant kNewOperator{true, u"新增操作人员成功！"};
inline constexpr OperatorVariant kModifyOperator{false, u"修改操作人员成功！请牢记编号和密码！"};

// Permission boxes, masks and the Enter chain number → name → password →
// repeated password → "保存".
void setUpForm(Ui::OperatorForm *ui, const OperatorVariant &variant);
// "全选" ticks all and becomes "全清"; "全清" unticks all and becomes "全选".
void toggleAll(Ui::OperatorForm *ui);
// The checks and the save in one transaction; true when it was committed.
// operatorId is the number of the row to update (modify only).
bool save(Ui::OperatorForm *ui, const OperatorVariant &variant, const QString &operatorId);

}
