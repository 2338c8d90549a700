#include "DatabaseCopy.h"

#include "Connection.h"
#include "EngineError.h"

#include <sqlite3.h>

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbcopy {

namespace {

// Bytes copied between two looks at the cancel: a few milliseconds.
constexpr int kChunkBytes = 1 << 20;

// Engine steps between two looks at a long statement's progress.
constexpr int kEngineSteps = 20000;

QByteArray native(const QString &path)
{
    return QFileInfo(path).absoluteFilePath().toLocal8Bit();
}

int intPragma(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    int value = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// Reads of the database file between two looks at the cancel during a check.
constexpr int kReadsPerLook = 64;

// The engine's walk of the b-trees in a check looks at neither the progress
// handler nor an interrupt, only at its pages: while a check runs on this
// thread, its file's reads go through watchedRead, which fails every read
// once the operator cancelled, and the walk ends at once.
struct ReadWatch {
    Progress *progress = nullptr;
    const sqlite3_io_methods *original = nullptr;
    sqlite3_io_methods methods = {};
    int reads = 0;
    bool cancelled = false;
};
thread_local ReadWatch readWatch;

int watchedRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    ReadWatch &w = readWatch;
    if (!w.cancelled && ++w.reads % kReadsPerLook == 0) {
        try {
            w.progress->checkCancel();
        } catch (const Cancelled &) {
            w.cancelled = true;
        }
    }
    if (w.cancelled)
        return SQLITE_IOERR_READ;
    return w.original->xRead(file, buffer, amount, offset);
}

// While alive, the reads of db's file are watched for the cancel.
class WatchedReads {
public:
    WatchedReads(sqlite3 *db, Progress *progress)
    {
        if (!progress || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file_) != SQLITE_OK || !file_
            || !file_->pMethods)
            return;
        readWatch = ReadWatch{progress, file_->pMethods, *file_->pMethods, 0, false};
        readWatch.methods.xRead = watchedRead;
        file_->pMethods = &readWatch.methods;
        watching_ = true;
    }
    ~WatchedReads()
    {
        if (!watching_)
            return;
        file_->pMethods = readWatch.original;
        readWatch = ReadWatch{};
    }
    WatchedReads(const WatchedReads &) = delete;
    WatchedReads &operator=(const WatchedReads &) = delete;
    bool cancelled() const { return watching_ && readWatch.cancelled; }

private:
    sqlite3_file *file_ = nullptr;
    bool watching_ = false;
};

} // namespace

// Makes the target private from its first byte; or takes an empty private
// file of this user that the caller made for it.
int makePrivateTarget(const QByteArray &target, const QString &shown)
{
    int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = ::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd >= 0
            && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0 || st.st_uid != ::geteuid()
                || (st.st_mode & 077) != 0)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        throw DbError(QStringLiteral("无法创建文件“%1”。").arg(shown));
    // Writes go on as any other file's.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

SourceFile sourceOf(Connection &connection)
{
    SourceFile source;
    source.path = connection.fileName();
    source.password = connection.settings().password;
    source.pageSize = intPragma(connection.handle(), "PRAGMA page_size");
    if (source.password.isEmpty())
        throw DbError(QStringLiteral("没有提供数据库密码。"));
    return source;
}

void copyFile(const SourceFile &source, const QString &target, Progress *progress)
{
    const QByteArray path = native(target);
    // Written through the descriptor that was checked, whatever the name holds meanwhile.
    const int out = makePrivateTarget(path, target);
    sqlite3 *db = nullptr;
    const auto fail = [&](const DbError &error) {
        sqlite3_close(db); // ends the read, if it began
        if (out >= 0)
            ::close(out);
        ::unlink(path.constData());
        throw error;
    };
    const QByteArray key = source.password.toUtf8();
    if (sqlite3_open_v2(native(source.path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_key(db, key.constData(), key.size()) != SQLITE_OK)
        fail(dberror::fromHandle(db));
    sqlite3_busy_timeout(db, 3000);
    // One read for the whole copy: no commit can come between its bytes, and
    // a save left unfinished by a killed writer is rolled back first.
    const QByteArray begin = "PRAGMA cipher_page_size=" + QByteArray::number(source.pageSize)
                             + ";BEGIN;SELECT count(*) FROM sqlite_master;";
    if (sqlite3_exec(db, begin.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(dberror::fromHandle(db));
    // The bytes come through the engine's own handle of the file: opening
    // and closing another descriptor of it would drop this process's locks.
    sqlite3_file *file = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods
        || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        fail(DbError(QStringLiteral("无法读取数据库文件。")));
    if (progress)
        progress->setTotal(size);
    QByteArray buffer(kChunkBytes, Qt::Uninitialized);
    try {
        for (sqlite3_int64 at = 0; at < size;) {
            const int n = int(std::min<sqlite3_int64>(kChunkBytes, size - at));
            if (file->pMethods->xRead(file, buffer.data(), n, at) != SQLITE_OK)
                fail(DbError(QStringLiteral("无法读取数据库文件。")));
            for (int written = 0; written < n;) {
                const ssize_t w = ::write(out, buffer.constData() + written, size_t(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    fail(dberror::make(w < 0 && errno != ENOSPC ? SQLITE_IOERR : SQLITE_FULL,
                                       QString::fromLocal8Bit(std::strerror(w < 0 ? errno : ENOSPC))));
                written += int(w);
            }
            at += n;
            if (progress) {
                progress->setDone(at);
                progress->checkCancel();
            }
        }
    } catch (const Cancelled &) {
        sqlite3_close(db);
        ::close(out);
        ::unlink(path.constData());
        throw;
    }
    sqlite3_close(db);
    const bool flushed = ::fsync(out) == 0;
    ::close(out);
    if (!flushed) {
        ::unlink(path.constData());
        throw DbError(QStringLiteral("无法写入文件“%1”。").arg(target));
    }
}

bool passes(Connection &connection, Check check, Progress *progress)
{
    sqlite3 *db = connection.handle();
    const char *sql = check == Check::Quick ? "PRAGMA quick_check" : "PRAGMA integrity_check";
    // The engine's walk of the b-trees is one step of its program: it tells
    // nothing of how far it got (a busy bar). A cancel is taken at the walk's
    // next page read, or where the program looks next.
    if (progress)
        progress->setTotal(0);
    EngineProgress watch(db, progress);
    bool whole = false;
    bool readsCancelled = false;
    {
        const WatchedReads reads(db, progress);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            // One row "ok" when whole; otherwise a row for each fault, or an error.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            whole = text && std::strcmp(text, "ok") == 0;
        }
        sqlite3_finalize(stmt);
        readsCancelled = reads.cancelled();
    }
    if (watch.wasCancelled() || readsCancelled)
        throw Cancelled();
    if (progress)
        progress->checkCancel();
    return whole;
}

EngineProgress::EngineProgress(sqlite3 *db, Progress *progress, std::function<void()> poll)
    : db_(db), progress_(progress), poll_(std::move(poll))
{
    if (progress_)
        sqlite3_progress_handler(db_, kEngineSteps, &EngineProgress::onSteps, this);
}

EngineProgress::~EngineProgress()
{
    if (progress_)
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int EngineProgress::onSteps(void *self)
{
    auto *me = static_cast<EngineProgress *>(self);
    if (me->poll_)
        me->poll_();
    try {
        me->progress_->checkCancel();
    } catch (const Cancelled &) {
        me->cancelled_ = true;
        return 1;
    }
    return 0;
}

} // namespace dbcopy
