#pragma once

// The connection to an encrypted database: opening with the key, transactions,
// the indexes the schema adds, export copies.

#include "ExactSum.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "QueryColumn.h"

struct sqlite3;
struct sqlite3_stmt;
class ListModel;
class Query;

// The parts of a connection string that the connection uses.
struct ConnectionSettings {
    QString dataSource;
    QString password;
    // Take the file for this connection alone: the open fails while any
    // other connection holds it.
    bool exclusive = false;
    // Tables the file must hold to be taken; checked before anything of the
    // file is changed (the old-format rewrite).
    std::vector<QString> requiredTables = {};
    // Statements that make the tables the file must hold: each table they
    // make must be there with every one of its columns. Checked like
    // requiredTables.
    QString requiredSchema = {};
};

// One open database file: SQLCipher, keyed with the database password, in
// the format of DatabaseFormat.h (a file in the old format is rewritten in
// the current one at open), in rollback-journal mode with full sync. While open it holds a shared advisory
// lock on the file, so a program that wants to replace the file (restore,
// compaction) can tell that it is in use.
// An index a file of this program must have; one missing is made at open.
struct IndexSpec {
    QString name;
    QString table;
    QStringList columns;
    QString where = {}; // a partial index's condition, as SQL
};

// A table whose row count and the sums of some of its number columns are
// kept in the table 列合计 (up to a row number, with triggers for rows
// removed or changed below it, folded forward at open), so that a footer
// over the whole table reads a few rows and those saved since the open
// instead of every row.
struct KeptTotalsSpec {
    QString table;
    QStringList columns;
};

// The kept count and sums of a table, as of the connection's current read.
struct KeptTotals {
    qint64 count = 0;
    std::vector<std::pair<QString, ExactSum>> sums; // in the order of KeptTotalsSpec::columns
};

// What a prepared statement tells, read once per statement: its parameters'
// names (without the colon) and its columns' names and declared types (-1:
// none declared).
struct StatementShape {
    bool known = false;
    std::vector<QString> parameters;
    std::vector<QString> columns;
    std::vector<int> types;
    std::vector<uint32_t> nameKeys; // for the search by name
    bool distinctNames = false; // no two column names alike without regard to case
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // "Provider=...;Data Source=<path>;Persist Security Info=False;Jet OLEDB:Database Password=<pw>"
    static QString makeConnectionString(const QString &path, const QString &password);
    static ConnectionSettings parseConnectionString(const QString &connectionString);

    void setConnectionString(const QString &connectionString) { connectionString_ = connectionString; }
    QString connectionString() const { return connectionString_; }

    // Opens with the connection string; throws DbError. Never reports the password.
    void open();
    void open(const ConnectionSettings &settings);
    // Closes every query of the connection, then the file.
    void close();
    // Indexes made at every open where the file lacks them: in one
    // transaction, without waiting for another program's lock. A file that
    // cannot be written (read-only, locked) opens without them.
    void setEnsuredIndexes(std::vector<IndexSpec> indexes) { ensuredIndexes_ = std::move(indexes); }
    // Indexes an earlier version made that are dropped at open, in the same
    // transaction.
    void setRetiredIndexes(QStringList names) { retiredIndexes_ = std::move(names); }
    // Tables whose totals are kept: at open, in the same transaction, the
    // triggers are made where they are missing or differ, and the totals of
    // such a table are counted once. A file that cannot be written opens
    // without them, and its footers are summed by the engine.
    void setKeptTotals(std::vector<KeptTotalsSpec> kept) { keptSpecs_ = std::move(kept); }
    // The kept totals of a table, when this open made or found its
    // triggers; nothing otherwise (or when a sum is no number).
    std::optional<KeptTotals> keptTotals(const QString &table);
    bool isOpen() const { return db_ != nullptr; }
    QString fileName() const { return fileName_; }

    // A write transaction: the write lock is taken at the begin, waiting a
    // few seconds for another connection's lock before failing.
    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return inTransaction_; }

    // Takes the file's lock exclusively: false while another connection or
    // program holds it (the shared lock is then kept). unlockExclusive() goes
    // back to the shared lock.
    bool lockExclusive();
    void unlockExclusive();

    // Whether the open database holds a table of this name.
    bool hasTable(const QString &name);
    // The column names of a table of the open database, in their order;
    // empty when there is no such table.
    std::vector<QString> columnsOf(const QString &table);

    // Whether the engine's integrity check finds the open database whole.
    bool passesIntegrityCheck();

    // Runs a statement without parameters or rows.
    void exec(const QString &sql);

    // Writes a copy of the open database to a new file at target, keyed with
    // the same password, in the format of the databases this program writes
    // (SQLCipher's export). The copy is flushed to disk and private (0600)
    // before this returns; an existing file at target is an error, unless it
    // is an empty private file of this user. Throws DbError.
    void exportCopy(const QString &target);

    // Whether the copy at target, keyed with this database's password and read
    // in the current format, holds the schema and every table's rows of the
    // open database.
    bool sameRowsIn(const QString &target);

    // Renames the file at from over the one at to in one step, then flushes
    // the folder's entry: at every moment the name holds the old file or the
    // new one. False when the rename failed; both files are then as they were.
    static bool replaceFile(const QString &from, const QString &to);

    sqlite3 *handle() const;

    // Prepared statements are kept for reuse: acquire one for a statement
    // text, give it back when done (it is reset and its bindings cleared).
    sqlite3_stmt *acquireStatement(const QByteArray &sql);
    void releaseStatement(const QByteArray &sql, sqlite3_stmt *stmt);
    // The same by the text as a query holds it, found again without
    // converting it; `utf8`, its UTF-8 form, is filled in when empty.
    sqlite3_stmt *acquireStatement(const QString &text, QByteArray &utf8);
    void releaseStatement(const QString &text, const QByteArray &utf8, sqlite3_stmt *stmt);
    // The shape of a statement acquired here, kept while the statement is.
    StatementShape &shapeOf(sqlite3_stmt *stmt) { return shapes_[stmt]; }

private:
    friend class Query;
    friend class ListModel;
    void attach(ListModel *list);
    void detach(ListModel *list);
    void openFile(const ConnectionSettings &settings, bool rewriteOldFormat);
    void rewriteInCurrentFormat(const ConnectionSettings &settings);
    void updateSchemaAtOpen();
    bool keptTriggersPresent(const KeptTotalsSpec &spec);
    bool makeKeptTotals(const KeptTotalsSpec &spec);
    bool foldKeptTotals(const KeptTotalsSpec &spec);
    bool writeKeptRows(const KeptTotalsSpec &spec, qint64 upTo, const std::vector<std::pair<QString, ExactSum>> &totals);
    std::optional<std::vector<std::pair<QString, ExactSum>>> rowTotals(const KeptTotalsSpec &spec, qint64 after);
    std::optional<std::pair<qint64, std::unordered_map<QString, ExactSum>>> keptRows(const KeptTotalsSpec &spec);
    void attach(Query *q);
    void detach(Query *q);
    // Steps every query's rows still to come: a write must not change or
    // abort the rows of a pending read.
    void finishFetches();

    QString connectionString_;
    QString fileName_;
    QByteArray key_;
    sqlite3 *db_ = nullptr;
    int lockFd_ = -1;
    bool inTransaction_ = false;
    std::vector<Query *> queries_;
    std::vector<ListModel *> lists_;
    std::vector<IndexSpec> ensuredIndexes_;
    QStringList retiredIndexes_;
    std::vector<KeptTotalsSpec> keptSpecs_;
    std::vector<QString> keptTables_; // the kept tables whose triggers this open made or found
    struct CachedStatement {
        QByteArray sql;
        sqlite3_stmt *stmt;
        QString text; // as a query gave it, if one did
    };
    void keep(CachedStatement statement);
    std::vector<CachedStatement> statements_; // most recently used last
    std::unordered_map<sqlite3_stmt *, StatementShape> shapes_;
    // Emptied columns of small results, for the next open of any query: a
    // query made for one lookup then allocates nothing for its rows.
    std::vector<QueryColumnPtr> spareColumns_;
    void finalize(sqlite3_stmt *stmt);
};
