/*
 * Owns the run's one Connection and the named list models bound to it. It opens the member
 * database with its required tables and schema upkeep, and it runs a save with the operator-facing
 * error handling. The first instance constructed becomes the global dataModule, and its destructor
 * clears it. distinctValues reads a column's distinct values through repeated min() lookups.
 */
#include "DataModule.h"

#include "core/Error.h"
#include "db/Statement.h"
#include "data/DatabaseFile.h"
#include "core/ProgramFolder.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

DataModule *dataModule = nullptr;

// Each list gets the address of connection, which is declared before the lists and so is
// constructed first.
DataModule::DataModule(QObject *parent)
    : QObject(parent),
      birthdaysList(&connection, QStringLiteral("birthdaysList"), this),
      categoriesList(&connection, QStringLiteral("categoriesList"), this),
      membersList(&connection, QStringLiteral("membersList"), this),
      searchHitsList(&connection, QStringLiteral("searchHitsList"), this),
      ledgerList(&connection, QStringLiteral("ledgerList"), this),
      lossReportsList(&connection, QStringLiteral("lossReportsList"), this),
      verbalLossList(&connection, QStringLiteral("verbalLossList"), this),
      recordsList(&connection, QStringLiteral("recordsList"), this),
      referredList(&connection, QStringLiteral("referredList"), this)
{
    setObjectName(QStringLiteral("dataModule"));
    // The list windows show their first rows at once.
    for (ListModel *list : {&membersList, &ledgerList, &recordsList})
        list->setStreamed(true);
    // A later instance leaves the global pointing at the first one.
    if (!dataModule)
        dataModule = this;
}

DataModule::~DataModule()
{
    connection.close();
    if (dataModule == this)
        dataModule = nullptr;
}

void DataModule::connectDatabase(const QString &password)
{
    // Closing first means a repeated call starts with no file open.
    connection.close();
    // An empty or foreign file opens as a database too; without the member
    // tables it is not ours, and it is left as it is.
    ConnectionSettings settings{databasePath(), password};
    for (const char *table : {"会员卡信息", "操作员", "消费类别", "流水记录", "消费记录", "挂失记录", "口头挂失记录", "团队"})
        settings.requiredTables.push_back(QString::fromUtf8(table));
    // The schema upkeep is set before open, because open is where the connection applies it.
    keepSchemaCurrent(connection);
    connection.open(settings);
}

bool DataModule::save(const std::function<void()> &work, const std::function<void()> &success,
                      const std::function<void()> &refused, FailureBox failure)
{
    try {
        // The Refusal handler comes before the general one, so a refusal gets its own box rather
        // than the failure box.
        work();
    } catch (const ui::Refusal &r) {
        // The window behind the box shows what the refusal found.
        if (refused)
            refused();
        r.show();
        return false;
    } catch (const std::exception &e) {
        // The ErrorReport box takes the exception as it is. The Plain path logs the error and
        // shows only its operator text.
        if (failure == FailureBox::ErrorReport) {
            ui::reportError(e);
        } else {
            logError(e);
            ui::plainMessage(errorText(e));
        }
        return false;
    }
    // Only a stored save is reported as done.
    if (success)
        success();
    return true;
}

QString databasePath()
{
    return programfolder::file(QStringLiteral("database/database.mdb"));
}

QString errorText(const std::exception &e)
{
    return operatorText(e);
}

QStringList distinctValues(Connection &connection, const QString &table, const QString &column)
{
    QStringList values;
    // A null is looked for separately because min() skips nulls. A hit puts an empty text first in
    // the list.
    if (Statement(connection, QStringLiteral("select 1 from %1 where %2 is null limit 1").arg(table, column)).step())
        values << QString();
    Statement first(connection, QStringLiteral("select min(%2) from %1").arg(table, column));
    Statement after(connection, QStringLiteral("select min(%2) from %1 where %2 > :v").arg(table, column));
    Statement *s = &first;
    // Each step asks for the smallest value above the last one read. For rows b, a, b, c it reads
    // a, then b, then c, and a null min then ends the loop.
    while (s->step() && !s->column(0).isNull()) {
        const QString value = s->column(0).asString();
        values << value;
        // after is reset before it is bound again, so the next step runs with the new value.
        after.reset();
        after.bind(QStringLiteral("v"), value);
        s = &after;
    }
    return values;
}
