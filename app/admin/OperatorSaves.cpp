/*
 * Reads and writes rows of 操作员 on dataModule->connection. The 21 permission flags sit in columns
 * named "1" to "21". flagColumns, flagParams and bindFlags all count n from 1 to 21, so the insert
 * pairs column n with parameter :fn. Each save opens a Transaction and commits only after its
 * statement succeeds. An update or delete that changes no row throws goneRefusal before the
 * commit.
 */
#include "OperatorSaves.h"

#include "data/DataModule.h"
#include "db/Statement.h"
#include "ui/MessageBox.h"

#include <QStringList>

namespace operators {

namespace {

// "1", "2", ... "21" as quoted column names.
QStringList flagColumns()
{
    // The names are quoted because a bare number in SQL would be read as a literal, not as a
    // column.
    QStringList names;
    for (int n = 1; n <= 21; ++n)
        names << QStringLiteral("\"%1\"").arg(n);
    return names;
}

void bindFlags(Statement &s, const Flags &flags)
{
    // Binds f1 to f21 without the colon, the same form the Statement constructor lists use for o,
    // n and p.
    for (int n = 1; n <= 21; ++n)
        s.bind(QStringLiteral("f%1").arg(n), flags.at(n - 1));
}

QStringList flagParams()
{
    QStringList params;
    for (int n = 1; n <= 21; ++n)
        params << QStringLiteral(":f%1").arg(n);
    return params;
}

// The operator shown was removed since, at another desk or window.
ui::Refusal goneRefusal()
{
    return ui::Refusal(QStringLiteral("该操作员已不存在！"), QStringLiteral("提示"), ui::Icon::Error);
}

} // namespace

StoredOperator readOperator(const QString &number)
{
    Statement s(dataModule->connection, QStringLiteral("select * from 操作员 where 操作员 = :o"),
                {{QStringLiteral("o"), number}});
    StoredOperator stored;
    // No row leaves found false and every flag false, from Flags' value initialisation.
    if (!s.step())
        return stored;
    stored.found = true;
    stored.name = s.column(QStringLiteral("姓名")).asString();
    for (int n = 1; n <= 21; ++n)
        stored.flags.at(n - 1) = s.column(QString::number(n)).asBoolean();
    return stored;
}

bool operatorExists(const QString &number)
{
    // step is true when at least one row has the number.
    return Statement(dataModule->connection, QStringLiteral("select 操作员 from 操作员 where 操作员 = :o"),
                     {{QStringLiteral("o"), number}})
        .step();
}

void addOperator(const OperatorFields &fields)
{
    Transaction transaction(dataModule->connection);
    // The statement becomes insert into 操作员 (操作员, 姓名, 密码, "1", ..., "21") values (:o, :n, :p, :f1,
    // ..., :f21).
    Statement insert(dataModule->connection,
                     QStringLiteral("insert into 操作员 (操作员, 姓名, 密码, %1) values (:o, :n, :p, %2)")
                         .arg(flagColumns().join(QStringLiteral(", ")), flagParams().join(QStringLiteral(", "))),
                     {{QStringLiteral("o"), fields.number},
                      {QStringLiteral("n"), fields.name},
                      {QStringLiteral("p"), fields.verifier}});
    bindFlags(insert, fields.flags);
    insert.exec();
    transaction.commit();
}

void updateOperator(const QString &operatorId, const OperatorFields &fields)
{
    QStringList sets;
    for (int n = 1; n <= 21; ++n)
        sets << QStringLiteral("\"%1\" = :f%1").arg(n);
    // The trailing ", " joins 密码 to the flag assignments that follow. When the verifier is empty,
    // 密码 is left out of the update entirely.
    const QString password = fields.verifier.isEmpty() ? QString() : QStringLiteral("密码 = :p, ");
    Transaction transaction(dataModule->connection);
    // 操作员 is set from fields.number while the row is found by :id, the number it had before.
    Statement update(dataModule->connection,
                     QStringLiteral("update 操作员 set 操作员 = :o, 姓名 = :n, %1%2 where 操作员 = :id")
                         .arg(password, sets.join(QStringLiteral(", "))),
                     {{QStringLiteral("o"), fields.number},
                      {QStringLiteral("n"), fields.name},
                      {QStringLiteral("id"), operatorId}});
    // :p is bound only when the SQL holds it, since an empty verifier leaves it out.
    if (!fields.verifier.isEmpty())
        update.bind(QStringLiteral("p"), fields.verifier);
    bindFlags(update, fields.flags);
    // exec reports the rows changed. Zero means no row with operatorId remains, and the throw
    // skips the commit.
    if (update.exec() == 0)
        throw goneRefusal();
    transaction.commit();
}

void deleteOperator(const QString &number)
{
    Transaction transaction(dataModule->connection);
    // Removes every row with that number; none removed means it was gone, and the throw skips the
    // commit.
    if (Statement(dataModule->connection, QStringLiteral("delete from 操作员 where 操作员 = :o"),
                  {{QStringLiteral("o"), number}})
            .exec()
        == 0)
        throw goneRefusal();
    transaction.commit();
}

}
