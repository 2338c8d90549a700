// Random operations through the real windows against a small model of the
// members and the points ledger. Windows keep their lookups across steps, so
// many saves act on a member looked up before a replacement, a deletion or a
// loss report elsewhere. After every step the database must agree with the
// model: each balance is its opening value plus its own ledger rows plus what
// it received as a referrer, no member, team, ledger or item row names a
// retired card, no serial is held by two rows of different saves, and a
// success box means the write happened. Days pass now and then, and a purge
// takes the rows before a day, leaving the item rows of purged ledger rows. The card number is a member's only identity: a
// member given a deleted member's number takes over the rows stored under it,
// and its opening value is its first points less those rows.
//   HOTEL_MODEL_SEED   first seed (default 1); each episode of up to
//                      kEpisodeSteps steps on a fresh database takes the next
//   HOTEL_MODEL_STEPS  steps in all (default 3000)
// A failure prints the episode's seed and step: rerun with that seed and
// HOTEL_MODEL_STEPS set to the step to stop right there.

#include "DeskFixture.h"
#include "admin/MaintenanceWindow.h"
#include "HotelTestMain.h"
#include "TestSql.h"

#include "data/DataModule.h"
#include "xls/Biff8Writer.h"
#include "MainWindow.h"
#include "members/ImportMembersDialog.h"
#include "members/NewMemberWindow.h"
#include "members/EditMemberDialog.h"
#include "points/Ledger.h"
#include "points/ConsumptionWindow.h"
#include "points/RedemptionWindow.h"
#include "points/PointsHistoryWindow.h"
#include "core/Clock.h"
#include "loss/FormalLossWindow.h"
#include "loss/VerbalLossWindow.h"
#include "ui_ConsumptionWindow.h"
#include "ui_ImportMembersDialog.h"
#include "ui_RedemptionWindow.h"
#include "ui_FormalLossWindow.h"
#include "ui_VerbalLossWindow.h"
#include "ui_MainWindow.h"
#include "ui_PointsHistoryWindow.h"
#include "ui_NewMemberWindow.h"
#include "ui_EditMemberDialog.h"
#include "ui_MaintenanceWindow.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTest>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr int kEpisodeSteps = 1000;
// Balances and points are kept to the cent; anything further apart differs.
constexpr double kTolerance = 0.0005;
const QDateTime kStart(QDate(2026, 12, 15), QTime(9, 30, 0));

struct Member {
    QString card;
    QString referrer; // 引荐人卡号 as stored
    double opening = 0;
    bool lost = false; // 口头挂失标志
    bool alive = true;
};

// A ledger row as the model expects it in 流水记录.
struct Row {
    QString card, refCard; // 会员卡号, 引荐人卡号 as stored
    int member = -1;       // whose history it is: the member holding `card`, or who last did
    int referrer = -1;     // likewise for `refCard`, -1 for none
    double points = 0;
    int items = 0; // its 消费记录 rows
    bool inherited = false; // taken over by a member given a deleted member's number
    QDate day;
    QTime time;
};

// The 消费记录 rows a purge left of a ledger row it took.
struct Orphan {
    QString card, refCard;
    int items = 0;
    QDate day;
};

// The member a window loaded, under which card, at which step.
struct Loaded {
    int member = -1;
    QString card;
    int step = 0;
    bool isLoaded() const { return member >= 0; }
};

double readNumber(const QString &text)
{
    return text.trimmed().isEmpty() ? 0.0 : text.trimmed().toDouble();
}

QString cents(qint64 c)
{
    return QString::number(c / 100.0, 'f', 2);
}

} // namespace

class TestLedgerModel : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void randomOperationsKeepTheLedger();

private:
    // One episode on a fresh database; returns an empty text or what failed.
    QString runEpisode(quint64 seed, int steps);
    void startEpisode(quint64 seed);
    void endEpisode();
    void step();

    // The steps.
    void consumeLookup();
    void consumeSave();
    void redeemLookup();
    void redeemSave();
    void verbalLookup();
    void verbalSave();
    void formalLookup();
    void formalSave();
    // Replaces a referrer that the new-member window or the modify dialog holds.
    void replaceHeldReferrer();
    QStringList heldReferrers() const;
    void modifyLookup();
    void modifySave();
    void deleteMember();
    void newMember();
    void newMemberSave();
    void importMembers();
    void purge();
    void listLedger();
    void reverseRow();

    // Model.
    int holderOf(const QString &card) const
    {
        const auto h = holder_.find(card);
        return h == holder_.end() ? -1 : h->second;
    }
    int addMember(const QString &card, const QString &referrer, double opening);
    void replaceCard(int member, const QString &newCard);
    // The card a typed one stands for: its replacement, along stored replacements.
    QString currentCard(const QString &card) const;
    QDate today() const { return kStart.date().addDays(day_); }
    // The member takes a number a deleted member held, and the rows stored under it.
    void inherit(int member, const QString &card);
    void deleteModelMember(int member);
    QString nextSerial() const;
    // The balance the member should hold: opening + own rows + as referrer.
    double balanceOf(int member) const;
    // Whether the member a window loaded still holds that card; `blocked` also
    // refuses a verbally lost card.
    bool stillLoaded(const Loaded &l, bool blocked) const;
    // Why a save for `l` should be refused, for the trace.
    QString staleness(const Loaded &l) const;

    // Card numbers to try.
    QString freshCard();
    QString lookupCard();       // mostly a member's, sometimes a retired, freed or unknown one
    QString referrerText();     // a member's, empty, or one that names nobody
    QString newCard(bool allowTaken); // fresh or freed, sometimes taken or retired

    // Random choices.
    int pick(int n) { return n <= 1 ? 0 : int(rng_() % quint64(n)); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    template <class C>
    auto pickOf(const C &c) { return *std::next(c.begin(), pick(int(c.size()))); }

    // Checks.
    void fail(const QString &what);
    void expectOutcome(const QString &successText, bool expected, const QString &why = {});
    void checkDatabase();

    // Windows, opened through the menus and kept open.
    ConsumptionWindow *consumption();
    RedemptionWindow *redemption();
    VerbalLossWindow *verbal();
    FormalLossWindow *formal();
    PointsHistoryWindow *ledgerLog();
    NewMemberWindow *newMemberWindow();
    MaintenanceWindow *maintenance();

    std::mt19937_64 rng_;
    int step_ = 0;
    QString failure_;
    QStringList trace_;
    QString desc_;
    QList<ui::MessageRequest> asked_;

    std::vector<Member> members_;
    std::map<QString, Row> rows_; // by serial
    std::map<QString, Orphan> orphans_; // by serial
    std::set<QString> purged_;          // serials of purged ledger rows
    int day_ = 0;                       // days since kStart
    // Ordered containers: a seed gives the same run in every process.
    std::set<QString> retired_;
    std::map<QString, std::pair<QString, QDate>> replacedBy_; // old card -> new card, day of the report
    std::map<QString, int> holder_; // live card -> member
    std::set<QString> freed_;       // numbers of deleted members, held by nobody
    int nextCard_ = 1001;

    QPointer<ConsumptionWindow> consumption_;
    QPointer<RedemptionWindow> redemption_;
    QPointer<VerbalLossWindow> verbal_;
    QPointer<FormalLossWindow> formal_;
    QPointer<PointsHistoryWindow> log_;
    QPointer<NewMemberWindow> newMember_;
    QPointer<MaintenanceWindow> maintenance_;
    QString formalCard_; // the card the next formal lookup takes, when not empty
    bool newMemberFilled_ = false; // the new-member window holds boxes typed at an earlier step
    std::unique_ptr<EditMemberDialog> modify_;
    std::unique_ptr<ImportMembersDialog> import_;

    Loaded consumed_, redeemed_, verbalLoaded_, formalLoaded_, modified_;
    bool verbalShownLost_ = false;
    int listedAt_ = 0; // the step at which the log last listed its rows

    // What the run did, per kind of save.
    struct Tally {
        int saves = 0, stored = 0, late = 0, lateRefused = 0, reused = 0;
        int followed = 0; // stored a referrer by the card that replaced the one typed
    };
    std::map<QString, Tally> tally_;
    // Counts a save; `l` is the lookup it acted on, if any; `reused`: it acts
    // on a number a deleted member held and another member holds now.
    void count(const QString &kind, bool stored, const Loaded *l = nullptr, bool reused = false);
};

void TestLedgerModel::randomOperationsKeepTheLedger()
{
    // Every save syncs its commit to disk; that is tried elsewhere (tst_saves),
    // and a memory file system, where there is one, keeps the many commits
    // here quick on a busy machine.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    const quint64 seed = qEnvironmentVariableIsSet("HOTEL_MODEL_SEED") ? qgetenv("HOTEL_MODEL_SEED").toULongLong() : 1;
    const int steps = qEnvironmentVariableIsSet("HOTEL_MODEL_STEPS") ? qEnvironmentVariableIntValue("HOTEL_MODEL_STEPS")
                                                                     : 3000;
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    for (quint64 s = seed; done < steps; ++s) {
        const int n = qMin(kEpisodeSteps, steps - done);
        const QString failure = runEpisode(s, n);
        if (!failure.isEmpty())
            QFAIL(qPrintable(failure));
        done += n;
    }
    QStringList saves;
    for (const auto &[kind, t] : tally_)
        saves << QStringLiteral("%1 %2 (%3 stored, %4 after a lookup two or more steps back, %5 of them refused, "
                                "%6 on a reused number, %7 following a replacement)")
                     .arg(kind)
                     .arg(t.saves)
                     .arg(t.stored)
                     .arg(t.late)
                     .arg(t.lateRefused)
                     .arg(t.reused)
                     .arg(t.followed);
    qInfo("%d steps from seed %llu in %.1f s: %s", done, seed, timer.elapsed() / 1000.0, qPrintable(saves.join("; ")));
}

QString TestLedgerModel::runEpisode(quint64 seed, int steps)
{
    startEpisode(seed);
    for (step_ = 1; step_ <= steps && failure_.isEmpty(); ++step_)
        step();
    QString failure;
    if (!failure_.isEmpty())
        failure = QStringLiteral("HOTEL_MODEL_SEED=%1 HOTEL_MODEL_STEPS=%2: %3\nlast steps:\n  %4")
                      .arg(seed)
                      .arg(step_ - 1)
                      .arg(failure_, trace_.join(QStringLiteral("\n  ")));
    endEpisode();
    return failure;
}

void TestLedgerModel::startEpisode(quint64 seed)
{
    rng_.seed(seed);
    failure_.clear();
    trace_.clear();
    members_.clear();
    rows_.clear();
    orphans_.clear();
    purged_.clear();
    day_ = 0;
    newMemberFilled_ = false;
    formalCard_.clear();
    retired_.clear();
    replacedBy_.clear();
    holder_.clear();
    freed_.clear();
    nextCard_ = 1001;
    consumed_ = redeemed_ = verbalLoaded_ = formalLoaded_ = modified_ = Loaded{};

    setUpDesk({.operatorNumber = "0001", .now = kStart});
    for (QAction *a : main_->findChildren<QAction *>())
        a->setEnabled(true);
    // Offers of a history are declined; every other box gets OK.
    ui::setMessageHandler([this](const ui::MessageRequest &r) {
        asked_.append(r);
        if (r.text.contains(QStringLiteral("需要打开")))
            return ui::Answer::Cancel;
        return r.buttons == ui::Buttons::YesNo ? ui::Answer::Yes : ui::Answer::Ok;
    });

    testExec("insert into 消费类别 values ('餐饮', 3), ('客房', 2), ('会议', 0.5)");
    // A few members, some referred by others.
    const struct {
        const char *referrer;
        double opening;
    } seeds[] = {{"", 0}, {"1001", 10}, {"1001", 20.5}, {"1002", 5}, {"", 0}, {"1005", 100}};
    for (const auto &s : seeds) {
        const QString card = freshCard();
        testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 性别, 会员生日, 起用日期, 积分, 引荐人卡号) "
                 "values (:c, :n, '男', '1980-3-7', '2020-1-2', :p, :r)",
                 {{"c", card}, {"n", "会员" + card}, {"p", s.opening}, {"r", QString::fromUtf8(s.referrer)}});
        addMember(card, QString::fromUtf8(s.referrer), s.opening);
    }

    modify_ = std::make_unique<EditMemberDialog>();
    modify_->prepare();
    import_ = std::make_unique<ImportMembersDialog>();
    import_->prepare();
}

void TestLedgerModel::endEpisode()
{
    modify_.reset();
    import_.reset();
    ui::setMessageHandler({});
    tearDownDesk();
}

// ---- model ----

int TestLedgerModel::addMember(const QString &card, const QString &referrer, double opening)
{
    members_.push_back({card, referrer, opening});
    const int id = int(members_.size()) - 1;
    inherit(id, card);
    holder_[card] = id;
    freed_.erase(card);
    return id;
}

void TestLedgerModel::replaceCard(int member, const QString &newCard)
{
    Member &m = members_[member];
    const QString old = m.card;
    inherit(member, newCard);
    retired_.insert(old);
    replacedBy_[old] = {newCard, today()};
    holder_.erase(old);
    holder_[newCard] = member;
    freed_.erase(newCard);
    m.card = newCard;
    m.lost = false;
    // The member's rows follow the card; so do the rows and members that name it as referrer.
    for (auto &[serial, row] : rows_) {
        if (row.card == old)
            row.card = newCard;
        if (row.refCard == old)
            row.refCard = newCard;
    }
    for (auto &[serial, o] : orphans_) {
        if (o.card == old)
            o.card = newCard;
        if (o.refCard == old)
            o.refCard = newCard;
    }
    for (Member &other : members_)
        if (other.alive && other.referrer == old)
            other.referrer = newCard;
}

QString TestLedgerModel::currentCard(const QString &card) const
{
    QString current = card;
    for (int n = 0; n < 100; ++n) {
        const auto r = replacedBy_.find(current);
        if (r == replacedBy_.end())
            break;
        current = r->second.first;
    }
    return current;
}

void TestLedgerModel::inherit(int member, const QString &card)
{
    double &opening = members_[member].opening;
    for (auto &[serial, row] : rows_) {
        if (row.card == card && row.member != member) {
            row.member = member;
            row.inherited = true;
            opening -= row.points;
        }
        if (row.refCard == card && row.referrer != member) {
            row.referrer = member;
            row.inherited = true;
            opening -= row.points;
        }
    }
}

void TestLedgerModel::deleteModelMember(int member)
{
    Member &m = members_[member];
    m.alive = false;
    holder_.erase(m.card);
    freed_.insert(m.card);
}

QString TestLedgerModel::nextSerial() const
{
    const int last = qMax(rows_.empty() ? 0 : rows_.rbegin()->first.toInt(),
                          orphans_.empty() ? 0 : orphans_.rbegin()->first.toInt());
    return QString::number(last + 1).rightJustified(10, u'0');
}

double TestLedgerModel::balanceOf(int member) const
{
    double balance = members_[member].opening;
    for (const auto &[serial, row] : rows_)
        balance += (row.member == member ? row.points : 0) + (row.referrer == member ? row.points : 0);
    return balance;
}

bool TestLedgerModel::stillLoaded(const Loaded &l, bool blocked) const
{
    if (!l.isLoaded())
        return false;
    const Member &m = members_[l.member];
    return m.alive && m.card == l.card && holderOf(l.card) == l.member && !(blocked && m.lost);
}

QString TestLedgerModel::staleness(const Loaded &l) const
{
    const Member &m = members_[l.member];
    QString s = QStringLiteral("looked up at step %1").arg(l.step);
    if (!m.alive)
        s += holderOf(l.card) >= 0 ? QStringLiteral(", deleted since and its number taken by member #%1").arg(holderOf(l.card))
                                   : QStringLiteral(", deleted since");
    else if (m.card != l.card)
        s += QStringLiteral(", replaced since by %1").arg(m.card);
    else if (m.lost)
        s += QStringLiteral(", verbally lost now");
    return s;
}

QString TestLedgerModel::freshCard()
{
    return QString::number(nextCard_++);
}

QString TestLedgerModel::lookupCard()
{
    // Often a member another window holds: its save then meets this window's change.
    QStringList held;
    for (const Loaded *l : {&consumed_, &redeemed_, &verbalLoaded_, &formalLoaded_, &modified_})
        if (l->isLoaded())
            held << l->card;
    const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (r < 0.3 && !held.isEmpty())
        return held.at(pick(int(held.size())));
    if (r < 0.82 && !holder_.empty())
        return pickOf(holder_).first;
    if (r < 0.88 && !retired_.empty())
        return pickOf(retired_);
    if (r < 0.94 && !freed_.empty())
        return pickOf(freed_);
    return QString::number(nextCard_ + 500 + pick(100)); // nobody's yet
}

QString TestLedgerModel::referrerText()
{
    const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (r < 0.6 && !holder_.empty())
        return pickOf(holder_).first;
    if (r < 0.8)
        return {};
    return lookupCard();
}

QString TestLedgerModel::newCard(bool allowTaken)
{
    const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (r < 0.25 && !freed_.empty())
        return pickOf(freed_);
    if (allowTaken && r < 0.33 && !holder_.empty())
        return pickOf(holder_).first;
    if (allowTaken && r < 0.38 && !retired_.empty())
        return pickOf(retired_);
    return freshCard();
}

void TestLedgerModel::count(const QString &kind, bool stored, const Loaded *l, bool reused)
{
    Tally &t = tally_[kind];
    ++t.saves;
    t.stored += stored ? 1 : 0;
    if (reused || (l && l->isLoaded() && !members_[l->member].alive && holderOf(l->card) >= 0))
        ++t.reused;
    if (l && step_ - l->step >= 2) {
        ++t.late;
        t.lateRefused += stored ? 0 : 1;
    }
}

// ---- checks ----

void TestLedgerModel::fail(const QString &what)
{
    if (failure_.isEmpty())
        failure_ = QStringLiteral("step %1 (%2): %3").arg(step_).arg(desc_, what);
}

void TestLedgerModel::expectOutcome(const QString &successText, bool expected, const QString &why)
{
    bool shown = false;
    QStringList texts;
    for (const ui::MessageRequest &r : asked_) {
        shown = shown || r.text == successText;
        texts << r.text;
    }
    const QString boxes = texts.isEmpty() ? QStringLiteral("no box") : QStringLiteral("boxes: ") + texts.join(" | ");
    if (shown && !expected)
        fail(QStringLiteral("\"%1\" shown for a save that must not happen%2; %3")
                 .arg(successText, why.isEmpty() ? QString() : " (" + why + ")", boxes));
    else if (!shown && expected)
        fail(QStringLiteral("the save should have succeeded; %1").arg(boxes));
}

void TestLedgerModel::checkDatabase()
{
    if (!failure_.isEmpty())
        return;
    Connection &c = dm_->connection;

    // Retired numbers: the old cards of the loss reports.
    std::set<QString> retired;
    Statement oldCards(c, "select 旧卡号 from 挂失记录");
    while (oldCards.step())
        retired.insert(oldCards.column("旧卡号").asString());
    if (retired != retired_)
        return fail(QStringLiteral("挂失记录 holds %1 old cards, the model %2").arg(retired.size()).arg(retired_.size()));

    // The ledger, row for row, and no row under a retired number.
    struct Stored {
        QString card, refCard;
        double points;
        QDate day;
    };
    std::map<QString, Stored> stored;
    Statement ledger(c, "select 编号, 会员卡号, 引荐人卡号, 增减积分, 日期 from 流水记录");
    while (ledger.step()) {
        const QString serial = ledger.column("编号").asString();
        const Stored s{ledger.column("会员卡号").asString(), ledger.column("引荐人卡号").asString(),
                       ledger.column("增减积分").asFloat(), ledger.column("日期").asDate()};
        if (retired.count(s.card) || retired.count(s.refCard))
            return fail(QStringLiteral("流水记录 row %1 names the retired card %2")
                            .arg(serial, retired.count(s.card) ? s.card + " as member" : s.refCard + " as referrer"));
        if (!stored.emplace(serial, s).second)
            return fail(QStringLiteral("流水记录 holds serial %1 twice").arg(serial));
    }
    // Item rows: of a stored ledger row (its serial, cards and day), or left
    // by a purge; a serial held by the items of two saves is held twice.
    QHash<QString, int> items;
    Statement itemRows(c, "select 编号, 会员卡号, 引荐人卡号, 日期 from 消费记录");
    while (itemRows.step()) {
        const QString serial = itemRows.column("编号").asString();
        const QString card = itemRows.column("会员卡号").asString(), refCard = itemRows.column("引荐人卡号").asString();
        const QDate day = itemRows.column("日期").asDate();
        if (retired.count(card) || retired.count(refCard))
            return fail(QStringLiteral("消费记录 row of %1 names the retired card %2")
                            .arg(serial, retired.count(card) ? card + " as member" : refCard + " as referrer"));
        const auto row = stored.find(serial);
        const auto orphan = orphans_.find(serial);
        if (row != stored.end() && orphan != orphans_.end())
            return fail(QStringLiteral("serial %1 is held twice: by ledger row (%2) and by the item rows of a purged row (%3)")
                            .arg(serial, row->second.card, orphan->second.card));
        if (row != stored.end()) {
            if (row->second.card != card || row->second.refCard != refCard || row->second.day != day)
                return fail(QStringLiteral("消费记录 row of %1 (%2, referrer %3, %4) is not of ledger row %1 (%5, referrer %6, %7)")
                                .arg(serial, card, refCard, day.toString(Qt::ISODate), row->second.card,
                                     row->second.refCard, row->second.day.toString(Qt::ISODate)));
        } else if (orphan == orphans_.end() || orphan->second.card != card || orphan->second.refCard != refCard
                   || orphan->second.day != day) {
            return fail(QStringLiteral("消费记录 row of %1 (%2, referrer %3) matches no ledger row nor a purged row's items")
                            .arg(serial, card, refCard));
        }
        ++items[serial];
    }
    for (const auto &[serial, o] : orphans_)
        if (items.value(serial) != o.items)
            return fail(QStringLiteral("the purged row %1 left %2 item rows, expected %3").arg(serial).arg(items.value(serial)).arg(o.items));

    // Nor does a member or a team row name a retired card.
    Statement members(c, "select 会员卡号, 引荐人卡号 from 会员卡信息");
    while (members.step())
        if (retired.count(members.column("引荐人卡号").asString()))
            return fail(QStringLiteral("card %1 names the retired card %2 as referrer")
                            .arg(members.column("会员卡号").asString(), members.column("引荐人卡号").asString()));
    Statement teams(c, "select 卡号, 团队成员卡号 from 团队");
    while (teams.step())
        for (const char *column : {"卡号", "团队成员卡号"})
            if (retired.count(teams.column(QString::fromUtf8(column)).asString()))
                return fail(QStringLiteral("a 团队 row (%1 referred %2) names the retired card %3")
                                .arg(teams.column("卡号").asString(), teams.column("团队成员卡号").asString(),
                                     teams.column(QString::fromUtf8(column)).asString()));

    // Balances: opening + own rows + what the member received as referrer.
    std::vector<double> own(members_.size()), referred(members_.size());
    for (const auto &[serial, row] : rows_) {
        own[row.member] += row.points;
        if (row.referrer >= 0)
            referred[row.referrer] += row.points;
    }
    const int memberCount = int(testValue(c, "select count(*) from 会员卡信息").asFloat());
    if (memberCount != int(holder_.size()))
        return fail(QStringLiteral("会员卡信息 holds %1 members, the model %2").arg(memberCount).arg(holder_.size()));
    Statement balances(c, "select 会员卡号, 积分, 口头挂失标志, 引荐人卡号 from 会员卡信息");
    while (balances.step()) {
        const QString card = balances.column("会员卡号").asString();
        const int id = holderOf(card);
        if (id < 0)
            return fail(QStringLiteral("会员卡信息 holds card %1, which the model does not").arg(card));
        const Member &m = members_[id];
        const double balance = balances.column("积分").asFloat();
        const double expected = m.opening + own[id] + referred[id];
        if (std::fabs(balance - expected) > kTolerance)
            return fail(QStringLiteral("card %1 (member #%2) holds %3 points, but opening %4 + own rows %5 + as referrer %6 = %7")
                            .arg(card)
                            .arg(id)
                            .arg(balance, 0, 'g', 15)
                            .arg(m.opening, 0, 'g', 15)
                            .arg(own[id], 0, 'g', 15)
                            .arg(referred[id], 0, 'g', 15)
                            .arg(expected, 0, 'g', 15));
        if (balances.column("口头挂失标志").asBoolean() != m.lost)
            return fail(QStringLiteral("card %1: verbal-loss flag %2, expected %3").arg(card).arg(!m.lost).arg(m.lost));
        if (balances.column("引荐人卡号").asString() != m.referrer)
            return fail(QStringLiteral("card %1: referrer \"%2\", expected \"%3\"")
                            .arg(card, balances.column("引荐人卡号").asString(), m.referrer));
    }

    // Each ledger row is the one the model wrote, under the cards it expects.
    for (const auto &[serial, row] : rows_) {
        const auto s = stored.find(serial);
        if (s == stored.end())
            return fail(QStringLiteral("ledger row %1 (%2, %3 points) is missing").arg(serial, row.card).arg(row.points));
        if (s->second.card != row.card || s->second.refCard != row.refCard || std::fabs(s->second.points - row.points) > 1e-9
            || s->second.day != row.day)
            return fail(QStringLiteral("ledger row %1 is (%2, referrer \"%3\", %4 points), expected (%5, referrer \"%6\", %7 points)")
                            .arg(serial, s->second.card, s->second.refCard)
                            .arg(s->second.points, 0, 'g', 15)
                            .arg(row.card, row.refCard)
                            .arg(row.points, 0, 'g', 15));
        if (items.value(serial) != row.items)
            return fail(QStringLiteral("ledger row %1 has %2 item rows, expected %3").arg(serial).arg(items.value(serial)).arg(row.items));
    }
    if (stored.size() != rows_.size())
        for (const auto &[serial, s] : stored)
            if (!rows_.count(serial))
                return fail(QStringLiteral("ledger row %1 (%2, %3 points) should not be there").arg(serial, s.card).arg(s.points));
}

// ---- windows ----

ConsumptionWindow *TestLedgerModel::consumption()
{
    if (!consumption_)
        consumption_ = openChild<ConsumptionWindow>(main_->ui->openConsumptionAction);
    return consumption_;
}

RedemptionWindow *TestLedgerModel::redemption()
{
    if (!redemption_)
        redemption_ = openChild<RedemptionWindow>(main_->ui->openRedemptionAction);
    return redemption_;
}

VerbalLossWindow *TestLedgerModel::verbal()
{
    if (!verbal_)
        verbal_ = openChild<VerbalLossWindow>(main_->ui->openVerbalLossAction);
    return verbal_;
}

FormalLossWindow *TestLedgerModel::formal()
{
    if (!formal_)
        formal_ = openChild<FormalLossWindow>(main_->ui->openFormalLossAction);
    return formal_;
}

PointsHistoryWindow *TestLedgerModel::ledgerLog()
{
    if (!log_) {
        log_ = openChild<PointsHistoryWindow>(main_->ui->openPointsHistoryAction);
        listedAt_ = step_;
    }
    return log_;
}

MaintenanceWindow *TestLedgerModel::maintenance()
{
    if (!maintenance_)
        maintenance_ = openChild<MaintenanceWindow>(main_->ui->openMaintenanceAction);
    return maintenance_;
}

NewMemberWindow *TestLedgerModel::newMemberWindow()
{
    if (!newMember_)
        newMember_ = openChild<NewMemberWindow>(main_->ui->openNewMemberAction);
    return newMember_;
}

// ---- steps ----

void TestLedgerModel::step()
{
    asked_.clear();
    // A few seconds pass between steps, as at a desk, and now and then a day.
    if (chance(0.01))
        ++day_;
    appclock::setNowForTests(kStart.addDays(day_).addSecs(step_ * 7));
    const int live = int(holder_.size());
    struct Choice {
        double weight;
        void (TestLedgerModel::*run)();
    };
    const Choice choices[] = {
        {consumed_.isLoaded() ? 14.0 : 3.0, &TestLedgerModel::consumeSave},
        {6, &TestLedgerModel::consumeLookup},
        {redeemed_.isLoaded() ? 7.0 : 1.0, &TestLedgerModel::redeemSave},
        {4, &TestLedgerModel::redeemLookup},
        {verbalLoaded_.isLoaded() ? 3.0 : 0.5, &TestLedgerModel::verbalSave},
        {3, &TestLedgerModel::verbalLookup},
        {formalLoaded_.isLoaded() ? 2.0 : 0.5, &TestLedgerModel::formalSave},
        {2.5, &TestLedgerModel::formalLookup},
        {3, &TestLedgerModel::modifyLookup},
        {modified_.isLoaded() ? 2.0 : 0.3, &TestLedgerModel::modifySave},
        {modified_.isLoaded() ? (live > 30 ? 4.0 : 1.0) : 0.2, &TestLedgerModel::deleteMember},
        {live < 8 ? 6.0 : 1.5, &TestLedgerModel::newMember},
        {newMemberFilled_ ? 1.5 : 0.0, &TestLedgerModel::newMemberSave},
        {0.6, &TestLedgerModel::purge},
        {heldReferrers().isEmpty() ? 0.0 : 4.0, &TestLedgerModel::replaceHeldReferrer},
        {live < 8 ? 2.0 : 0.4, &TestLedgerModel::importMembers},
        {2, &TestLedgerModel::listLedger},
        {9, &TestLedgerModel::reverseRow},
    };
    double total = 0;
    for (const Choice &c : choices)
        total += c.weight;
    double r = std::uniform_real_distribution<double>(0, total)(rng_);
    const Choice *chosen = &choices[0];
    for (const Choice &c : choices) {
        chosen = &c;
        if ((r -= c.weight) < 0)
            break;
    }
    desc_.clear();
    (this->*chosen->run)();
    trace_ << QStringLiteral("%1: %2").arg(step_).arg(desc_);
    if (trace_.size() > 25)
        trace_.removeFirst();
    checkDatabase();
}

void TestLedgerModel::consumeLookup()
{
    ConsumptionWindow *w = consumption();
    const QString card = lookupCard();
    desc_ = QStringLiteral("consumption: look up %1").arg(card);
    lookUp(w, card);
    const int id = holderOf(card);
    if (!retired_.count(card) && id >= 0 && !members_[id].lost)
        consumed_ = {id, card, step_};
    // A refused card keeps the member loaded before.
    if (w->memberLoaded() != consumed_.isLoaded() || (consumed_.isLoaded() && w->cardNo != consumed_.card))
        fail(QStringLiteral("the window holds \"%1\" (loaded %2), expected \"%3\"")
                 .arg(w->cardNo)
                 .arg(w->memberLoaded())
                 .arg(consumed_.card));
}

void TestLedgerModel::consumeSave()
{
    if (!consumed_.isLoaded())
        return consumeLookup();
    ConsumptionWindow *w = consumption();
    w->ui->categoryCombo->setCurrentIndex(pick(w->ui->categoryCombo->count()));
    w->ui->reasonCombo->setEditText(QStringLiteral("消费"));
    const bool byItems = chance(0.4);
    if (byItems) {
        static const char *const names[] = {"啤酒", "米饭", "客房", "茶水"};
        for (int n = 1 + pick(3); n > 0; --n) {
            const int row = 1 + pick(ConsumptionWindow::kItemRows);
            w->setCell(row, 1, QString::fromUtf8(names[pick(4)]));
            w->setCell(row, 2, cents(100 + pick(20000)));
        }
        w->sumItems();
    } else {
        w->ui->amountEdit->setText(cents(pick(30000)));
    }
    int items = 0;
    for (int row = 1; row <= ConsumptionWindow::kItemRows; ++row)
        items += w->cell(row, 1).isEmpty() ? 0 : 1;
    const double points = readNumber(w->ui->earnedPointsEdit->text());
    const Loaded l = consumed_;
    desc_ = QStringLiteral("consumption: save %1 points for %2 (%3%4)")
                .arg(w->ui->earnedPointsEdit->text(), l.card, byItems ? QStringLiteral("by items, ") : QString(), staleness(l));

    const bool ok = stillLoaded(l, true);
    Row row;
    QString serial;
    if (ok) {
        const Member &m = members_[l.member];
        // The referrer is the one the member's row names at the save, credited when it is a member.
        const int referrer = m.referrer.isEmpty() ? -1 : holderOf(m.referrer);
        row = {m.card, referrer >= 0 ? m.referrer : QString(), l.member, referrer, points, items, false, today(),
               appclock::currentTime()};
        serial = nextSerial();
    }
    w->ui->saveButton->click();
    expectOutcome(QStringLiteral("增加积分成功！"), ok, ok ? QString() : staleness(l));
    count(QStringLiteral("consumption"), ok, &l);
    if (ok)
        rows_[serial] = row;
    consumed_ = w->memberLoaded() ? l : Loaded{};
    if (ok && consumed_.isLoaded())
        fail(QStringLiteral("the window still holds a member after a save"));
}

void TestLedgerModel::redeemLookup()
{
    RedemptionWindow *w = redemption();
    const bool cash = chance(0.5);
    (cash ? w->ui->cashRadio : w->ui->giftRadio)->setChecked(true);
    const QString card = lookupCard();
    desc_ = QStringLiteral("redemption: look up %1 for %2").arg(card, cash ? QStringLiteral("cash") : QStringLiteral("a gift"));
    lookUp(w, card);
    const int id = holderOf(card);
    if (!retired_.count(card) && id >= 0 && !members_[id].lost)
        redeemed_ = {id, card, step_};
    if (w->ui->saveButton->isEnabled() != redeemed_.isLoaded() || (redeemed_.isLoaded() && w->cardNo != redeemed_.card))
        fail(QStringLiteral("the window holds \"%1\", expected \"%2\"").arg(w->cardNo, redeemed_.card));
}

void TestLedgerModel::redeemSave()
{
    if (!redeemed_.isLoaded())
        return redeemLookup();
    RedemptionWindow *w = redemption();
    const double shown = readNumber(w->ui->pointsEdit->text());
    const qint64 shownCents = qint64(std::floor(shown * 100 + 0.5));
    QString typed;
    const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (r < 0.65 && shownCents > 0)
        typed = cents(1 + qint64(rng_() % quint64(shownCents)));
    else if (r < 0.8)
        // Three decimals, rounded where they enter; some round to the cent shown.
        typed = QString::number(pick(30000) / 1000.0, 'f', 3);
    else if (r < 0.9)
        typed = cents(qMax<qint64>(shownCents, 0) + 1 + pick(5000));
    else
        typed = QStringList{"0", "0.004", "", "0.005"}.at(pick(4));
    w->ui->redeemedPointsEdit->setText(typed);
    w->ui->reasonCombo->setEditText(QStringLiteral("兑换"));
    if (w->ui->giftCombo->isEnabled())
        w->ui->giftCombo->setEditText(QStringLiteral("茶杯"));
    else
        w->ui->cashEdit->setText(QString::number(pick(50)));
    const Loaded l = redeemed_;
    desc_ = QStringLiteral("redemption: take \"%1\" of %2 shown from %3 (%4)").arg(typed, w->ui->pointsEdit->text(), l.card, staleness(l));

    // Points are rounded where they enter: the check, the row and the balance use that one value.
    const double points = typed.isEmpty() ? 0.0 : roundTwoDecimals(typed.toDouble());
    const bool valid = points > 0 && points <= shown + 1e-9;
    // Nor more than the member holds now, whatever the window showed.
    const bool held = points <= balanceOf(l.member) + 1e-9;
    const bool ok = valid && stillLoaded(l, true) && held;
    const QString serial = nextSerial();
    w->ui->saveButton->click();
    expectOutcome(QStringLiteral("兑换积分成功！"), ok,
                  !valid  ? QStringLiteral("points refused")
                  : held ? staleness(l)
                         : QStringLiteral("the member holds %1 now").arg(balanceOf(l.member), 0, 'g', 15));
    count(QStringLiteral("redemption"), ok, valid ? &l : nullptr);
    if (ok)
        rows_[serial] = {l.card, QString(), l.member, -1, -points, 0, false, today(), appclock::currentTime()};
    redeemed_ = w->ui->saveButton->isEnabled() ? l : Loaded{};
}

void TestLedgerModel::verbalLookup()
{
    VerbalLossWindow *w = verbal();
    const QString card = lookupCard();
    desc_ = QStringLiteral("verbal loss: look up %1").arg(card);
    lookUp(w, card);
    const int id = holderOf(card);
    verbalLoaded_ = !retired_.count(card) && id >= 0 ? Loaded{id, card, step_} : Loaded{};
    verbalShownLost_ = verbalLoaded_.isLoaded() && members_[id].lost;
    if (w->ui->saveButton->isEnabled() != verbalLoaded_.isLoaded()
        || (verbalLoaded_.isLoaded() && w->ui->verbalLossCheckBox->isChecked() != verbalShownLost_))
        fail(QStringLiteral("the window does not show the member as expected"));
}

void TestLedgerModel::verbalSave()
{
    if (!verbalLoaded_.isLoaded())
        return verbalLookup();
    VerbalLossWindow *w = verbal();
    // Mostly what the flag shown calls for; sometimes the other, which is refused.
    const bool report = chance(0.9) ? !verbalShownLost_ : verbalShownLost_;
    (report ? w->ui->reportRadio : w->ui->cancelRadio)->setChecked(true);
    const Loaded l = verbalLoaded_;
    desc_ = QStringLiteral("verbal loss: %1 %2 (%3)").arg(report ? QStringLiteral("report") : QStringLiteral("cancel"), l.card, staleness(l));
    const bool ok = report != verbalShownLost_ && stillLoaded(l, false);
    w->ui->saveButton->click();
    expectOutcome(report ? QStringLiteral("口头挂失成功！") : QStringLiteral("取消口头挂失成功！"), ok,
                  report == verbalShownLost_ ? QStringLiteral("the flag shown refuses it") : staleness(l));
    count(QStringLiteral("verbal loss"), ok, report != verbalShownLost_ ? &l : nullptr);
    if (ok)
        members_[l.member].lost = report;
    verbalLoaded_ = w->ui->saveButton->isEnabled() ? l : Loaded{};
}

void TestLedgerModel::formalLookup()
{
    FormalLossWindow *w = formal();
    const QString card = formalCard_.isEmpty() ? lookupCard() : formalCard_;
    formalCard_.clear();
    desc_ = QStringLiteral("formal loss: look up %1").arg(card);
    lookUp(w, card);
    const int id = holderOf(card);
    formalLoaded_ = !retired_.count(card) && id >= 0 ? Loaded{id, card, step_} : Loaded{};
    if (w->ui->saveButton->isEnabled() != formalLoaded_.isLoaded())
        fail(QStringLiteral("the window does not show the member as expected"));
}

void TestLedgerModel::formalSave()
{
    if (!formalLoaded_.isLoaded())
        return formalLookup();
    FormalLossWindow *w = formal();
    const QString card = chance(0.04) ? QString() : newCard(true);
    w->ui->newCardEdit->setText(card);
    const Loaded l = formalLoaded_;
    desc_ = QStringLiteral("formal loss: replace %1 by \"%2\" (%3)").arg(l.card, card, staleness(l));
    const bool accepted = !card.isEmpty() && !retired_.count(card) && holderOf(card) < 0;
    const bool ok = accepted && stillLoaded(l, false);
    w->ui->saveButton->click();
    expectOutcome(QStringLiteral("会员卡挂失、补发新卡成功!"), ok, accepted ? staleness(l) : QStringLiteral("new card refused"));
    count(QStringLiteral("replacement"), ok, accepted ? &l : nullptr);
    if (ok)
        replaceCard(l.member, card);
    formalLoaded_ = w->ui->saveButton->isEnabled() ? l : Loaded{};
}

QStringList TestLedgerModel::heldReferrers() const
{
    QStringList referrers;
    if (newMemberFilled_ && newMember_)
        referrers << newMember_->ui->referrerCardEdit->text();
    if (modified_.isLoaded())
        referrers << modify_->ui->referrerCardEdit->text();
    // Those a member holds now, which a replacement can retire.
    referrers.removeIf([this](const QString &card) { return holderOf(card) < 0; });
    return referrers;
}

void TestLedgerModel::replaceHeldReferrer()
{
    const QStringList referrers = heldReferrers();
    if (referrers.isEmpty())
        return formalLookup();
    formalCard_ = referrers.at(pick(int(referrers.size())));
    formalLookup();
    if (!formalLoaded_.isLoaded())
        return;
    const QString lookedUp = desc_;
    desc_.clear();
    formalSave();
    desc_ = lookedUp + QStringLiteral("; ") + desc_;
}

void TestLedgerModel::modifyLookup()
{
    // A loaded dialog's card box is read-only: Enter there loads the stored row
    // again. Otherwise the dialog is closed and opened anew for another card.
    const bool reload = modified_.isLoaded() && chance(0.5);
    if (modified_.isLoaded() && !reload) {
        modify_ = std::make_unique<EditMemberDialog>();
        modify_->prepare();
        modified_ = {};
    }
    EditMemberDialog *w = modify_.get();
    const QString card = reload ? w->ui->cardEdit->text() : lookupCard();
    desc_ = QStringLiteral("modify: %1 %2").arg(reload ? QStringLiteral("load again") : QStringLiteral("look up"), card);
    w->ui->cardEdit->setText(card);
    QTest::keyClick(w->ui->cardEdit, Qt::Key_Return);
    const int id = holderOf(card);
    if (!retired_.count(card) && id >= 0 && !members_[id].lost)
        modified_ = {id, card, step_};
    if (w->ui->saveButton->isEnabled() != modified_.isLoaded())
        fail(QStringLiteral("the dialog does not show the member as expected"));
}

void TestLedgerModel::modifySave()
{
    if (!modified_.isLoaded())
        return modifyLookup();
    EditMemberDialog *w = modify_.get();
    w->ui->nameEdit->setText(QStringLiteral("改名") + QString::number(step_));
    if (chance(0.5)) {
        const QString referrer = referrerText();
        w->ui->referrerCardEdit->setText(referrer);
        w->ui->referrerNameEdit->setText(referrer.isEmpty() ? QString() : QStringLiteral("引荐人"));
    }
    const QString referrer = w->ui->referrerCardEdit->text();
    const Loaded l = modified_;
    desc_ = QStringLiteral("modify: save %1 with referrer \"%2\" (%3)").arg(l.card, referrer, staleness(l));
    const bool ok = stillLoaded(l, true);
    w->ui->saveButton->click();
    expectOutcome(QStringLiteral("修改成功！"), ok, staleness(l));
    count(QStringLiteral("modify"), ok, &l);
    // A referrer replaced since it was typed or loaded is stored by its card of now.
    if (ok) {
        members_[l.member].referrer = currentCard(referrer);
        tally_[QStringLiteral("modify")].followed += members_[l.member].referrer != referrer ? 1 : 0;
    }
    modified_ = w->ui->saveButton->isEnabled() ? l : Loaded{};
}

void TestLedgerModel::deleteMember()
{
    if (!modified_.isLoaded())
        return modifyLookup();
    EditMemberDialog *w = modify_.get();
    const Loaded l = modified_;
    desc_ = QStringLiteral("modify: delete %1 (%2)").arg(l.card, staleness(l));
    const bool ok = stillLoaded(l, true);
    w->ui->deleteButton->click();
    expectOutcome(QStringLiteral("删除成功！"), ok, staleness(l));
    count(QStringLiteral("delete"), ok, &l);
    if (ok)
        deleteModelMember(l.member);
    modified_ = w->ui->saveButton->isEnabled() ? l : Loaded{};
}

void TestLedgerModel::newMember()
{
    NewMemberWindow *w = newMemberWindow();
    const QString card = newCard(chance(0.3));
    const QString referrer = referrerText();
    w->ui->cardEdit->setText(card);
    w->ui->nameEdit->setText(QStringLiteral("会员") + card);
    w->ui->referrerCardEdit->setText(referrer);
    w->ui->referrerNameEdit->setText(referrer.isEmpty() ? QString() : QStringLiteral("引荐人"));
    // Enter in the referrer box looks the referrer up and fills its name.
    const bool enter = !referrer.isEmpty() && chance(0.5);
    if (enter)
        QTest::keyClick(w->ui->referrerCardEdit, Qt::Key_Return);
    // Often the boxes wait for a later step, and other windows act meanwhile.
    newMemberFilled_ = true;
    if (chance(0.5)) {
        desc_ = QStringLiteral("new member: type %1, referrer \"%2\"%3 and wait")
                    .arg(card, referrer, enter ? QStringLiteral(" with Enter") : QString());
        return;
    }
    newMemberSave();
}

void TestLedgerModel::newMemberSave()
{
    NewMemberWindow *w = newMemberWindow();
    // What the window holds: the card box may have been refused and emptied meanwhile.
    const QString card = w->ui->cardEdit->text();
    const QString referrer = w->ui->referrerCardEdit->text();
    desc_ += QStringLiteral("%1new member: save %2, referrer \"%3\"")
                 .arg(desc_.isEmpty() ? QString() : QStringLiteral("; "), card, referrer);
    const bool ok = !card.isEmpty() && !retired_.count(card) && holderOf(card) < 0;
    w->ui->saveButton->click();
    expectOutcome(QStringLiteral("新增会员成功！"), ok, QStringLiteral("card refused"));
    count(QStringLiteral("new member"), ok);
    newMemberFilled_ = false;
    // A referrer replaced since it was typed is stored by its card of now.
    if (ok) {
        addMember(card, currentCard(referrer), 0);
        tally_[QStringLiteral("new member")].followed += currentCard(referrer) != referrer ? 1 : 0;
    }
}

void TestLedgerModel::purge()
{
    MaintenanceWindow *w = maintenance();
    // From the day before the first to the day after today.
    const QDate day = kStart.date().addDays(pick(day_ + 3) - 1);
    desc_ = QStringLiteral("purge before %1 (today %2)").arg(day.toString(Qt::ISODate), today().toString(Qt::ISODate));
    w->ui->dayDateEdit->setDate(day);
    w->ui->purgeButton->click();
    expectOutcome(QStringLiteral("删除成功！"), true);
    count(QStringLiteral("purge"), true);
    // The loss reports before the day go, and with them the retirement of their old cards.
    for (auto r = replacedBy_.begin(); r != replacedBy_.end();) {
        if (r->second.second < day) {
            retired_.erase(r->first);
            freed_.insert(r->first);
            r = replacedBy_.erase(r);
        } else {
            ++r;
        }
    }
    // Ledger rows before the day go; their points stay in the balances and their item rows stay.
    for (auto r = rows_.begin(); r != rows_.end();) {
        const Row &row = r->second;
        if (row.day < day) {
            members_[row.member].opening += row.points;
            if (row.referrer >= 0)
                members_[row.referrer].opening += row.points;
            if (row.items > 0)
                orphans_[r->first] = {row.card, row.refCard, row.items, row.day};
            purged_.insert(r->first);
            r = rows_.erase(r);
        } else {
            ++r;
        }
    }
}

void TestLedgerModel::importMembers()
{
    Biff8Writer book(QStringLiteral("sheet1"));
    const QStringList &columns = ImportMembersDialog::columns();
    for (int c = 0; c < columns.size(); ++c)
        book.setCell(0, c, columns.at(c));
    const int cardColumn = int(columns.indexOf(QStringLiteral("会员卡号")));
    const int nameColumn = int(columns.indexOf(QStringLiteral("会员姓名")));
    const int pointsColumn = int(columns.indexOf(QStringLiteral("积分")));

    struct Imported {
        QString card;
        double points;
    };
    QList<Imported> imported;
    bool ok = true;
    std::set<QString> inSheet;
    for (int n = 1 + pick(3), r = 1; r <= n; ++r) {
        QString card = chance(0.1) && !inSheet.empty() ? pickOf(inSheet) : newCard(chance(0.15));
        // Three decimals now and then: the import rounds them to the cent.
        const double points = chance(0.3) ? (pick(100000) * 10 + 5) / 1000.0 : pick(100000) / 100.0;
        ok = ok && !retired_.count(card) && holderOf(card) < 0 && !inSheet.count(card);
        inSheet.insert(card);
        imported.append({card, points});
        book.setCell(r, cardColumn, card);
        book.setCell(r, nameColumn, QStringLiteral("导入") + card);
        book.setCell(r, pointsColumn, points);
    }
    QStringList listed;
    for (const Imported &i : imported)
        listed << QStringLiteral("%1 with %2").arg(i.card).arg(i.points, 0, 'g', 15);
    desc_ = QStringLiteral("import %1").arg(listed.join(", "));
    const QString path = folder_->file(QStringLiteral("import.xls"));
    book.save(path);
    import_->ui->pathEdit->setText(path);
    import_->ui->sheetEdit->setText(QStringLiteral("sheet1"));
    import_->ui->importButton->click();
    expectOutcome(QStringLiteral("从EXCEL批量导入会员档案成功!"), ok, QStringLiteral("a card refused"));
    count(QStringLiteral("import"), ok);
    if (ok)
        for (const Imported &i : imported)
            addMember(i.card, QString(), roundTwoDecimals(i.points));
}

void TestLedgerModel::listLedger()
{
    PointsHistoryWindow *w = ledgerLog();
    const bool all = chance(0.5);
    const QString card = all ? QString() : lookupCard();
    desc_ = all ? QStringLiteral("points log: list all") : QStringLiteral("points log: list %1").arg(card);
    w->ui->allDatesCheckBox->setChecked(true);
    w->ui->allOtherCheckBox->setChecked(all);
    w->ui->fieldCombo->setCurrentIndex(w->ui->fieldCombo->findText(QStringLiteral("会员卡号")));
    w->ui->valueEdit->setText(card);
    w->ui->queryButton->click();
    listedAt_ = step_;
    QStringList expected, listed;
    for (const auto &[serial, row] : rows_)
        if (all || row.card == card)
            expected << serial;
    const ListModel &list = dm_->ledgerList;
    for (int r = 0; r < list.rowCount(); ++r)
        listed << list.text(r, list.columnIndex(QStringLiteral("编号")));
    listed.sort();
    if (listed != expected)
        fail(QStringLiteral("the log lists %1 rows, expected %2").arg(listed.size()).arg(expected.size()));
}

void TestLedgerModel::reverseRow()
{
    PointsHistoryWindow *w = ledgerLog();
    ListModel &list = dm_->ledgerList;
    if (!list.isActive() || list.rowCount() == 0)
        return listLedger();
    const int r = pick(list.rowCount());
    const QString serial = list.text(r, list.columnIndex(QStringLiteral("编号")));
    const QString listedCard = list.text(r, list.columnIndex(QStringLiteral("会员卡号")));
    DataGrid *grid = w->ui->ledgerGrid;
    grid->setCurrentIndex(grid->model()->index(grid->tableModel()->gridRow(r), 0));
    auto row = rows_.find(serial);
    // A purged serial without item rows may be given again: the row listed is
    // then the purged one, told apart by its day, time and points.
    if (row != rows_.end() && purged_.count(serial)
        && (list.date(r, list.columnIndex(QStringLiteral("日期"))) != row->second.day
            || list.time(r, list.columnIndex(QStringLiteral("时间"))) != row->second.time
            || std::fabs(list.number(r, list.columnIndex(QStringLiteral("增减积分"))) - row->second.points) > 1e-9))
        row = rows_.end();
    if (row == rows_.end() && purged_.count(serial)) {
        // Listed before a purge took it: refused, and nothing changes.
        desc_ = QStringLiteral("points log: reverse %1, purged since it was listed").arg(serial);
        w->ui->deleteButton->click();
        expectOutcome(QStringLiteral("删除成功！如果是错误录入，请重新录入！"), false, QStringLiteral("purged"));
        count(QStringLiteral("reversal"), false);
        return;
    }
    if (row == rows_.end())
        return fail(QStringLiteral("the log lists row %1, which the model does not hold").arg(serial));
    const Row &e = row->second;
    // A row listed before its card was replaced is found along the stored
    // replacements; once a purge took the loss report between, it is not.
    QString reached = listedCard;
    for (int n = 0; n < 100 && reached != e.card && replacedBy_.count(reached); ++n)
        reached = replacedBy_.at(reached).first;
    if (reached != e.card) {
        desc_ = QStringLiteral("points log: reverse %1 listed as %2, now under %3 with the loss report between purged")
                    .arg(serial, listedCard, e.card);
        w->ui->deleteButton->click();
        expectOutcome(QStringLiteral("删除成功！如果是错误录入，请重新录入！"), false, QStringLiteral("not found"));
        count(QStringLiteral("reversal"), false);
        return;
    }
    desc_ = QStringLiteral("points log: reverse %1 (%2 points of %3, listed as %4%5)")
                .arg(serial)
                .arg(e.points)
                .arg(e.card, listedCard, e.refCard.isEmpty() ? QString() : ", referrer " + e.refCard);
    w->ui->deleteButton->click();
    expectOutcome(QStringLiteral("删除成功！如果是错误录入，请重新录入！"), true);
    const Loaded listed{0, QString(), listedAt_};
    count(QStringLiteral("reversal"), true, &listed, e.inherited);
    rows_.erase(row);
}

HOTEL_TEST_MAIN(TestLedgerModel)
#include "tst_ledgermodel.moc"
