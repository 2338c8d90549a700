/*
 * Holds the connection ADOConnection1 and the named queries that windows share. It opens the
 * member database and runs saves inside one transaction. It also keeps a number per card:
 * cardHolder reads it, and endCardHolder marks a card to get a new number only once the running
 * save commits. endAllCardHolders gives every card a fresh shared number at once. The first
 * instance constructed becomes the global DM1.
 */
#include "dm1frm.h"

#include "core/Error.h"
#include "data/DatabaseFile.h"
#include "core/ProgramFolder.h"
#include "ui/MessageBox.h"

TDM1 *DM1 = nullptr;

// Every query is given the address of ADOConnection1, which is constructed before them.
TDM1::TDM1(QObject *parent)
    : QObject(parent),
      ADOall(&ADOConnection1, QStringLiteral("ADOall"), this),
      ADO123(&ADOConnection1, QStringLiteral("ADO123"), this),
      ADOQuery3(&ADOConnection1, QStringLiteral("ADOQuery3"), this),
      ADOQuery4(&ADOConnection1, QStringLiteral("ADOQuery4"), this),
      ADOQuery5(&ADOConnection1, QStringLiteral("ADOQuery5"), this),
      ADOQuery7(&ADOConnection1, QStringLiteral("ADOQuery7"), this),
      ADOQuery8(&ADOConnection1, QStringLiteral("ADOQuery8"), this),
      ADOQuery9(&ADOConnection1, QStringLiteral("ADOQuery9"), this),
      ADOQuery10(&ADOConnection1, QStringLiteral("ADOQuery10"), this),
      ADOQuery12(&ADOConnection1, QStringLiteral("ADOQuery12"), this),
      ADOQuery13(&ADOConnection1, QStringLiteral("ADOQuery13"), this)
{
    setObjectName(QStringLiteral("DM1"));
    ADOQuery3.setSql(QStringLiteral("select * from 会员卡信息"));
    ADOQuery4.setSql(QStringLiteral("select * from 消费类别"));
    ADOQuery5.setSql(QStringLiteral("select * from 会员卡信息"));
    ADOQuery8.setSql(QStringLiteral("select * from 流水记录"));
    ADOQuery10.setSql(QStringLiteral("select * from 口头挂失记录"));
    // The list windows show their first rows at once.
    for (Query *list : {&ADOQuery5, &ADOQuery8, &ADOQuery12})
        list->setStreamed(true);
    // A later instance leaves DM1 pointing at the first one.
    if (!DM1)
        DM1 = this;
}

TDM1::~TDM1()
{
    ADOConnection1.close();
    if (DM1 == this)
        DM1 = nullptr;
}

void TDM1::connectDatabase(const QString &password)
{
    ADOConnection1.close();
    ADOConnection1.setConnectionString(Connection::makeConnectionString(databasePath(), password));
    // An empty or foreign file opens as a database too; without the member
    // tables it is not ours, and it is left as it is.
    ConnectionSettings settings = Connection::parseConnectionString(ADOConnection1.connectionString());
    for (const char *table : {"会员卡信息", "操作员", "消费类别", "流水记录", "消费记录", "挂失记录", "口头挂失记录", "团队"})
        settings.requiredTables.push_back(QString::fromUtf8(table));
    ADOConnection1.setEnsuredIndexes(addedIndexes());
    ADOConnection1.open(settings);
    // Every open gives all cards one new shared number, so no number handed out before the reopen
    // matches a card afterwards.
    endAllCardHolders();
}

bool TDM1::runSave(const std::function<void()> &statements, const std::function<void()> &success)
{
    // Marks left over from an earlier save are dropped, so only this save's endCardHolder calls
    // count.
    endingHolders_.clear();
    try {
        ADOConnection1.beginTrans();
        statements();
        ADOConnection1.commitTrans();
    } catch (const std::exception &e) {
        // A failed save ends no holder.
        endingHolders_.clear();
        try {
            ADOConnection1.rollbackTrans();
        } catch (const std::exception &) {
            // The statement's own error is the one to report.
        }
        // The error is logged and shown as plain text. Returning false tells the caller that
        // nothing was stored.
        logError(e);
        ui::plainMessage(errorText(e));
        return false;
    }
    // Each marked card gets a new number above every earlier one. With lastHolder_ at 5 and cards
    // A then B marked, A gets 6 and B gets 7. A card listed twice keeps the last number it was
    // given.
    for (const QString &card : std::as_const(endingHolders_))
        holders_.insert(card, ++lastHolder_);
    endingHolders_.clear();
    // Only a stored save is reported as done.
    if (success)
        success();
    return true;
}

quint64 TDM1::cardHolder(const QString &card) const
{
    // A card without its own entry shares everyHolder_, the number set by the last
    // endAllCardHolders.
    return holders_.value(card, everyHolder_);
}

void TDM1::endCardHolder(const QString &card)
{
    // The card is only recorded here; its number changes in runSave after the commit.
    endingHolders_ << card;
}

void TDM1::endAllCardHolders()
{
    holders_.clear();
    // Taking ++lastHolder_ keeps the shared number apart from every number given before.
    everyHolder_ = ++lastHolder_;
}

QString databasePath()
{
    return programfolder::file(QStringLiteral("database/database.mdb"));
}

QString errorText(const std::exception &e)
{
    return operatorText(e);
}

QStringList distinctValues(Query &q, const QString &table, const QString &column)
{
    QStringList values;
    // q is reused for every step, so whatever it held before is replaced. It is closed at the end.
    q.prepareStatement(QStringLiteral("select 1 as x from %1 where %2 is null limit 1").arg(table, column)).open();
    if (!q.eof())
        values << QString();
    q.prepareStatement(QStringLiteral("select min(%2) as v from %1").arg(table, column)).open();
    const QString next = QStringLiteral("select min(%2) as v from %1 where %2 > :v").arg(table, column);
    // The loop stops at the end of the rows or at a null min. For values b, a, c it reads a, b, c,
    // and the query for values above c then returns a null min.
    while (!q.eof() && !q.field(QStringLiteral("v")).isNull()) {
        const QString value = q.field(QStringLiteral("v")).asString();
        values << value;
        // The last value is bound as a parameter; only the table and column names are spliced into
        // the text.
        q.prepareStatement(next, {{QStringLiteral("v"), value}}).open();
    }
    q.close();
    return values;
}
