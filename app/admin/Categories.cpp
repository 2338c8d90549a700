/*
 * Helpers for the consumption categories. Each write runs in a Transaction and commits only after
 * its statement returns. The field checks show a message and focus the field on bad input.
 * changeRatio and deleteCategory throw a ui::Refusal when no row was affected. reloadList reopens
 * the shared list with the whole table.
 */
#include "Categories.h"

#include "data/DataModule.h"
#include "db/Statement.h"
#include "text/DelphiText.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QLineEdit>

#include <cmath>

namespace categories {

QString helpText()
{
    return QStringLiteral("   说明：\n"
                          "1、消费类别酒店会员消费的大类别，比如\n"
                          "餐饮、洗浴、娱乐等等。\n"
                          "2、积分比例是指每消费多少元增加积分1分,\n"
                          "积分的计算是四舍五入、保留两位小数。   ");
}

bool nameExists(const QString &name)
{
    // True when the query yields at least one row with exactly that name.
    return Statement(dataModule->connection, QStringLiteral("select 消费类别 from 消费类别 where 消费类别 = :n"),
                     {{QStringLiteral("n"), name}})
        .step();
}

bool checkName(QLineEdit *name)
{
    // Only empty text is refused; a name of spaces passes.
    if (!name->text().isEmpty())
        return true;
    ui::message(QStringLiteral("消费类别名称不能为空！"), QStringLiteral("提示"), ui::Icon::Error);
    name->setFocus();
    return false;
}

std::optional<double> checkRatio(QLineEdit *ratio)
{
    double value = 0;
    // When guarded reports failure, the check stops there without a message of its own.
    if (!ui::guarded([&] { value = dtext::textToFloat(ratio->text()); }))
        return std::nullopt;
    // Zero and negative ratios are refused.
    if (value <= 0) {
        ui::message(QStringLiteral("积分比例必须大于零！"), QStringLiteral("提示"), ui::Icon::Error);
        ratio->setFocus();
        return std::nullopt;
    }
    // A ratio so small that one yuan earns points beyond every number.
    if (!std::isfinite(1 / value)) {
        ui::message(QStringLiteral("积分比例太小，无法计算积分！"), QStringLiteral("提示"), ui::Icon::Error);
        ratio->setFocus();
        return std::nullopt;
    }
    return value;
}

void addCategory(const QString &name, double ratio)
{
    Transaction transaction(dataModule->connection);
    Statement(dataModule->connection, QStringLiteral("insert into 消费类别 (消费类别, 积分比例) values (:n, :r)"),
              {{QStringLiteral("n"), name}, {QStringLiteral("r"), ratio}})
        .exec();
    transaction.commit();
}

namespace {

// The list showed a category another window has since removed.
ui::Refusal goneRefusal()
{
    return ui::Refusal(QStringLiteral("该消费类别已不存在！"), QStringLiteral("提示"), ui::Icon::Error);
}

}

void changeRatio(const QString &name, double ratio)
{
    Transaction transaction(dataModule->connection);
    // exec returns the number of rows changed. Zero means the name is no longer in the table.
    if (Statement(dataModule->connection, QStringLiteral("update 消费类别 set 积分比例 = :r where 消费类别 = :n"),
                  {{QStringLiteral("r"), ratio}, {QStringLiteral("n"), name}})
            .exec()
        == 0)
        throw goneRefusal();
    transaction.commit();
}

void deleteCategory(const QVariant &name, const QVariant &ratio)
{
    Transaction transaction(dataModule->connection);
    // The "is" comparisons also match NULL values. The subquery picks one rowid, so of several
    // identical rows only one is deleted.
    if (Statement(dataModule->connection,
              QStringLiteral("delete from 消费类别 where rowid = (select rowid from 消费类别 "
                             "where 消费类别 is :n and 积分比例 is :r limit 1)"),
              {{QStringLiteral("n"), name}, {QStringLiteral("r"), ratio}})
            .exec()
        == 0)
        throw goneRefusal();
    transaction.commit();
}

void reloadList()
{
    // Opens the whole table with no condition.
    dataModule->categoriesList.open(QStringLiteral("消费类别"));
}

}
