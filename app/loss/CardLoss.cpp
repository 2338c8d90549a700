#include "CardLoss.h"

#include "core/Error.h"
#include "data/DataModule.h"
#include "db/Statement.h"
#include "members/CardLookup.h"
#include "text/DelphiText.h"
#include "core/Clock.h"

namespace {

const QString kNoMember = QStringLiteral("此卡号不存在！");

// Closes the card's open verbal-loss records.
void closeOpenRecords(Connection &connection, const QString &card, const QString &operatorNo)
{
    Statement(connection,
              QStringLiteral("update 口头挂失记录 set 取消挂失日期 = :day, 取消挂失时间 = :time, 取消挂失经手人 = :op "
                             "where 会员卡号 = :card and 取消挂失日期 is null and 取消挂失时间 is null "
                             "and 取消挂失经手人 is null"),
              {{QStringLiteral("day"), appclock::today()},
               {QStringLiteral("time"), appclock::currentTime()},
               {QStringLiteral("op"), operatorNo},
               {QStringLiteral("card"), card}})
        .exec();
}

void setFlag(Connection &connection, const QString &card, bool lost)
{
    const int changed = Statement(connection, QStringLiteral("update 会员卡信息 set 口头挂失标志 = :f where 会员卡号 = :c"),
                                  {{QStringLiteral("f"), lost}, {QStringLiteral("c"), card}})
                            .exec();
    // The card may have been replaced or the member deleted since the lookup.
    if (changed == 0)
        throw DbError(kNoMember);
}

// A card column of a table that follows the member to the new number.
struct CardColumn {
    const char16_t *table;
    const char16_t *column;
};

} // namespace

namespace cardloss {

void reportVerbal(const LoadedCard &loaded, const QString &name, const QString &operatorNo)
{
    Connection &connection = dataModule->connection;
    Transaction transaction(connection);
    // Another window may have reported the card since the lookup.
    if (requireLoadedMember(connection, loaded, false).verbalLoss)
        throw Error(QStringLiteral("此卡号已经口头挂失！"));
    const QString &card = loaded.card;
    setFlag(connection, card, true);
    Statement(connection,
              QStringLiteral("insert into 口头挂失记录 (会员卡号, 会员姓名, 口头挂失日期, 口头挂失时间, 挂失经手人) "
                             "values (:card, :name, :day, :time, :op)"),
              {{QStringLiteral("card"), card},
               {QStringLiteral("name"), name},
               {QStringLiteral("day"), appclock::today()},
               {QStringLiteral("time"), appclock::currentTime()},
               {QStringLiteral("op"), operatorNo}})
        .exec();
    transaction.commit();
}

void cancelVerbal(const LoadedCard &loaded, const QString &operatorNo)
{
    Connection &connection = dataModule->connection;
    Transaction transaction(connection);
    // Another window may have cancelled the report since the lookup.
    if (!requireLoadedMember(connection, loaded, false).verbalLoss)
        throw Error(QStringLiteral("此卡号还没有口头挂失！"));
    setFlag(connection, loaded.card, false);
    closeOpenRecords(connection, loaded.card, operatorNo);
    transaction.commit();
}

void replaceCard(const Replacement &r)
{
    // 原有积分 is a number column: a shown balance that is no number fails the save.
    const QVariant points = r.points.isEmpty() ? QVariant() : QVariant(dtext::textToFloat(r.points));
    const std::initializer_list<std::pair<QString, QVariant>> cards{{QStringLiteral("new"), r.newCard},
                                                                     {QStringLiteral("old"), r.old.card}};
    Connection &connection = dataModule->connection;
    Transaction transaction(connection);
    requireLoadedMember(connection, r.old, false);
    const int changed = Statement(connection,
                                  QStringLiteral("update 会员卡信息 set 口头挂失标志 = 0, 会员卡号 = :new "
                                                 "where 会员卡号 = :old"),
                                  cards)
                            .exec();
    // The card may have been replaced or the member deleted since the lookup.
    if (changed == 0)
        throw DbError(kNoMember);
    Statement(connection, QStringLiteral("update 流水记录 set 会员卡号 = :new where 会员卡号 = :old"), cards).exec();
    Statement(connection, QStringLiteral("update 消费记录 set 会员卡号 = :new where 会员卡号 = :old"), cards).exec();
    Statement(connection,
              QStringLiteral("insert into 挂失记录 (旧卡号, 新卡号, 会员姓名, 原有积分, 日期, 时间, 经手人) "
                             "values (:old, :new, :name, :points, :day, :time, :op)"),
              {{QStringLiteral("old"), r.old.card},
               {QStringLiteral("new"), r.newCard},
               {QStringLiteral("name"), r.name},
               {QStringLiteral("points"), points},
               {QStringLiteral("day"), appclock::today()},
               {QStringLiteral("time"), appclock::currentTime()},
               {QStringLiteral("op"), r.operatorNo}})
        .exec();
    closeOpenRecords(connection, r.old.card, r.operatorNo);

    // Whoever the member referred keeps crediting the member under the new
    // number, and a later reversal of an old ledger row finds the referrer.
    static const CardColumn referrals[] = {{u"会员卡信息", u"引荐人卡号"},
                                           {u"团队", u"卡号"},
                                           {u"团队", u"团队成员卡号"},
                                           {u"流水记录", u"引荐人卡号"},
                                           {u"消费记录", u"引荐人卡号"}};
    // The old number is never empty; the second term lets the referrer
    // indexes, which leave out empty referrers, serve the search.
    for (const CardColumn &c : referrals)
        Statement(connection,
                  QStringLiteral("update %1 set %2 = :new where %2 = :old and %2 <> ''")
                      .arg(QString::fromUtf16(c.table), QString::fromUtf16(c.column)),
                  cards)
            .exec();
    transaction.commit();
}

}
