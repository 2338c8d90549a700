/*
 * Changes an operator's stored password inside one transaction. It reads the stored 密码 value,
 * checks the old password and the repetition, and writes a new verifier. Each refusal is thrown
 * before commit, so commit is reached only when every check passes and exactly one update has run.
 */
#include "PasswordChange.h"

#include "data/DataModule.h"
#include "db/Statement.h"
#include "login/PasswordHash.h"
#include "ui/MessageBox.h"

void changeOperatorPassword(const QString &number, const QString &oldPassword, const QString &newPassword,
                            const QString &repeated)
{
    const QString title = QStringLiteral("错误！");
    Transaction transaction(dataModule->connection);
    QString stored;
    {
        Statement read(dataModule->connection, QStringLiteral("select 密码 from 操作员 where 操作员 = :o"),
                       {{QStringLiteral("o"), number}});
        // With no row, stored stays empty, so only an empty old password passes. The update then
        // changes 0 rows and is refused below.
        if (read.step())
            stored = read.column(QStringLiteral("密码")).asString();
    }
    if (!passwordMatches(oldPassword, stored))
        throw ui::Refusal(QStringLiteral("旧密码不正确！"), title, ui::Icon::Error);
    if (newPassword != repeated)
        throw ui::Refusal(QStringLiteral("两次密码不一致！"), title, ui::Icon::Error);
    // The verifier is made from repeated, which equals newPassword at this point.
    const int changed =
        Statement(dataModule->connection, QStringLiteral("update 操作员 set 密码 = :p where 操作员 = :o"),
                  {{QStringLiteral("p"), makePasswordVerifier(repeated)}, {QStringLiteral("o"), number}})
            .exec();
    // The operator's row may have been deleted since the login.
    if (changed == 0)
        throw ui::Refusal(QStringLiteral("修改失败！该操作员已不存在！"), title, ui::Icon::Error);
    transaction.commit();
}
