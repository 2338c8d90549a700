#pragma once

// The connection to an encrypted database: opening with the key, transactions,
// the indexes the schema adds, export copies.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>


struct sqlite3;
struct sqlite3_stmt;
class ListModel;
class Progress;
struct FileLockEntry;

// What a connection opens: the file, its password, what the file must hold.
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
// the current one at open), in rollback-journal mode with full sync. While
// open it holds a shared advisory lock on the file (one for all of the
// process's connections to it), so a program that wants to replace the file
// (restore, compaction) can tell that it is in use.
// An index a file of this program must have; one missing is made at open.
struct IndexSpec {
    QString name;
    QString table;
    QStringList columns;
    QString where = {}; // a partial index's condition, as SQL
};

// A table that must have an integer key column: INTEGER PRIMARY KEY
// AUTOINCREMENT, so a row keeps its key in every copy of the file and no
// key is ever given to another row.
struct KeyColumnSpec {
    QString table;
    QString column;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens the file; throws DbError. Never reports the password.
    void open(const ConnectionSettings &settings);
    // Opens again with the settings of the last open.
    void reopen();
    // Those settings.
    const ConnectionSettings &settings() const { return settings_; }
    // Closes every query of the connection, then the file.
    void close();
    // Indexes made at every open where the file lacks them: in one
    // transaction, without waiting for another program's lock. A file that
    // cannot be written (read-only, locked) opens without them.
    void setEnsuredIndexes(std::vector<IndexSpec> indexes) { ensuredIndexes_ = std::move(indexes); }
    // Indexes an earlier version made that are dropped at open, in the same
    // transaction.
    void setRetiredIndexes(QStringList names) { retiredIndexes_ = std::move(names); }
    // Tables an earlier version made that are dropped at open, in the same
    // transaction, with every trigger that writes them.
    void setRetiredTables(QStringList names) { retiredTables_ = std::move(names); }
    // Key columns a table lacking one gets at open, in the same transaction.
    void setKeyColumns(std::vector<KeyColumnSpec> keys) { keyColumns_ = std::move(keys); }
    // Where the long work of an open runs (the old format's rewrite, the
    // key columns, retired tables and indexes): given the work, the runner
    // runs it, on any thread, with a progress display; the work opens a
    // connection of its own. Without a runner it is done in the open itself.
    // An open of a current file does none of it.
    using UpdateRunner = std::function<void(const std::function<void(Progress &)> &work)>;
    void setUpdateRunner(UpdateRunner runner) { updateRunner_ = std::move(runner); }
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

private:
    friend class ListModel;
    void attach(ListModel *list);
    void detach(ListModel *list);
    void openFile(const ConnectionSettings &settings, bool rewriteOldFormat);
    void rewriteInCurrentFormat(const ConnectionSettings &settings);
    // One step of bringing the file up to date at open: what the display
    // says, and its statements.
    struct SchemaStep {
        QString label;
        QByteArray statements;
    };
    std::vector<SchemaStep> schemaUpdate();
    void updateSchemaAtOpen(const std::vector<SchemaStep> &steps, Progress *progress);
    QByteArray keyRebuild(const KeyColumnSpec &key);

    ConnectionSettings settings_;
    QString fileName_;
    QByteArray key_;
    sqlite3 *db_ = nullptr;
    // The process's lock of the file, shared with its other connections to it.
    FileLockEntry *fileLock_ = nullptr;
    bool inTransaction_ = false;
    std::vector<ListModel *> lists_;
    std::vector<IndexSpec> ensuredIndexes_;
    QStringList retiredIndexes_;
    QStringList retiredTables_;
    std::vector<KeyColumnSpec> keyColumns_;
    UpdateRunner updateRunner_;
    bool oldFormat_ = false; // the open file is in the old format
    // A statement for the connection's own schema work, finalized when given back.
    sqlite3_stmt *acquireStatement(const QByteArray &sql);
    void releaseStatement(const QByteArray &sql, sqlite3_stmt *stmt);
};
