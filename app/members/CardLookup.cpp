#include "CardLookup.h"

#include "core/Error.h"
#include "data/DataModule.h"
#include "ChildWindows.h"
#include "db/Statement.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

const QString kOfferUse = QStringLiteral("此卡已经挂失，不能使用,需要打开挂失记录吗？");
const QString kOfferQuery = QStringLiteral("此卡已经挂失，不能查询,需要打开挂失记录吗？");
const QString kSystemTitle = QStringLiteral("系统提示");

bool offer(const QString &text)
{
    return ui::message(text, kSystemTitle, ui::Icon::Question, ui::Buttons::OkCancel) == ui::Answer::Ok;
}

void setText(QLineEdit *box, const QString &text)
{
    if (box)
        box->setText(text);
}

QString text(const Statement &row, const QString &field)
{
    return row.column(field).asString();
}

// The member of the row `s` stands on, each field as its box shows it.
FoundMember memberOfRow(const Statement &s)
{
    FoundMember m;
    // In the table's order.
    m.card = text(s, QStringLiteral("会员卡号"));
    m.name = text(s, QStringLiteral("会员姓名"));
    m.sex = text(s, QStringLiteral("性别"));
    m.occupation = text(s, QStringLiteral("职业"));
    m.idNumber = text(s, QStringLiteral("身份证号"));
    m.birthday = text(s, QStringLiteral("会员生日"));
    m.address = text(s, QStringLiteral("地址"));
    m.phone = text(s, QStringLiteral("固定电话"));
    m.mobile = text(s, QStringLiteral("手机"));
    m.startDate = text(s, QStringLiteral("起用日期"));
    m.points = text(s, QStringLiteral("积分"));
    m.referrerCard = text(s, QStringLiteral("引荐人卡号"));
    m.referrerName = text(s, QStringLiteral("引荐人姓名"));
    m.verbalLoss = s.column(QStringLiteral("口头挂失标志")).asBoolean();
    m.key = quint64(s.column(QStringLiteral("行号")).asFloat());
    return m;
}

// The member row of a card as stored; none when no row holds it or the row's
// card reads empty.
std::optional<FoundMember> storedMember(const QString &card)
{
    Statement s(dataModule->connection, QStringLiteral("select rowid as 行号, * from 会员卡信息 where 会员卡号 = :c"),
                {{QStringLiteral("c"), card}});
    if (!s.step() || text(s, QStringLiteral("会员卡号")).isEmpty())
        return std::nullopt;
    return memberOfRow(s);
}

} // namespace

bool isRetiredCard(const QString &card)
{
    Statement s(dataModule->connection, QStringLiteral("select 旧卡号 from 挂失记录 where 旧卡号 = :c"),
                {{QStringLiteral("c"), card}});
    return s.step() && !s.column(QStringLiteral("旧卡号")).asString().isEmpty();
}

QString currentCardOf(Connection &connection, const QString &card)
{
    QString current = card;
    QStringList seen;
    // A number is retired by one stored report at a time; the latest wins
    // should there be more, and a looping chain stops where it repeats.
    Statement s(connection, QStringLiteral("select 新卡号 from 挂失记录 where 旧卡号 = :c and 新卡号 <> '' "
                                           "order by 日期 desc, 时间 desc, rowid desc limit 1"));
    while (!current.isEmpty() && !seen.contains(current)) {
        seen << current;
        s.reset();
        if (!s.bind(QStringLiteral("c"), current).step())
            break;
        current = s.column(QStringLiteral("新卡号")).asString();
    }
    return current;
}

StoredMember readStoredMember(Connection &connection, const QString &card)
{
    StoredMember m;
    Statement s(connection, QStringLiteral("select rowid as 行号, 会员姓名, 积分, 引荐人卡号, 引荐人姓名, 口头挂失标志 "
                                           "from 会员卡信息 where 会员卡号 = :c"),
                {{QStringLiteral("c"), card}});
    if (s.step()) {
        m.found = true;
        m.key = quint64(s.column(QStringLiteral("行号")).asFloat());
        m.verbalLoss = s.column(QStringLiteral("口头挂失标志")).asBoolean();
        m.name = s.column(QStringLiteral("会员姓名")).asString();
        m.referrerCard = s.column(QStringLiteral("引荐人卡号")).asString();
        m.referrerName = s.column(QStringLiteral("引荐人姓名")).asString();
        const Value points = s.column(QStringLiteral("积分"));
        m.points = points.isNull() ? 0.0 : points.asFloat();
    }
    return m;
}

LoadedCard loadedCard(const QString &card)
{
    return {card, readStoredMember(dataModule->connection, card).key};
}

bool stillHeld(const StoredMember &stored, const LoadedCard &loaded)
{
    return stored.found && stored.key == loaded.holder;
}

ui::Refusal verbalLossRefusal()
{
    return {QStringLiteral("此卡已经口头挂失，不能使用!"), kSystemTitle, ui::Icon::Question};
}

StoredMember requireLoadedMember(Connection &connection, const LoadedCard &loaded, bool blockVerbalLoss)
{
    const StoredMember m = readStoredMember(connection, loaded.card);
    if (!stillHeld(m, loaded))
        throw Error(QStringLiteral("此卡号不存在！"));
    if (blockVerbalLoss && m.verbalLoss)
        throw verbalLossRefusal();
    return m;
}

std::optional<FoundMember> checkedMember(const QString &card, const LookupVariant &v)
{
    using F = LookupVariant::FormalLoss;
    using V = LookupVariant::VerbalLoss;
    if (v.formalLoss != F::None && isRetiredCard(card)) {
        if (v.formalLoss == F::Refuse) {
            ui::message(QStringLiteral("此卡已经挂失，不能使用！"), kSystemTitle, ui::Icon::Question);
        } else if (offer(v.formalLoss == F::OfferUse ? kOfferUse : kOfferQuery)) {
            dataModule->lossReportsList.open(QStringLiteral("挂失记录"), QStringLiteral("旧卡号 = :c"),
                                             {{QStringLiteral("c"), card}});
            openChildWindow(ChildKind::LossHistory);
        }
        return std::nullopt;
    }

    // Read whole before any box is shown.
    const std::optional<FoundMember> member = storedMember(card);
    if (!member) {
        ui::message(QStringLiteral("此卡号不存在！"), v.notFoundTitle, ui::Icon::Error);
        return std::nullopt;
    }
    if ((v.verbalLoss == V::Offer || v.verbalLoss == V::Refuse) && member->verbalLoss) {
        if (v.verbalLoss == V::Refuse) {
            verbalLossRefusal().show();
        } else if (offer(QStringLiteral("此卡已经口头挂失，不能使用,需要打开口头挂失记录吗？"))) {
            dataModule->verbalLossList.open(QStringLiteral("口头挂失记录"), QStringLiteral("会员卡号 = :c"),
                                            {{QStringLiteral("c"), card}});
            openChildWindow(ChildKind::VerbalLossRecords);
        }
        return std::nullopt;
    }
    return member;
}

std::optional<FoundMember> readMember(const QString &card)
{
    return storedMember(card);
}

void fillMemberBoxes(const MemberBoxes &b, const FoundMember &m)
{
    setText(b.card, m.card);
    setText(b.name, m.name);
    setText(b.sex, m.sex);
    setText(b.idNumber, m.idNumber);
    setText(b.birthday, m.birthday);
    setText(b.address, m.address);
    setText(b.phone, m.phone);
    setText(b.mobile, m.mobile);
    setText(b.points, m.points);
    setText(b.startDate, m.startDate);
    setText(b.occupation, m.occupation);
    if (b.verbalLoss)
        b.verbalLoss->setChecked(m.verbalLoss);
}

void clearMemberBoxes(const MemberBoxes &b, QLineEdit *keep)
{
    for (QLineEdit *box : {b.card, b.name, b.idNumber, b.phone, b.mobile, b.sex, b.birthday, b.address, b.points,
                           b.startDate, b.occupation})
        if (box && box != keep)
            box->clear();
}

NewCard checkNewCard(const QString &card, const NewCardVariant &v)
{
    if (v.checkEmpty && card.isEmpty()) {
        ui::message(v.emptyText, v.emptyTitle, v.emptyQuestionIcon ? ui::Icon::Question : ui::Icon::Error);
        return NewCard::Empty;
    }
    if (isRetiredCard(card)) {
        ui::message(v.retiredText, v.retiredTitle, v.retiredQuestionIcon ? ui::Icon::Question : ui::Icon::Error);
        return NewCard::Retired;
    }
    bool exists = false;
    {
        Statement s(dataModule->connection, QStringLiteral("select 会员卡号 from 会员卡信息 where 会员卡号 = :c"),
                    {{QStringLiteral("c"), card}});
        exists = s.step();
    }
    if (exists) {
        ui::message(QStringLiteral("此卡号已经存在！"), QStringLiteral("提示"), ui::Icon::Error);
        return NewCard::Exists;
    }
    return NewCard::Accepted;
}

void searchMembers(SearchField field, const QString &text)
{
    static const QString columns[] = {QStringLiteral("会员姓名"), QStringLiteral("身份证号"), QStringLiteral("固定电话"),
                                      QStringLiteral("手机")};
    dataModule->searchHitsList.open(QStringLiteral("会员卡信息"), QStringLiteral("%1 like :p").arg(columns[static_cast<int>(field)]),
                                    {{QStringLiteral("p"), QString(u'%' + text + u'%')}},
                                    QStringLiteral("会员卡号, 会员姓名, 身份证号"));
}
