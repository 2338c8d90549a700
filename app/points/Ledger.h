#pragma once

#include "members/CardLookup.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <utility>
#include <vector>

// The ledger's next serial: one more than the largest stored in the ledger
// or its item rows, ten digits zero-padded ("0000000001" for an empty
// ledger). Run it inside the save's transaction right before the ledger
// insert. Throws ConvertError when the largest serial does not read as a
// number, DbError past 2147483647.
QString nextSerialNumber();

// Half-up rounding to two decimals, decided on the 15-digit decimal text of
// the fraction as the double holds it (49.995 gives 49.99, 12.345 gives 12.35).
double roundTwoDecimals(double x);

// The points a consumption earns: amount / ratio, rounded as above. The
// quotient is taken through its 15-digit text first.
double pointsOf(double amount, double ratio);

class Connection;

// Adds `delta` to the 积分 of every member row holding `card` and stores each
// new balance rounded by roundTwoDecimals, so a balance taken down to the
// points shown is 0 and not a float remainder. One statement: each row is
// computed from its own value; a Null balance counts as 0. A new balance
// that is not storable (amounts::storable) throws ui::Refusal before the
// update. Returns the number of rows changed (0: no such member).
int changePoints(Connection &connection, const QString &card, double delta);

// A ledger row to take back, as a list shows it.
struct LedgerEntry {
    QString serial;    // 编号
    QString card;      // 会员卡号
    double points = 0; // 增减积分
    // Never changed once written: they tell the row from a later one that
    // was given the same serial after this one was deleted.
    QString name, day, time, operatorNo;
};

// A reversal, in one transaction. The row is found by its
// serial under the listed card or a card that card was replaced by since; the
// reversal acts on the row as stored: its member loses the row's points (a
// redemption's come back), and the referrer the row names, who was credited
// the same points, loses them too; then the row's item rows (its serial under
// its card on its day) and the row are deleted. Throws Error when the row is no longer stored, so a reversal
// never runs twice.
void reverseLedgerEntry(const LedgerEntry &entry);

// What the consumption window gathered for a save.
struct Consumption {
    LoadedCard member;   // as the lookup found it
    QString name;        // 会员姓名 as the window shows it
    QString category;    // 消费类型
    QString reason;      // 增减原因
    QString operatorNo;  // 经手人
    QString itemNames;   // the ledger row's 消费项目
    std::vector<std::pair<QString, double>> items; // the item rows: 消费项目, 消费金额
    double points = 0;   // rounded by roundTwoDecimals
    QDate day;           // one moment for the ledger row and its item rows
    QTime time;
};

// Saves a consumption in one transaction: the member as stored now (it must
// still hold the card, not lost verbally), the points to the member and to
// the referrer the member's row names, the ledger row (naming the referrer
// only when credited) and the item rows under the next serial. Returns the
// serial. Throws ui::Refusal for a refusal the operator reads (the member
// gone, a balance out of range) and Error otherwise; nothing is then written.
QString recordConsumption(const Consumption &c);

// What the redemption window gathered for a save.
struct Redemption {
    LoadedCard member;
    QString name;       // 会员姓名 as the window shows it
    QString gift;       // 兑换礼品; empty for cash back
    QString cash;       // 返现金 as typed ("0" for a gift)
    double points = 0;  // given up, rounded by roundTwoDecimals
    QString reason;     // 增减原因
    QString operatorNo; // 经手人
    QDate day;
    QTime time;
};

// The refusal of a redemption of more points than the member holds: found
// before the save or in its transaction, it reads alike.
ui::Refusal pointsAboveBalance();

// Saves a redemption in one transaction: the member as stored now (still
// holding the card and at least the points), the points taken off, the
// ledger row under the next serial. Returns the serial. Throws ui::Refusal
// (pointsAboveBalance(), the member gone, a cash text out of range) or Error;
// nothing is then written.
QString recordRedemption(const Redemption &r);

// Whether the operator's flag 15 (会员消费记录删除) is set, read now.
bool mayReverseEntries(const QString &operatorNo);
