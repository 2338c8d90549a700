#include "Connection.h"

#include "EngineError.h"
#include "Query.h"
#include "core/Error.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
const QString kDataSource = QStringLiteral("Data Source");
const QString kPassword = QStringLiteral("Jet OLEDB:Database Password");

// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyWaitMs = 3000;

// A value that would change the parse is quoted, with inner quotes doubled.
QString quoteValue(const QString &value)
{
    const bool plain = !value.contains(u';') && !value.contains(u'"') && !value.contains(u'\'')
                       && value.trimmed() == value;
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString sqliteMessage(sqlite3 *db)
{
    return db ? dberror::message(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)))
              : QStringLiteral("out of memory");
}

} // namespace

Connection::~Connection()
{
    close();
}

QString Connection::makeConnectionString(const QString &path, const QString &password)
{
    return QStringLiteral("Provider=") + kProvider + u';' + kDataSource + u'=' + quoteValue(path)
           + QStringLiteral(";Persist Security Info=False;") + kPassword + u'=' + quoteValue(password);
}

ConnectionSettings Connection::parseConnectionString(const QString &s)
{
    ConnectionSettings settings;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const int eq = s.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString key = s.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && s[i] == u' ')
            ++i;
        QString value;
        if (i < n && (s[i] == u'"' || s[i] == u'\'')) {
            const QChar quote = s[i++];
            while (i < n) {
                if (s[i] == quote) {
                    if (i + 1 < n && s[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            const int semi = s.indexOf(u';', i);
            i = semi < 0 ? n : semi + 1;
        } else {
            const int semi = s.indexOf(u';', i);
            const int end = semi < 0 ? n : semi;
            value = s.mid(i, end - i).trimmed();
            i = end + 1;
        }
        if (key.compare(kDataSource, Qt::CaseInsensitive) == 0)
            settings.dataSource = value;
        else if (key.compare(kPassword, Qt::CaseInsensitive) == 0)
            settings.password = value;
    }
    return settings;
}

void Connection::open()
{
    open(parseConnectionString(connectionString_));
}

void Connection::open(const ConnectionSettings &settings)
{
    close();
    const QString path = settings.dataSource;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw DbError(QStringLiteral("找不到数据库文件“%1”。").arg(path));

    const QByteArray nativePath = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw DbError(QStringLiteral("无法打开数据库文件“%1”。").arg(path));
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        throw DbError(QStringLiteral("数据库文件“%1”正被其他程序独占使用。").arg(path));
    }

    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(nativePath.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QString failure;
    if (rc == SQLITE_OK) {
        const QByteArray key = settings.password.toUtf8();
        if (key.isEmpty()) {
            failure = QStringLiteral("没有提供数据库密码。");
        } else if (sqlite3_key(db, key.constData(), key.size()) != SQLITE_OK) {
            failure = sqliteMessage(db);
        } else {
            // The key is only checked when the first page is read.
            char *err = nullptr;
            rc = sqlite3_exec(db,
                              "SELECT count(*) FROM sqlite_master;"
                              "PRAGMA journal_mode=DELETE;"
                              "PRAGMA synchronous=FULL;"
                              "PRAGMA foreign_keys=OFF;",
                              nullptr, nullptr, &err);
            if (rc != SQLITE_OK) {
                failure = (rc == SQLITE_NOTADB) ? QStringLiteral("数据库密码不正确，或文件不是有效的数据库。")
                                                : QString::fromUtf8(err ? err : sqlite3_errmsg(db));
            }
            sqlite3_free(err);
        }
    } else {
        failure = sqliteMessage(db);
    }
    if (!failure.isEmpty()) {
        sqlite3_close(db);
        ::close(fd);
        throw DbError(QStringLiteral("无法连接到数据库“%1”：%2").arg(path, failure));
    }
    sqlite3_busy_timeout(db, kBusyWaitMs);
    key_ = settings.password.toUtf8();
    db_ = db;
    lockFd_ = fd;
    fileName_ = path;
}

void Connection::close()
{
    for (Query *q : std::vector<Query *>(queries_))
        q->close();
    for (const CachedStatement &c : statements_)
        sqlite3_finalize(c.stmt);
    statements_.clear();
    if (db_) {
        if (inTransaction_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    inTransaction_ = false;
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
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

void Connection::exportCopy(const QString &target)
{
    sqlite3 *db = handle();
    if (inTransaction_)
        throw DbError(QStringLiteral("事务进行中，不能复制数据库。"));
    const QByteArray nativeTarget = QFileInfo(target).absoluteFilePath().toLocal8Bit();
    // Made here first so that the copy is private from its first byte.
    const int fd = ::open(nativeTarget.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DbError(QStringLiteral("无法创建文件“%1”。").arg(target));
    ::close(fd);

    auto fail = [&](const QString &message) {
        sqlite3_exec(db, "DETACH DATABASE hotel_copy", nullptr, nullptr, nullptr);
        ::unlink(nativeTarget.constData());
        throw DbError(message);
    };
    sqlite3_stmt *attach = nullptr;
    if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS hotel_copy KEY ?2", -1, &attach, nullptr) != SQLITE_OK)
        fail(sqliteMessage(db));
    sqlite3_bind_text(attach, 1, nativeTarget.constData(), nativeTarget.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(attach, 2, key_.constData(), key_.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE)
        fail(sqliteMessage(db));
    char *err = nullptr;
    if (sqlite3_exec(db, "SELECT sqlcipher_export('hotel_copy')", nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = dberror::message(sqlite3_extended_errcode(db), QString::fromUtf8(err ? err : sqlite3_errmsg(db)));
        sqlite3_free(err);
        fail(message);
    }
    if (sqlite3_exec(db, "DETACH DATABASE hotel_copy", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sqliteMessage(db));
    const int out = ::open(nativeTarget.constData(), O_RDWR | O_CLOEXEC);
    const bool flushed = out >= 0 && ::fsync(out) == 0;
    if (out >= 0)
        ::close(out);
    if (!flushed) {
        ::unlink(nativeTarget.constData());
        throw DbError(QStringLiteral("无法写入文件“%1”。").arg(target));
    }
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
    for (auto it = statements_.begin(); it != statements_.end(); ++it) {
        if (it->sql == sql) {
            sqlite3_stmt *stmt = it->stmt;
            statements_.erase(it);
            return stmt;
        }
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), sql.size(), &stmt, nullptr) != SQLITE_OK)
        throw dberror::fromHandle(db);
    if (!stmt)
        throw DbError(QStringLiteral("没有可执行的语句。"));
    return stmt;
}

void Connection::releaseStatement(const QByteArray &sql, sqlite3_stmt *stmt)
{
    constexpr size_t kKept = 32;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!db_) {
        sqlite3_finalize(stmt);
        return;
    }
    statements_.push_back({sql, stmt});
    if (statements_.size() > kKept) {
        sqlite3_finalize(statements_.front().stmt);
        statements_.erase(statements_.begin());
    }
}

void Connection::attach(Query *q)
{
    queries_.push_back(q);
}

void Connection::detach(Query *q)
{
    queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end());
}
