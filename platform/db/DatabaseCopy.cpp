#include "DatabaseCopy.h"

#include "Connection.h"
#include "EngineError.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbcopy {

namespace {

// Pages copied per step of the backup: 1 MiB of 4096-byte pages, a few
// hundredths of a second, between two looks at the cancel.
constexpr int kStepPages = 256;

// Engine steps between two looks at a long statement's progress.
constexpr int kEngineSteps = 20000;

QByteArray native(const QString &path)
{
    return QFileInfo(path).absoluteFilePath().toLocal8Bit();
}

// Makes the target private from its first byte; or takes an empty private
// file of this user that the caller made for it.
void makePrivateTarget(const QByteArray &target, const QString &shown)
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
    ::close(fd);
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

} // namespace

void backupFile(const ConnectionSettings &source, const QString &target, Progress *progress)
{
    Connection from;
    ConnectionSettings settings;
    settings.dataSource = source.dataSource;
    settings.password = source.password;
    from.open(settings);
    sqlite3 *src = from.handle();
    const QByteArray key = source.password.toUtf8();
    const int pageSize = intPragma(src, "PRAGMA page_size");

    const QByteArray path = native(target);
    makePrivateTarget(path, target);
    sqlite3 *dest = nullptr;
    sqlite3_backup *backup = nullptr;
    bool reading = false;
    const auto cleanUp = [&] {
        if (backup)
            sqlite3_backup_finish(backup);
        backup = nullptr;
        sqlite3_close(dest);
        dest = nullptr;
        if (reading)
            sqlite3_exec(src, "COMMIT", nullptr, nullptr, nullptr);
        reading = false;
        ::unlink(path.constData());
    };
    const auto fail = [&](sqlite3 *db) {
        const DbError error = dberror::fromHandle(db);
        cleanUp();
        throw error;
    };
    try {
        if (sqlite3_open_v2(path.constData(), &dest, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail(dest);
        if (sqlite3_key(dest, key.constData(), key.size()) != SQLITE_OK)
            fail(dest);
        // The copy takes the source's page size; it needs no journal: a copy
        // that fails half-way is removed, a whole one is flushed below.
        const QByteArray format = "PRAGMA cipher_page_size=" + QByteArray::number(pageSize)
                                  + ";PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF;";
        if (sqlite3_exec(dest, format.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(dest);
        // One read for the whole copy: no commit can come between its pages.
        if (sqlite3_exec(src, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(src);
        reading = true;
        backup = sqlite3_backup_init(dest, "main", src, "main");
        if (!backup)
            fail(dest);
        for (;;) {
            const int rc = sqlite3_backup_step(backup, kStepPages);
            if (progress) {
                const int total = sqlite3_backup_pagecount(backup);
                progress->setTotal(total);
                progress->setDone(total - sqlite3_backup_remaining(backup));
                progress->checkCancel();
            }
            if (rc == SQLITE_DONE)
                break;
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                QThread::msleep(20);
                continue;
            }
            if (rc != SQLITE_OK)
                fail(dest);
        }
        const int rc = sqlite3_backup_finish(backup);
        backup = nullptr;
        if (rc != SQLITE_OK)
            fail(dest);
        if (sqlite3_close(dest) != SQLITE_OK)
            fail(dest);
        dest = nullptr;
        sqlite3_exec(src, "COMMIT", nullptr, nullptr, nullptr);
        reading = false;
    } catch (const Cancelled &) {
        cleanUp();
        throw;
    }
    const int out = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    const bool flushed = out >= 0 && ::fsync(out) == 0;
    if (out >= 0)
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
    EngineProgress watch(db, progress);
    sqlite3_stmt *stmt = nullptr;
    bool whole = false;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        // One row "ok" when whole; otherwise a row for each fault, or an error.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        whole = text && std::strcmp(text, "ok") == 0;
    }
    sqlite3_finalize(stmt);
    if (watch.wasCancelled())
        throw Cancelled();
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
