/*
 * Writes a member's row to 会员卡信息 and keeps the referrer's 团队 row in step, each save inside one
 * Transaction that commits only as its last step. bindFields gives the insert and the update the
 * same named parameters. The referrer card is first resolved through currentCardOf, so a replaced
 * referrer is stored by its current card. updateMember and deleteMember first check with
 * requireLoadedMember that the looked-up member still holds the card.
 */
#include "MemberSaves.h"

#include "data/DataModule.h"
#include "db/Statement.h"

namespace {

// Binds the fields to the parameters that the insert and the update of
// 会员卡信息 name alike.
void bindFields(Statement &s, const MemberFields &f, const QString &referrer)
{
    // Parameters are bound by name, so column order in the statements does not matter; :md goes to
    // 生日 and :birthday to 会员生日.
    s.bind(QStringLiteral("card"), f.card)
        .bind(QStringLiteral("name"), f.name)
        .bind(QStringLiteral("sex"), f.sex)
        .bind(QStringLiteral("job"), f.occupation)
        .bind(QStringLiteral("id"), f.idNumber)
        .bind(QStringLiteral("birthday"), f.birthday)
        .bind(QStringLiteral("md"), f.monthDay)
        .bind(QStringLiteral("address"), f.address)
        .bind(QStringLiteral("phone"), f.phone)
        .bind(QStringLiteral("mobile"), f.mobile)
        .bind(QStringLiteral("refcard"), referrer)
        .bind(QStringLiteral("refname"), f.referrerName)
        .bind(QStringLiteral("start"), f.startDate);
}

}

namespace members {

void addMember(const MemberFields &f)
{
    Connection &connection = dataModule->connection;
    Transaction transaction(connection);
    // Resolved inside the transaction before the insert, so the stored referrer and the team row
    // use the same card.
    const QString referrer = currentCardOf(connection, f.referrerCard);
    Statement insert(connection, QStringLiteral("insert into 会员卡信息 (职业, 生日, 会员卡号, 会员姓名, 性别, 身份证号, 会员生日, "
                                                "地址, 固定电话, 手机, 引荐人卡号, 引荐人姓名, 起用日期) values (:job, :md, "
                                                ":card, :name, :sex, :id, :birthday, :address, :phone, :mobile, "
                                                ":refcard, :refname, :start)"));
    bindFields(insert, f, referrer);
    insert.exec();
    // No team row is written when the referrer resolves to an empty card.
    if (!referrer.isEmpty())
        Statement(connection,
                  QStringLiteral("insert into 团队 (卡号, 姓名, 团队成员卡号, 团队成员姓名) values (:c, :n, :mc, :mn)"),
                  {{QStringLiteral("c"), referrer},
                   {QStringLiteral("n"), f.referrerName},
                   {QStringLiteral("mc"), f.card},
                   {QStringLiteral("mn"), f.name}})
            .exec();
    // Anything thrown before this leaves the transaction uncommitted, so neither the member row
    // nor the team row is kept.
    transaction.commit();
}

void updateMember(const LoadedCard &loaded, const MemberFields &f)
{
    Connection &connection = dataModule->connection;
    Transaction transaction(connection);
    // The card may have been replaced, the member deleted or reported lost since the lookup.
    requireLoadedMember(connection, loaded, true);
    // A referrer replaced since the lookup is named by its new card, as the replacement re-pointed it.
    const QString referrer = currentCardOf(connection, f.referrerCard);
    Statement update(connection, QStringLiteral("update 会员卡信息 set 会员卡号 = :card, 会员姓名 = :name, 性别 = :sex, "
                                                "职业 = :job, 身份证号 = :id, 会员生日 = :birthday, 地址 = :address, "
                                                "固定电话 = :phone, 手机 = :mobile, 引荐人卡号 = :refcard, "
                                                "引荐人姓名 = :refname, 起用日期 = :start, 生日 = :md "
                                                "where 会员卡号 = :card"));
    bindFields(update, f, referrer);
    update.exec();
    // The team row that lists this card as 团队成员卡号 takes the new name and the resolved referrer
    // card and name.
    Statement(connection,
              QStringLiteral("update 团队 set 团队成员姓名 = :mn, 卡号 = :c, 姓名 = :n where 团队成员卡号 = :card"),
              {{QStringLiteral("mn"), f.name},
               {QStringLiteral("c"), referrer},
               {QStringLiteral("n"), f.referrerName},
               {QStringLiteral("card"), f.card}})
        .exec();
    transaction.commit();
}

void deleteMember(const LoadedCard &loaded)
{
    Connection &connection = dataModule->connection;
    Transaction transaction(connection);
    requireLoadedMember(connection, loaded, true);
    // Only the member's row is deleted; the team and ledger rows are not touched.
    Statement(connection, QStringLiteral("delete from 会员卡信息 where 会员卡号 = :c"), {{QStringLiteral("c"), loaded.card}})
        .exec();
    transaction.commit();
}

}
