#pragma once

#include "db/Connection.h"
#include "db/ListModel.h"

#include <QObject>
#include <QStringList>
#include <functional>

// The data module: the one connection of the run and the named queries that
// every window shares. Grids bind to the named queries, so their rows belong
// here and outlive the windows that show them.
class DataModule : public QObject {
    Q_OBJECT
public:
    explicit DataModule(QObject *parent = nullptr);
    ~DataModule() override;

    // Opens connection on the program's database with the password given;
    // a file without the member tables fails like a wrong password. Throws DbError.
    void connectDatabase(const QString &password);

    // How a failed save shows an error other than a refusal: its text in a
    // plain box, or in the error box of ui::reportError.
    enum class FailureBox { Plain, ErrorReport };

    // A save's outcome as the operator reads it: `work` (a domain save, which
    // commits its own transaction), then the success step. On any error the
    // error is shown in the failure box and the success step is not run;
    // for a ui::Refusal `refused` runs, then the refusal's own box shows.
    // Returns whether the save was committed.
    bool save(const std::function<void()> &work, const std::function<void()> &success,
              const std::function<void()> &refused = {}, FailureBox failure = FailureBox::Plain);

    Connection connection;
    // The rows the windows show; every grid bound to one of them shows the same rows.
    ListModel birthdaysList;   // the birthday reminder
    ListModel categoriesList;  // 消费类别
    ListModel membersList;     // the all-members list
    ListModel searchHitsList;  // the search hits of the five lookup windows
    ListModel ledgerList;      // the points history (流水记录)
    ListModel lossReportsList; // formal loss reports (挂失记录)
    ListModel verbalLossList;  // verbal loss reports (口头挂失记录)
    ListModel recordsList;     // consumption records (消费记录)
    ListModel referredList;    // the members a member referred (the team)

};

// A global: the program has one database connection, shared by every window and rule.
extern DataModule *dataModule;

// The distinct values of an indexed text column in index order, as
// "select distinct" gives them (a Null first, as an empty text), but read by
// stepping along the index instead of scanning every row.
QStringList distinctValues(Connection &connection, const QString &table, const QString &column);

// The path of the member database below the program's folder.
QString databasePath();
// Text of an error that reaches the operator.
QString errorText(const std::exception &e);
