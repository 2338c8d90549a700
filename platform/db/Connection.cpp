#include "Connection.h"

#include "DatabaseCopy.h"
#include "DatabaseFormat.h"
#include "EngineError.h"
#include "ExactSum.h"
#include "ListModel.h"
#include "core/Error.h"
#include "core/Progress.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyWaitMs = 3000;

// Opens the file keyed, with a page size and the page cache, and reads the
// schema: a key or page size that does not fit the file fails here with
// SQLITE_NOTADB. On failure *out is null and failure says why.
int openKeyed(const QByteArray &nativePath, const QByteArray &key, int pageSize, sqlite3 **out, DbError *failure)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(nativePath.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_busy_timeout(db, kBusyWaitMs); // another program may be committing
    if (rc != SQLITE_OK) {
        *failure = dberror::fromHandle(db);
    } else if ((rc = sqlite3_key(db, key.constData(), key.size())) != SQLITE_OK) {
        *failure = dberror::fromHandle(db);
    } else {
        // Both are set before the first page is read; the key is only checked then.
        const QByteArray sql = QByteArrayLiteral("PRAGMA cipher_page_size=") + QByteArray::number(pageSize)
                               + QByteArrayLiteral(";PRAGMA cache_size=-") + QByteArray::number(dbformat::kCacheKiB)
                               + QByteArrayLiteral(";SELECT count(*) FROM sqlite_master;"
                                                   "PRAGMA journal_mode=DELETE;"
                                                   "PRAGMA synchronous=FULL;"
                                                   "PRAGMA foreign_keys=OFF;");
        char *err = nullptr;
        rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            const QString engineText = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
            *failure = rc == SQLITE_NOTADB
                           ? DbError(QStringLiteral("数据库密码不正确，或文件不是有效的数据库。"), rc, engineText)
                           : dberror::make(sqlite3_extended_errcode(db), engineText);
        }
        sqlite3_free(err);
    }
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
    }
    *out = db;
    return rc;
}

// The page size in the header of a rollback journal beside the file (a save
// that did not finish), or 0 when there is none. SQLCipher leaves the header
// in the clear. Such a journal must be rolled back with the page size it was
// written with: SQLCipher 3.4 crashes on a hot journal of another page size.
int journalPageSize(const QByteArray &nativePath)
{
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    unsigned char header[28];
    const int fd = ::open((nativePath + "-journal").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const bool whole = ::read(fd, header, sizeof header) == ssize_t(sizeof header);
    ::close(fd);
    if (!whole || std::memcmp(header, magic, sizeof magic) != 0)
        return 0;
    return int(uint32_t(header[24]) << 24 | uint32_t(header[25]) << 16 | uint32_t(header[26]) << 8 | header[27]);
}

// Rows of a table; -1 when it cannot be read.
qint64 rowCount(sqlite3 *db, const QByteArray &table)
{
    QByteArray quoted = table;
    quoted.replace('"', "\"\"");
    const QByteArray sql = "SELECT count(*) FROM \"" + quoted + '"';
    sqlite3_stmt *stmt = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), sql.size(), &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

QByteArray quotedName(const QString &name)
{
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

std::vector<QString> tableColumns(sqlite3 *db, const QString &table)
{
    std::vector<QString> columns;
    sqlite3_stmt *stmt = nullptr;
    // The pragma takes no parameter: the name is quoted into it.
    const QByteArray sql = "PRAGMA table_info(" + quotedName(table) + ")";
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw dberror::fromHandle(db);
    int rc;
    // Rows: cid, name, type, notnull, default, pk.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        columns.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))));
    if (rc != SQLITE_DONE) {
        const DbError error = dberror::fromHandle(db);
        sqlite3_finalize(stmt);
        throw error;
    }
    sqlite3_finalize(stmt);
    return columns;
}

// The tables the schema makes, each with its columns, read from a private
// database in memory.
std::vector<std::pair<QString, std::vector<QString>>> schemaTables(const QString &schema)
{
    sqlite3 *mem = nullptr;
    if (sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const DbError error = dberror::fromHandle(mem);
        sqlite3_close(mem);
        throw error;
    }
    std::vector<std::pair<QString, std::vector<QString>>> tables;
    try {
        char *err = nullptr;
        if (sqlite3_exec(mem, schema.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString text = QString::fromUtf8(err ? err : sqlite3_errmsg(mem));
            sqlite3_free(err);
            throw dberror::make(sqlite3_extended_errcode(mem), text);
        }
        sqlite3_stmt *list = nullptr;
        if (sqlite3_prepare_v2(mem, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid", -1, &list,
                               nullptr)
            != SQLITE_OK)
            throw dberror::fromHandle(mem);
        while (sqlite3_step(list) == SQLITE_ROW)
            tables.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0))),
                                std::vector<QString>{});
        sqlite3_finalize(list);
        for (auto &t : tables)
            t.second = tableColumns(mem, t.first);
    } catch (...) {
        sqlite3_close(mem);
        throw;
    }
    sqlite3_close(mem);
    return tables;
}

} // namespace

// The advisory lock of a database file, one for every file this process has
// open through connections. A descriptor of the file is opened once and
// kept until the last connection of the process lets go of the file: closing
// any descriptor of a file drops every POSIX lock the process holds on it,
// and so the engine's own locks of another connection on it.
struct FileLockEntry {
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    int holders = 0;
    bool exclusive = false; // one holder has the file to itself
    // Descriptors of the same file opened by a race with a rename; closed
    // with fd.
    std::vector<int> strays;
};

namespace {

QMutex &fileLocksMutex()
{
    static QMutex mutex;
    return mutex;
}

std::vector<FileLockEntry *> &fileLocks()
{
    static std::vector<FileLockEntry *> entries;
    return entries;
}

FileLockEntry *findFileLock(dev_t device, ino_t inode)
{
    for (FileLockEntry *e : fileLocks())
        if (e->device == device && e->inode == inode)
            return e;
    return nullptr;
}

// Takes the file's lock for one connection; null when another connection or
// program holds it in a way that excludes this one.
FileLockEntry *acquireFileLock(const QByteArray &nativePath, bool exclusive, bool *opened)
{
    QMutexLocker lock(&fileLocksMutex());
    *opened = true;
    struct stat st;
    FileLockEntry *entry = ::stat(nativePath.constData(), &st) == 0 ? findFileLock(st.st_dev, st.st_ino) : nullptr;
    if (!entry) {
        const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            *opened = false;
            return nullptr;
        }
        entry = findFileLock(st.st_dev, st.st_ino);
        if (entry) {
            // Renamed into the name between the stat and the open: this
            // descriptor may not be closed while the file is in use.
            entry->strays.push_back(fd);
        } else {
            if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
                // No connection of this process has the file: nothing of it is locked.
                ::close(fd);
                return nullptr;
            }
            entry = new FileLockEntry{st.st_dev, st.st_ino, fd, 1, exclusive, {}};
            fileLocks().push_back(entry);
            return entry;
        }
    }
    if (entry->exclusive || (exclusive && entry->holders > 0))
        return nullptr;
    ++entry->holders;
    return entry;
}

void releaseFileLock(FileLockEntry *entry)
{
    QMutexLocker lock(&fileLocksMutex());
    if (--entry->holders > 0)
        return;
    ::close(entry->fd);
    for (int fd : entry->strays)
        ::close(fd);
    auto &entries = fileLocks();
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    delete entry;
}

// Takes the lock exclusively for its one holder; false while another
// connection of this process or another program holds the file.
bool lockFileExclusive(FileLockEntry *entry)
{
    QMutexLocker lock(&fileLocksMutex());
    if (entry->holders > 1)
        return false;
    if (::flock(entry->fd, LOCK_EX | LOCK_NB) == 0) {
        entry->exclusive = true;
        return true;
    }
    // A failed conversion may have dropped the shared lock too.
    ::flock(entry->fd, LOCK_SH | LOCK_NB);
    return false;
}

void unlockFileExclusive(FileLockEntry *entry)
{
    QMutexLocker lock(&fileLocksMutex());
    ::flock(entry->fd, LOCK_SH);
    entry->exclusive = false;
}

} // namespace

Connection::~Connection()
{
    close();
}

void Connection::reopen()
{
    open(ConnectionSettings(settings_));
}

void Connection::open(const ConnectionSettings &settings)
{
    settings_ = settings;
    openFile(settings, !updateRunner_);
    std::vector<SchemaStep> steps = schemaUpdate();
    if (updateRunner_ && (oldFormat_ || !steps.empty())) {
        // The file is brought up to date by a connection of the runner's
        // work, with the file to itself; this one opens it afterwards.
        const bool rewrite = oldFormat_;
        close();
        updateRunner_([&](Progress &progress) {
            progress.setCancellable(false);
            Connection worker;
            worker.settings_ = settings;
            worker.ensuredIndexes_ = ensuredIndexes_;
            worker.retiredIndexes_ = retiredIndexes_;
            worker.retiredTables_ = retiredTables_;
            worker.keyColumns_ = keyColumns_;
            progress.setLabel(rewrite ? QStringLiteral("正在升级数据库：转换文件格式……")
                                      : QStringLiteral("正在升级数据库……"));
            worker.openFile(settings, true);
            worker.updateSchemaAtOpen(worker.schemaUpdate(), &progress);
        });
        openFile(settings, true);
        steps = schemaUpdate();
    }
    updateSchemaAtOpen(steps, nullptr);
}

namespace {

// exact_total(x): the sum of the values that are not Null, as total() takes
// them, rounded once; the result is the ExactSum's state as a blob.
void exactTotalStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto **sum = static_cast<ExactSum **>(sqlite3_aggregate_context(ctx, sizeof(ExactSum *)));
    if (!sum) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (!*sum)
        *sum = new ExactSum;
    (*sum)->add(sqlite3_value_double(argv[0]));
}

void exactTotalFinal(sqlite3_context *ctx)
{
    auto **sum = static_cast<ExactSum **>(sqlite3_aggregate_context(ctx, 0));
    const std::vector<char> bytes = sum && *sum ? (*sum)->bytes() : ExactSum().bytes();
    if (sum)
        delete *sum;
    sqlite3_result_blob(ctx, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

} // namespace

// The statements that rebuild a table with an integer key column after the
// others: the columns and their defaults as the file declares them, each row
// keyed by its row number, the table's indexes made again.
QByteArray Connection::keyRebuild(const KeyColumnSpec &key)
{
    sqlite3_stmt *stmt = nullptr;
    QByteArray table;
    QByteArray indexes;
    if (sqlite3_prepare_v2(db_, "SELECT type, sql FROM sqlite_master WHERE tbl_name = ?1 AND sql IS NOT NULL", -1, &stmt,
                           nullptr)
        != SQLITE_OK)
        throw dberror::fromHandle(db_);
    const QByteArray name = key.table.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const QByteArray type = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        const QByteArray sql = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
        if (type == "table")
            table = sql;
        else if (type == "index")
            indexes += sql + ';';
    }
    sqlite3_finalize(stmt);
    const qsizetype open = table.indexOf('('), close = table.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    QByteArray columns;
    for (const QString &column : columnsOf(key.table))
        columns += (columns.isEmpty() ? "" : ", ") + quotedName(column);
    const QByteArray quoted = quotedName(key.table), rebuilt = quotedName(key.table + QStringLiteral("_重建"));
    return "CREATE TABLE " + rebuilt + ' ' + table.mid(open, close - open) + ", " + quotedName(key.column)
           + " INTEGER PRIMARY KEY AUTOINCREMENT);INSERT INTO " + rebuilt + " (" + columns + ", " + quotedName(key.column)
           + ") SELECT " + columns + ", rowid FROM " + quoted + ";DROP TABLE " + quoted + ";ALTER TABLE " + rebuilt + " RENAME TO " + quoted + ';'
           + indexes;
}

// What this version changes in a file at open, in one transaction: key
// columns added, tables and indexes of earlier versions dropped, indexes
// added. Another program's lock is not waited for: it keeps the file as it
// is, and a later open tries again; so does a file that cannot be written.
std::vector<Connection::SchemaStep> Connection::schemaUpdate()
{
    static const QByteArray hasIndex = "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1";
    const auto indexPresent = [&](const QString &index) {
        sqlite3_stmt *stmt = acquireStatement(hasIndex);
        const QByteArray name = index.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const bool present = sqlite3_step(stmt) == SQLITE_ROW;
        releaseStatement(hasIndex, stmt);
        return present;
    };
    std::vector<SchemaStep> steps;
    QByteArray statements;
    for (const QString &table : std::as_const(retiredTables_)) {
        if (!hasTable(table))
            continue;
        // Triggers of other tables that write it go with it.
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND instr(sql, ?1) > 0", -1, &stmt,
                           nullptr);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            statements += "DROP TRIGGER IF EXISTS "
                          + quotedName(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))) + ';';
        sqlite3_finalize(stmt);
        statements += "DROP TABLE IF EXISTS " + quotedName(table) + ';';
    }
    if (!statements.isEmpty())
        steps.push_back({QStringLiteral("正在升级数据库：删除不再使用的表……"), std::exchange(statements, {})});
    for (const KeyColumnSpec &key : keyColumns_) {
        if (!hasTable(key.table))
            continue;
        const std::vector<QString> columns = columnsOf(key.table);
        if (std::find(columns.begin(), columns.end(), key.column) == columns.end())
            steps.push_back({QStringLiteral("正在升级数据库：重建“%1”表……").arg(key.table), keyRebuild(key)});
    }
    for (const IndexSpec &index : ensuredIndexes_) {
        if (!hasTable(index.table) || indexPresent(index.name))
            continue;
        QByteArray columns;
        for (const QString &column : index.columns)
            columns += (columns.isEmpty() ? "" : ", ") + quotedName(column);
        statements += "CREATE INDEX IF NOT EXISTS " + quotedName(index.name) + " ON " + quotedName(index.table) + " ("
                      + columns + ")" + (index.where.isEmpty() ? QByteArray() : " WHERE " + index.where.toUtf8()) + ';';
    }
    for (const QString &index : std::as_const(retiredIndexes_))
        if (indexPresent(index))
            statements += "DROP INDEX IF EXISTS " + quotedName(index) + ';';
    if (!statements.isEmpty())
        steps.push_back({QStringLiteral("正在升级数据库：建立索引……"), statements});
    return steps;
}

void Connection::updateSchemaAtOpen(const std::vector<SchemaStep> &steps, Progress *progress)
{
    if (steps.empty())
        return;
    if (progress) {
        progress->setTotal(qint64(steps.size()));
        progress->setDone(0);
    }
    sqlite3_busy_timeout(db_, 0);
    bool made = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const SchemaStep &step : steps) {
        if (progress) {
            progress->setLabel(step.label);
            progress->checkCancel(); // not offered: only the tests' hook looks
        }
        made = made && sqlite3_exec(db_, step.statements.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (progress)
            progress->advance();
    }
    made = made && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!made && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kBusyWaitMs);
}

void Connection::openFile(const ConnectionSettings &settings, bool rewriteOldFormat)
{
    close();
    const QString path = settings.dataSource;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw DbError(QStringLiteral("找不到数据库文件“%1”。").arg(path));

    const QByteArray nativePath = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    bool opened = false;
    FileLockEntry *fileLock = acquireFileLock(nativePath, settings.exclusive, &opened);
    if (!opened)
        throw DbError(QStringLiteral("无法打开数据库文件“%1”。").arg(path));
    if (!fileLock)
        throw DbError(QStringLiteral("数据库文件“%1”正被其他程序独占使用。").arg(path));

    // The current format first, then the one of databases made before it;
    // only the journal's when an unfinished save left one.
    sqlite3 *db = nullptr;
    bool oldFormat = false;
    DbError failure(QString{});
    const QByteArray key = settings.password.toUtf8();
    const int journal = journalPageSize(nativePath);
    std::vector<int> pageSizes = {dbformat::kPageSize, dbformat::kOldPageSize};
    if (journal == dbformat::kPageSize || journal == dbformat::kOldPageSize)
        pageSizes = {journal};
    if (key.isEmpty())
        failure = DbError(QStringLiteral("没有提供数据库密码。"));
    for (size_t i = 0; i < pageSizes.size() && !key.isEmpty(); ++i) {
        const int rc = openKeyed(nativePath, key, pageSizes[i], &db, &failure);
        oldFormat = rc == SQLITE_OK && pageSizes[i] == dbformat::kOldPageSize;
        if (rc != SQLITE_NOTADB)
            break;
    }
    if (!db) {
        releaseFileLock(fileLock);
        throw DbError(QStringLiteral("无法连接到数据库“%1”：%2").arg(path, failure.message()), failure.code(),
                      failure.detail());
    }
    key_ = key;
    db_ = db;
    sqlite3_create_function_v2(db_, "exact_total", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                               exactTotalStep, exactTotalFinal, nullptr);
    fileLock_ = fileLock;
    oldFormat_ = oldFormat;
    fileName_ = path;
    for (const QString &table : settings.requiredTables) {
        if (!hasTable(table)) {
            close();
            throw DbError(QStringLiteral("数据库文件“%1”中没有表“%2”。").arg(path, table));
        }
    }
    if (!settings.requiredSchema.isEmpty()) {
        for (const auto &[table, columns] : schemaTables(settings.requiredSchema)) {
            const std::vector<QString> present = columnsOf(table);
            for (const QString &column : columns) {
                const bool found = std::any_of(present.begin(), present.end(), [&](const QString &c) {
                    return c.compare(column, Qt::CaseInsensitive) == 0;
                });
                if (!found) {
                    close();
                    throw DbError(present.empty()
                                      ? QStringLiteral("数据库文件“%1”中没有表“%2”。").arg(path, table)
                                      : QStringLiteral("数据库文件“%1”的表“%2”中没有字段“%3”。").arg(path, table, column));
                }
            }
        }
    }
    if (oldFormat && rewriteOldFormat)
        rewriteInCurrentFormat(settings);
}

// An old-format file is rewritten once: exported beside it in the current
// format, checked table by table, flushed, and renamed over the original. A
// kill at any point leaves the whole old file or the whole new one under the
// name; a copy left by an interrupted rewrite is removed at the next start.
// The rewrite needs the file to itself: while another program has it open
// the old format is kept, and a later start tries again.
void Connection::rewriteInCurrentFormat(const ConnectionSettings &settings)
{
    const QString path = fileName_;
    if (!lockExclusive())
        return;
    const QString copy = path + QStringLiteral(".rewrite");
    const QByteArray nativeCopy = QFileInfo(copy).absoluteFilePath().toLocal8Bit();
    ::unlink(nativeCopy.constData());
    bool copied = false;
    try {
        exportCopy(copy);
        copied = sameRowsIn(copy);
    } catch (const DbError &) {
        copied = false;
    }
    if (!copied || !replaceFile(copy, path)) {
        ::unlink(nativeCopy.constData());
        unlockExclusive();
        return;
    }
    // The name now holds the new file; this handle still reads the old one.
    openFile(settings, false);
}

// Whether the copy at target, read in the current format, has the schema
// and the row count of every table of this database.
bool Connection::sameRowsIn(const QString &target)
{
    sqlite3 *db = handle();
    sqlite3 *copy = nullptr;
    DbError failure(QString{});
    if (openKeyed(QFileInfo(target).absoluteFilePath().toLocal8Bit(), key_, dbformat::kPageSize, &copy, &failure)
        != SQLITE_OK)
        return false;
    std::vector<QByteArray> tables;
    sqlite3_stmt *list = nullptr;
    bool same = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &list, nullptr)
                == SQLITE_OK;
    while (same && sqlite3_step(list) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    same = same && rowCount(db, "sqlite_master") == rowCount(copy, "sqlite_master");
    for (const QByteArray &t : tables) {
        const qint64 n = rowCount(db, t);
        same = same && n >= 0 && n == rowCount(copy, t);
    }
    sqlite3_close(copy);
    return same;
}

void Connection::close()
{
    for (ListModel *list : std::vector<ListModel *>(lists_))
        list->close();
    if (db_) {
        if (inTransaction_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    inTransaction_ = false;
    oldFormat_ = false;
    if (fileLock_) {
        releaseFileLock(fileLock_);
        fileLock_ = nullptr;
    }
    fileName_.clear();
    key_.fill('\0');
    key_.clear();
}

sqlite3 *Connection::handle() const
{
    if (!db_)
        throw DbError(QStringLiteral("数据库连接没有打开。"));
    return db_;
}

void Connection::exec(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db_));
        sqlite3_free(err);
        throw dberror::make(sqlite3_extended_errcode(db_), message);
    }
}

bool Connection::hasTable(const QString &name)
{
    static const QByteArray sql = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1";
    sqlite3_stmt *stmt = acquireStatement(sql);
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(stmt, 1, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const DbError error = dberror::fromHandle(db_);
        releaseStatement(sql, stmt);
        throw error;
    }
    releaseStatement(sql, stmt);
    return rc == SQLITE_ROW;
}

bool Connection::lockExclusive()
{
    return fileLock_ && lockFileExclusive(fileLock_);
}

void Connection::unlockExclusive()
{
    if (fileLock_)
        unlockFileExclusive(fileLock_);
}

std::vector<QString> Connection::columnsOf(const QString &table)
{
    return tableColumns(handle(), table);
}

void Connection::exportCopy(const QString &target)
{
    sqlite3 *db = handle();
    if (inTransaction_)
        throw DbError(QStringLiteral("事务进行中，不能复制数据库。"));
    // No list keeps a read pending between its slices, so nothing holds the copy up.
    const QByteArray nativeTarget = QFileInfo(target).absoluteFilePath().toLocal8Bit();
    // The engine writes the copy through a name of its own opening.
    ::close(dbcopy::makePrivateTarget(nativeTarget, target));

    auto fail = [&](const DbError &error) {
        sqlite3_exec(db, "DETACH DATABASE hotel_copy", nullptr, nullptr, nullptr);
        ::unlink(nativeTarget.constData());
        throw error;
    };
    sqlite3_stmt *attach = nullptr;
    if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS hotel_copy KEY ?2", -1, &attach, nullptr) != SQLITE_OK)
        fail(dberror::fromHandle(db));
    sqlite3_bind_text(attach, 1, nativeTarget.constData(), nativeTarget.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(attach, 2, key_.constData(), key_.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE)
        fail(dberror::fromHandle(db));
    // The copy is written in the current format, whatever this file's is. It
    // needs no journal: a copy that fails half-way is removed, a whole one is
    // flushed below.
    const QByteArray format = "PRAGMA hotel_copy.cipher_page_size=" + QByteArray::number(dbformat::kPageSize)
                              + ";PRAGMA hotel_copy.cache_size=-" + QByteArray::number(dbformat::kCacheKiB)
                              + ";PRAGMA hotel_copy.journal_mode=OFF;PRAGMA hotel_copy.synchronous=OFF";
    if (sqlite3_exec(db, format.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(dberror::fromHandle(db));
    char *err = nullptr;
    if (sqlite3_exec(db, "SELECT sqlcipher_export('hotel_copy')", nullptr, nullptr, &err) != SQLITE_OK) {
        const DbError error = dberror::make(sqlite3_extended_errcode(db), QString::fromUtf8(err ? err : sqlite3_errmsg(db)));
        sqlite3_free(err);
        fail(error);
    }
    if (sqlite3_exec(db, "DETACH DATABASE hotel_copy", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(dberror::fromHandle(db));
    const int out = ::open(nativeTarget.constData(), O_RDWR | O_CLOEXEC);
    const bool flushed = out >= 0 && ::fsync(out) == 0;
    if (out >= 0)
        ::close(out);
    if (!flushed) {
        ::unlink(nativeTarget.constData());
        throw DbError(QStringLiteral("无法写入文件“%1”。").arg(target));
    }
}

bool Connection::replaceFile(const QString &from, const QString &to)
{
    const QFileInfo target(to);
    if (::rename(QFileInfo(from).absoluteFilePath().toLocal8Bit().constData(),
                 target.absoluteFilePath().toLocal8Bit().constData())
        != 0)
        return false;
    // The rename is done and stays done; the flush only makes it last.
    const int fd = ::open(target.absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

void Connection::beginTrans()
{
    if (inTransaction_)
        throw DbError(QStringLiteral("连接已经处于事务之中。"));
    // The write lock is taken here, where the busy wait applies; a deferred
    // begin would fail at once when its read lock could not be upgraded.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    inTransaction_ = true;
}

void Connection::commitTrans()
{
    if (!inTransaction_)
        throw DbError(QStringLiteral("没有可以提交的事务。"));
    exec(QStringLiteral("COMMIT"));
    inTransaction_ = false;
}

void Connection::rollbackTrans()
{
    if (!inTransaction_)
        return;
    inTransaction_ = false;
    // SQLite may already have rolled back after some errors; that is not a failure.
    if (db_ && !sqlite3_get_autocommit(db_))
        exec(QStringLiteral("ROLLBACK"));
}

sqlite3_stmt *Connection::acquireStatement(const QByteArray &sql)
{
    sqlite3 *db = handle();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw dberror::fromHandle(db);
    if (!stmt)
        throw DbError(QStringLiteral("没有可执行的语句。"));
    return stmt;
}

void Connection::releaseStatement(const QByteArray &, sqlite3_stmt *stmt)
{
    sqlite3_finalize(stmt);
}

void Connection::attach(ListModel *list)
{
    lists_.push_back(list);
}

void Connection::detach(ListModel *list)
{
    lists_.erase(std::remove(lists_.begin(), lists_.end(), list), lists_.end());
}
