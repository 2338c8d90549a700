#include "Ledger.h"

#include "core/Error.h"
#include "data/DataModule.h"
#include "db/Statement.h"
#include "points/Amounts.h"
#include "text/DelphiText.h"

#include <cmath>
#include <limits>

QString nextSerialNumber()
{
    // Item rows keep their serial when a purge takes their ledger row: a serial
    // held there is never given again.
    Statement s(dataModule->connection, QStringLiteral("select max(m) as 最大编号 from (select max(编号) as m from 流水记录 "
                                                       "union all select max(编号) from 消费记录)"));
    s.step();
    QString base = s.column(QStringLiteral("最大编号")).asString();
    if (base.isEmpty() || base == QLatin1String(" "))
        base = QStringLiteral("0000000000");
    const int largest = dtext::textToInt(base.left(10));
    if (largest == std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("流水号已经用完，无法再生成新的流水号。"));
    return QString::number(largest + 1).rightJustified(10, u'0');
}

QString recordConsumption(const Consumption &c)
{
    Connection &connection = dataModule->connection;
    Transaction transaction(connection);
    // The member and its referrer as stored now, not as the lookup showed them.
    const StoredMember member = requireLoadedMember(connection, c.member, true);
    if (changePoints(connection, c.member.card, c.points) == 0)
        throw Error(QStringLiteral("此卡号不存在！"));
    // The row names the referrer only when the referrer was credited.
    QString referrer, referrerName;
    if (!member.referrerCard.isEmpty() && changePoints(connection, member.referrerCard, c.points) > 0) {
        referrer = member.referrerCard;
        referrerName = member.referrerName;
    }
    // Taken right before the ledger insert.
    const QString serial = nextSerialNumber();
    // The ledger row and its item rows share these.
    const auto bindShared = [&](Statement &s) -> Statement & {
        return s.bind(QStringLiteral("type"), c.category)
            .bind(QStringLiteral("rc"), referrer)
            .bind(QStringLiteral("rn"), referrerName)
            .bind(QStringLiteral("serial"), serial)
            .bind(QStringLiteral("card"), c.member.card)
            .bind(QStringLiteral("name"), c.name)
            .bind(QStringLiteral("reason"), c.reason)
            .bind(QStringLiteral("day"), c.day)
            .bind(QStringLiteral("time"), c.time)
            .bind(QStringLiteral("op"), c.operatorNo);
    };
    Statement ledger(connection,
                     QStringLiteral("insert into 流水记录 (消费类型, 引荐人卡号, 引荐人姓名, 编号, 会员卡号, 会员姓名, 消费项目, "
                                    "增减积分, 增减原因, 日期, 时间, 经手人) values (:type, :rc, :rn, :serial, :card, :name, "
                                    ":items, :points, :reason, :day, :time, :op)"),
                     {{QStringLiteral("items"), c.itemNames}, {QStringLiteral("points"), c.points}});
    bindShared(ledger).exec();
    Statement item(connection,
                   QStringLiteral("insert into 消费记录 (消费类型, 引荐人卡号, 引荐人姓名, 编号, 会员卡号, 会员姓名, 消费项目, "
                                  "消费金额, 增减原因, 日期, 时间, 经手人) values (:type, :rc, :rn, :serial, :card, :name, "
                                  ":item, :price, :reason, :day, :time, :op)"));
    bindShared(item);
    for (const auto &[name, price] : c.items) {
        item.bind(QStringLiteral("item"), name).bind(QStringLiteral("price"), price).exec();
        item.reset();
    }
    transaction.commit();
    return serial;
}

ui::Refusal pointsAboveBalance()
{
    return {QStringLiteral("兑换积分大于现有积分，不能保存！"), QStringLiteral("提示"), ui::Icon::Error};
}

QString recordRedemption(const Redemption &r)
{
    // 返现金 is a number column: a cash text that is no number fails the save.
    const double cash = dtext::textToFloat(r.cash);
    amounts::requireStorable(cash, QStringLiteral("本次兑换现金"));
    Connection &connection = dataModule->connection;
    Transaction transaction(connection);
    // The member as stored now: still on this card, not reported lost, and
    // still holding the points the lookup showed.
    const StoredMember member = requireLoadedMember(connection, r.member, true);
    if (r.points > member.points)
        throw pointsAboveBalance();
    if (changePoints(connection, r.member.card, -r.points) == 0)
        throw Error(QStringLiteral("此卡号不存在！"));
    const QString serial = nextSerialNumber();
    Statement(connection,
              QStringLiteral("insert into 流水记录 (编号, 会员卡号, 会员姓名, 兑换礼品, 返现金, 增减积分, 增减原因, 日期, 时间, "
                             "经手人) values (:serial, :card, :name, :gift, :cash, :points, :reason, :day, :time, :op)"),
              {{QStringLiteral("serial"), serial},
               {QStringLiteral("card"), r.member.card},
               {QStringLiteral("name"), r.name},
               // No gift is stored as Null, like the rows of other kinds.
               {QStringLiteral("gift"), r.gift.isEmpty() ? QVariant() : QVariant(r.gift)},
               {QStringLiteral("cash"), cash},
               {QStringLiteral("points"), -r.points},
               {QStringLiteral("reason"), r.reason},
               {QStringLiteral("day"), r.day},
               {QStringLiteral("time"), r.time},
               {QStringLiteral("op"), r.operatorNo}})
        .exec();
    transaction.commit();
    return serial;
}

namespace {

// Plain decimal text of a fraction 0 <= f < 1 with 15 significant digits,
// trailing zeros dropped.
QString fractionText(double f)
{
    if (f == 0.0)
        return QStringLiteral("0");
    const int exponent = static_cast<int>(std::floor(std::log10(f)));
    const int decimals = std::max(0, 14 - exponent);
    QString s = QString::number(f, 'f', decimals);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

} // namespace

double roundTwoDecimals(double x)
{
    if (!std::isfinite(x))
        return x;
    double whole = std::trunc(x);
    const double fraction = x - whole;
    // A whole number is already rounded (zero keeps its sign as the text gives it).
    if (fraction == 0 && x != 0)
        return x;
    const QString s = fractionText(std::fabs(fraction));
    const int point = s.indexOf(u'.');
    auto digit = [&](int i) {
        if (point < 0 || point + i >= s.size())
            return 0;
        return s.at(point + i).digitValue();
    };
    const int d1 = digit(1), d2 = digit(2), d3 = digit(3);
    int decimals = d1 * 10 + d2;
    if (d3 >= 5) {
        if (decimals == 99) {
            whole += x < 0 ? -1 : 1;
            decimals = 0;
        } else {
            ++decimals;
        }
    }
    const QString wholeText = QString::number(whole, 'f', 0);
    const QString text = (x < 0 && whole == 0 ? QStringLiteral("-") : QString()) + wholeText + u'.'
                         + QString::number(decimals).rightJustified(2, u'0');
    return text.toDouble();
}

double pointsOf(double amount, double ratio)
{
    const double quotient = dtext::textToFloat(QString::number(amount / ratio, 'g', 15));
    return roundTwoDecimals(quotient);
}

int changePoints(Connection &connection, const QString &card, double delta)
{
    QList<double> balances;
    {
        // A Null balance (an older import of an empty cell) counts as 0.
        Statement s(connection,
                    QStringLiteral("select distinct coalesce(积分, 0) as 积分 from 会员卡信息 where 会员卡号 = :c"),
                    {{QStringLiteral("c"), card}});
        while (s.step())
            balances << s.column(QStringLiteral("积分")).asFloat();
    }
    if (balances.isEmpty())
        return 0;

    // Rows of one card normally share one balance; the case keeps several
    // (a card number imported twice) apart without one update seeing another's result.
    QString cases;
    for (int i = 0; i < balances.size(); ++i)
        cases += QStringLiteral(" when :o%1 then :n%1").arg(i);
    Statement update(
        connection,
        QStringLiteral("update 会员卡信息 set 积分 = case coalesce(积分, 0)%1 else 积分 end where 会员卡号 = :c").arg(cases),
        {{QStringLiteral("c"), card}});
    for (int i = 0; i < balances.size(); ++i) {
        const double balance = roundTwoDecimals(balances[i] + delta);
        amounts::requireStorable(balance, QStringLiteral("会员%1的积分").arg(card));
        update.bind(QStringLiteral("o%1").arg(i), balances[i]);
        update.bind(QStringLiteral("n%1").arg(i), balance);
    }
    return update.exec();
}

namespace {

// The card and the cards it was replaced by, in order.
QStringList cardAndReplacements(Connection &connection, const QString &card)
{
    QStringList cards{card};
    Statement s(connection, QStringLiteral("select 新卡号 from 挂失记录 where 旧卡号 = :c"));
    // A chain of replacements is short; the bound keeps a looping chain finite.
    for (qsizetype i = 0; i < cards.size() && cards.size() < 100; ++i) {
        s.reset();
        s.bind(QStringLiteral("c"), cards.at(i));
        while (s.step()) {
            const QString next = s.column(QStringLiteral("新卡号")).asString();
            if (!cards.contains(next))
                cards << next;
        }
    }
    return cards;
}

} // namespace

void reverseLedgerEntry(const LedgerEntry &e)
{
    Connection &connection = dataModule->connection;
    Transaction transaction(connection);
    const QStringList cards = cardAndReplacements(connection, e.card);
    QVariant rowId;
    QString card, referrer;
    double points = 0;
    {
        Statement s(connection, QStringLiteral("select rowid as 行号, 会员卡号, 引荐人卡号, 增减积分, 会员姓名, 日期, 时间, 经手人 "
                                               "from 流水记录 where 编号 = :s"),
                    {{QStringLiteral("s"), e.serial}});
        while (s.step()) {
            const auto text = [&s](const char16_t *field) { return s.column(QString::fromUtf16(field)).asString(); };
            if (!cards.contains(text(u"会员卡号")) || s.column(QStringLiteral("增减积分")).asFloat() != e.points
                || text(u"会员姓名") != e.name || text(u"日期") != e.day || text(u"时间") != e.time
                || text(u"经手人") != e.operatorNo)
                continue;
            rowId = s.column(QStringLiteral("行号")).asVariant();
            card = text(u"会员卡号");
            referrer = text(u"引荐人卡号");
            points = s.column(QStringLiteral("增减积分")).asFloat();
            break;
        }
    }
    if (!rowId.isValid())
        throw Error(QStringLiteral("找不到要删除的记录，它可能已经被删除。"));

    changePoints(connection, card, -points);
    // A consumption row names its referrer only when the referrer was credited.
    if (points > 0 && !referrer.isEmpty())
        changePoints(connection, referrer, -points);
    // The row's items carry its serial, card and day (their times may trail the
    // row's); item rows of another, purged row with the same serial stay.
    Statement(connection,
              QStringLiteral("delete from 消费记录 where 编号 = :s and 会员卡号 = :c "
                             "and 日期 is (select 日期 from 流水记录 where rowid = :r)"),
              {{QStringLiteral("s"), e.serial}, {QStringLiteral("c"), card}, {QStringLiteral("r"), rowId}})
        .exec();
    Statement(connection, QStringLiteral("delete from 流水记录 where rowid = :r"), {{QStringLiteral("r"), rowId}}).exec();
    transaction.commit();
}

bool mayReverseEntries(const QString &operatorNo)
{
    Statement s(dataModule->connection, QStringLiteral("select \"15\" from 操作员 where 操作员 = :op"),
                {{QStringLiteral("op"), operatorNo}});
    return s.step() && s.column(0).asBoolean();
}
