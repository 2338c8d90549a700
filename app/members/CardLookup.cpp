#include "CardLookup.h"

#include "core/Error.h"
#include "data/DataModule.h"
#include "ChildWindows.h"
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

void setText(QLineEdit *box, const Query &row, const char16_t *field)
{
    if (box)
        box->setText(row.field(QString::fromUtf16(field)).asString());
}

} // namespace

bool isRetiredCard(const QString &card)
{
    Query &q = dataModule->ADOall;
    q.prepareStatement(QStringLiteral("select 旧卡号 from 挂失记录 where 旧卡号 = :c"), {{QStringLiteral("c"), card}}).open();
    return !q.eof() && !q.field(QStringLiteral("旧卡号")).asString().isEmpty();
}

StoredMember readStoredMember(Query &q, const QString &card)
{
    StoredMember m;
    q.prepareStatement(QStringLiteral("select 会员姓名, 积分, 引荐人卡号, 引荐人姓名, 口头挂失标志 from 会员卡信息 "
                                      "where 会员卡号 = :c"),
                       {{QStringLiteral("c"), card}})
        .open();
    if (!q.eof()) {
        m.found = true;
        m.verbalLoss = q.field(QStringLiteral("口头挂失标志")).asBoolean();
        m.name = q.field(QStringLiteral("会员姓名")).asString();
        m.referrerCard = q.field(QStringLiteral("引荐人卡号")).asString();
        m.referrerName = q.field(QStringLiteral("引荐人姓名")).asString();
        m.points = q.field(QStringLiteral("积分")).isNull() ? 0.0 : q.field(QStringLiteral("积分")).asFloat();
    }
    q.close();
    return m;
}

LoadedCard loadedCard(const QString &card)
{
    return {card, dataModule->cardHolder(card)};
}

bool stillHeld(const StoredMember &stored, const LoadedCard &loaded)
{
    return stored.found && dataModule->cardHolder(loaded.card) == loaded.holder;
}

StoredMember requireLoadedMember(Query &q, const LoadedCard &loaded, bool blockVerbalLoss)
{
    const StoredMember m = readStoredMember(q, loaded.card);
    if (!stillHeld(m, loaded))
        throw Error(QStringLiteral("此卡号不存在！"));
    if (blockVerbalLoss && m.verbalLoss)
        throw Error(QStringLiteral("此卡已经口头挂失，不能使用!"));
    return m;
}

bool LookUpCard(const QString &card, const LookupVariant &v)
{
    using F = LookupVariant::FormalLoss;
    using V = LookupVariant::VerbalLoss;
    if (v.formalLoss != F::None && isRetiredCard(card)) {
        if (v.formalLoss == F::Refuse) {
            ui::message(QStringLiteral("此卡已经挂失，不能使用！"), kSystemTitle, ui::Icon::Question);
        } else if (offer(v.formalLoss == F::OfferUse ? kOfferUse : kOfferQuery)) {
            dataModule->lossReportsQuery
                .prepareStatement(QStringLiteral("select * from 挂失记录 where 旧卡号 = :c"), {{QStringLiteral("c"), card}})
                .open();
            openChildWindow(ChildKind::LossHistory);
        }
        return false;
    }

    Query &q = dataModule->ADOall;
    q.prepareStatement(QStringLiteral("select * from 会员卡信息 where 会员卡号 = :c"), {{QStringLiteral("c"), card}}).open();
    if (q.eof() || q.field(QStringLiteral("会员卡号")).asString().isEmpty()) {
        ui::message(QStringLiteral("此卡号不存在！"), v.notFoundTitle, ui::Icon::Error);
        return false;
    }
    if ((v.verbalLoss == V::Offer || v.verbalLoss == V::Refuse) && q.field(QStringLiteral("口头挂失标志")).asBoolean()) {
        if (v.verbalLoss == V::Refuse) {
            ui::message(QStringLiteral("此卡已经口头挂失，不能使用!"), kSystemTitle, ui::Icon::Question);
        } else if (offer(QStringLiteral("此卡已经口头挂失，不能使用,需要打开口头挂失记录吗？"))) {
            dataModule->verbalLossQuery
                .prepareStatement(QStringLiteral("select * from 口头挂失记录 where 会员卡号 = :c"),
                                  {{QStringLiteral("c"), card}})
                .open();
            openChildWindow(ChildKind::VerbalLossRecords);
        }
        return false;
    }
    return true;
}

void fillMemberBoxes(const MemberBoxes &b, const Query &row)
{
    setText(b.card, row, u"会员卡号");
    setText(b.name, row, u"会员姓名");
    setText(b.sex, row, u"性别");
    setText(b.idNumber, row, u"身份证号");
    setText(b.birthday, row, u"会员生日");
    setText(b.address, row, u"地址");
    setText(b.phone, row, u"固定电话");
    setText(b.mobile, row, u"手机");
    setText(b.points, row, u"积分");
    setText(b.startDate, row, u"起用日期");
    setText(b.occupation, row, u"职业");
    if (b.verbalLoss)
        b.verbalLoss->setChecked(row.field(QStringLiteral("口头挂失标志")).asBoolean());
}

void clearMemberBoxes(const MemberBoxes &b, QLineEdit *keep)
{
    for (QLineEdit *box : {b.card, b.name, b.idNumber, b.phone, b.mobile, b.sex, b.birthday, b.address, b.points,
                           b.startDate, b.occupation})
        if (box && box != keep)
            box->clear();
}

NewCard CheckNewCard(const QString &card, const NewCardVariant &v)
{
    if (v.checkEmpty && card.isEmpty()) {
        ui::message(v.emptyText, v.emptyTitle, v.emptyQuestionIcon ? ui::Icon::Question : ui::Icon::Error);
        return NewCard::Empty;
    }
    if (isRetiredCard(card)) {
        ui::message(v.retiredText, v.retiredTitle, v.retiredQuestionIcon ? ui::Icon::Question : ui::Icon::Error);
        return NewCard::Retired;
    }
    Query &q = dataModule->ADOall;
    q.prepareStatement(QStringLiteral("select 会员卡号 from 会员卡信息 where 会员卡号 = :c"), {{QStringLiteral("c"), card}})
        .open();
    if (!q.eof()) {
        ui::message(QStringLiteral("此卡号已经存在！"), QStringLiteral("提示"), ui::Icon::Error);
        return NewCard::Exists;
    }
    return NewCard::Accepted;
}

void SearchMembers(SearchField field, const QString &text)
{
    static const QString columns[] = {QStringLiteral("会员姓名"), QStringLiteral("身份证号"), QStringLiteral("固定电话"),
                                      QStringLiteral("手机")};
    dataModule->searchHitsQuery
        .prepareStatement(QStringLiteral("select 会员卡号, 会员姓名, 身份证号 from 会员卡信息 where %1 like :p")
                              .arg(columns[static_cast<int>(field)]),
                          {{QStringLiteral("p"), QString(u'%' + text + u'%')}})
        .open();
}
