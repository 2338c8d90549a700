/*
 * Backup, restore, points reset, initialisation and purge of old records for the member database.
 * A backup copies the open database through dbcopy into a locked temporary file next to the
 * target, then renames it over the target. A restore works in two calls. prepareRestore copies the
 * source next to the database, checks that it opens with the password and holds only known
 * objects, runs a quick check, and brings it up to date. putInPlace then takes an exclusive lock,
 * closes the connection, renames the copy over the database, and keeps a hard link to the old file
 * until the reopen succeeds. The run functions add the confirmations, file dialogs and long-work
 * progress; the purge, reset and initialisation open a second connection with the same settings.
 */
#include "Maintenance.h"
#include "data/Schema.h"

#include "core/Error.h"
#include "data/DataModule.h"
#include "data/DatabaseFile.h"
#include "core/Progress.h"
#include "db/Connection.h"
#include "db/DatabaseCopy.h"
#include "db/Statement.h"
#include "ui/FileDialogs.h"
#include "ui/LongWork.h"
#include "ui/MessageBox.h"

#include "core/ProgramFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace maintenance {

namespace {

// The backup's and the restore's file dialogs.
const QString kBackupFilter = QStringLiteral("BAK文件|*.BAK|所有文件|*.*");

// Gives an absolute path in the local 8-bit encoding, which is what the POSIX calls below expect.
QByteArray native(const QString &path)
{
    return QFileInfo(path).absoluteFilePath().toLocal8Bit();
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Free bytes that an unprivileged process can use, f_bavail blocks times f_frsize; for example,
// 1000 blocks of 4096 bytes is 4,096,000. Returns -1 when statvfs fails.
qint64 diskFreeSpace(const QString &folder)
{
    struct statvfs st;
    if (::statvfs(native(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// Empty unless setFreeSpaceProbe has installed a function.
FreeSpaceProbe &freeSpaceProbe()
{
    static FreeSpaceProbe probe;
    return probe;
}

// An installed probe takes the place of the disk query.
qint64 freeSpace(const QString &folder)
{
    return freeSpaceProbe() ? freeSpaceProbe()(folder) : diskFreeSpace(folder);
}

// Why a restore was refused, as the operator reads it under the failure message.
const QString kNotMemberDatabase = QStringLiteral("所选文件不是本程序的会员数据库。");
const QString kOtherPassword = QStringLiteral("所选文件的数据库密码与本程序的不同（或文件头已损坏）。");
const QString kDamaged = QStringLiteral("所选文件已损坏。");
const QString kForeignObjects = QStringLiteral("所选文件含有本程序不会建立的表、视图或触发器。");
const QString kInUse = QStringLiteral("数据库文件正被其他程序（如数据库压缩工具）使用，请关闭后再试。");

// Every table, index and trigger that a version of this program made in a
// member database, with the table each belongs to; the restore takes no
// file holding anything else. Kept as a list, not taken from today's
// schema code, so that files of earlier versions stay accepted.
struct KnownObject {
    // These are compared with the type, name and tbl_name columns of sqlite_master, and all three
    // must match.
    const char *type;
    const char *name;
    const char *table;
};
constexpr KnownObject kKnownObjects[] = {
    {"table", "会员卡信息", "会员卡信息"},
    {"table", "操作员", "操作员"},
    {"table", "消费类别", "消费类别"},
    {"table", "流水记录", "流水记录"},
    {"table", "消费记录", "消费记录"},
    {"table", "挂失记录", "挂失记录"},
    {"table", "口头挂失记录", "口头挂失记录"},
    {"table", "团队", "团队"},
    {"table", "自动变卡", "自动变卡"},
    {"table", "列合计", "列合计"},
    // The engine's own table of the member key's last value.
    {"table", "sqlite_sequence", "sqlite_sequence"},
    {"index", "会员卡信息_会员卡号", "会员卡信息"},
    {"index", "会员卡信息_生日", "会员卡信息"},
    {"index", "会员卡信息_职业", "会员卡信息"},
    {"index", "会员卡信息_引荐人卡号", "会员卡信息"},
    {"index", "操作员_操作员", "操作员"},
    {"index", "消费类别_消费类别", "消费类别"},
    {"index", "流水记录_编号", "流水记录"},
    {"index", "流水记录_会员卡号", "流水记录"},
    {"index", "流水记录_日期", "流水记录"},
    {"index", "流水记录_增减原因", "流水记录"},
    {"index", "流水记录_兑换礼品", "流水记录"},
    {"index", "流水记录_引荐人卡号", "流水记录"},
    {"index", "流水记录_增减积分", "流水记录"},
    {"index", "消费记录_编号", "消费记录"},
    {"index", "消费记录_会员卡号", "消费记录"},
    {"index", "消费记录_日期", "消费记录"},
    {"index", "消费记录_消费项目", "消费记录"},
    {"index", "消费记录_引荐人卡号", "消费记录"},
    {"index", "消费记录_消费金额", "消费记录"},
    {"index", "挂失记录_旧卡号", "挂失记录"},
    {"index", "挂失记录_新卡号", "挂失记录"},
    {"index", "挂失记录_日期", "挂失记录"},
    {"index", "口头挂失记录_会员卡号", "口头挂失记录"},
    {"index", "口头挂失记录_口头挂失日期", "口头挂失记录"},
    {"index", "团队_卡号", "团队"},
    {"index", "团队_团队成员卡号", "团队"},
    // The kept totals' triggers write 列合计 alone.
    {"trigger", "流水记录_列合计_增", "流水记录"},
    {"trigger", "流水记录_列合计_删", "流水记录"},
    {"trigger", "流水记录_列合计_改", "流水记录"},
    {"trigger", "消费记录_列合计_增", "消费记录"},
    {"trigger", "消费记录_列合计_删", "消费记录"},
    {"trigger", "消费记录_列合计_改", "消费记录"},
};

// Whether every statement in a trigger's body writes 列合计 and nothing else.
bool writesOnlyTotals(const QString &sql)
{
    // Only the text after the first whole word BEGIN is scanned, so a trigger's header is never
    // read as a write; text without BEGIN fails.
    const qsizetype body = sql.indexOf(QRegularExpression(QStringLiteral("\\bBEGIN\\b"),
                                                          QRegularExpression::CaseInsensitiveOption));
    if (body < 0)
        return false;
    // Group 5 is the first token after INSERT, UPDATE, DELETE or REPLACE, skipping an "OR <word>"
    // and INTO or FROM; in `UPDATE "列合计" SET n=n+1` it is `"列合计"`.
    static const QRegularExpression write(QStringLiteral("\\b(INSERT|UPDATE|DELETE|REPLACE)\\b(\\s+(OR\\s+\\w+\\s+)?"
                                                         "(INTO|FROM)\\b)?\\s*(\\S+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Every write must name 列合计 once its quotes and brackets are removed; a body with no write at
    // all passes.
    for (auto it = write.globalMatch(sql, body); it.hasNext();) {
        QString target = it.next().captured(5);
        target.remove(u'"').remove(u'[').remove(u']').remove(u'`');
        if (target != QStringLiteral("列合计"))
            return false;
    }
    return true;
}

// Throws Error unless every object of the open database is one of kKnownObjects
// (or an index the engine made for a known table).
void checkKnownObjects(Connection &c)
{
    // Each row of sqlite_master, whether table, index, view or trigger, has to be accepted.
    Statement q(c, QStringLiteral("select type, name, tbl_name, sql from sqlite_master"));
    while (q.step()) {
        const QString type = q.column(0).asString();
        const QString name = q.column(1).asString();
        const QString table = q.column(2).asString();
        const auto known = std::find_if(std::begin(kKnownObjects), std::end(kKnownObjects), [&](const KnownObject &o) {
            return type == QLatin1String(o.type) && name == QString::fromUtf8(o.name)
                   && table == QString::fromUtf8(o.table);
        });
        bool accepted = known != std::end(kKnownObjects);
        // A trigger with a known name is also refused unless its body writes only the totals
        // table.
        if (accepted && type == QLatin1String("trigger"))
            accepted = writesOnlyTotals(q.column(3).asString());
        // Indexes that the engine names sqlite_autoindex_ are accepted when they belong to a table
        // in the list.
        if (!accepted && type == QLatin1String("index") && name.startsWith(QStringLiteral("sqlite_autoindex_")))
            accepted = std::any_of(std::begin(kKnownObjects), std::end(kKnownObjects), [&](const KnownObject &o) {
                return QLatin1String(o.type) == QLatin1String("table") && table == QString::fromUtf8(o.table);
            });
        if (!accepted)
            throw Error(kForeignObjects, QStringLiteral("%1 %2 (%3)").arg(type, name, table));
    }
}

// Whether a file that did not open with the key looks like an encrypted
// database: whole pages, and no plain SQLite header.
bool looksEncrypted(const QString &path)
{
    QFile f(path);
    // The size must be a whole number of 512-byte blocks: 4096 passes, 1000 fails, and so does a
    // file that will not open.
    if (!f.open(QIODevice::ReadOnly) || f.size() < 512 || f.size() % 512 != 0)
        return false;
    return !f.read(16).startsWith(QByteArrayLiteral("SQLite format 3"));
}

const QRegularExpression &restoreLeftover()
{
    // Files of this name in the database folder are removed as leftovers by removeLeftoverCopies.
    static const QRegularExpression name(QStringLiteral("^\\.restore\\.[A-Za-z0-9]{6}(\\.old)?$"));
    return name;
}

// Opens the source of a restore: a regular file only, so that a device or a
// pipe can neither hang the window nor fill the disk. Sets *size.
int openSource(const QString &source, qint64 *size)
{
    // O_NONBLOCK keeps the open of a pipe that has no writer from blocking; fstat then refuses
    // anything that is not a regular file.
    const int fd = ::open(native(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Error(QStringLiteral("无法读取文件“%1”。").arg(source), systemText(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error(QStringLiteral("“%1”不是普通文件。").arg(source));
    }
    *size = st.st_size;
    return fd;
}

// Copies size bytes from in to out and flushes them; bytes the source gains
// meanwhile are not taken. Reports the bytes copied.
void copyInto(int in, qint64 size, int out, Progress *progress)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    if (progress) {
        progress->setTotal(size);
        progress->setDone(0);
    }
    qint64 left = size;
    while (left > 0) {
        // Reads never go past the size taken from fstat, so bytes appended later are not copied.
        const ssize_t n = ::read(in, buffer.data(), size_t(std::min<qint64>(left, buffer.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Error(QStringLiteral("无法读取要恢复的文件。"), systemText(errno));
        // End of file before size bytes means the source shrank during the copy.
        if (n == 0)
            throw Error(QStringLiteral("要恢复的文件在复制时变短了。"));
        left -= n;
        const char *p = buffer.constData();
        qint64 rest = n;
        // Loops so that a partial write still writes all n bytes.
        while (rest > 0) {
            const ssize_t w = ::write(out, p, size_t(rest));
            if (w < 0 && errno == EINTR)
                continue;
            // A write that returns 0 is reported with the text for ENOSPC.
            if (w <= 0)
                throw Error(QStringLiteral("无法写入数据库文件夹。"), systemText(w < 0 ? errno : ENOSPC));
            p += w;
            rest -= w;
        }
        if (progress) {
            // Progress counts the bytes copied so far, and cancellation is checked after each
            // chunk of up to 1 MiB.
            progress->setDone(size - left);
            progress->checkCancel();
        }
    }
    // fsync puts the bytes on disk before the copy is opened, checked and renamed into place.
    if (::fsync(out) != 0)
        throw Error(QStringLiteral("无法写入数据库文件夹。"), systemText(errno));
}

} // namespace

const QStringList &memberTables()
{
    // The tables a member database must have; checkMemberDatabase passes them as requiredTables,
    // and 列合计 is not among them.
    static const QStringList tables = {"会员卡信息", "操作员", "消费类别", "流水记录", "消费记录",
                                       "挂失记录",   "口头挂失记录", "团队", "自动变卡"};
    return tables;
}

void setFreeSpaceProbe(FreeSpaceProbe probe)
{
    // An empty probe brings back the statvfs query.
    freeSpaceProbe() = std::move(probe);
}

void removeLeftoverCopies(const QString &databaseFolder)
{
    programfiles::removeLeftovers(databaseFolder, restoreLeftover());
}

dbcopy::SourceFile backupSource(Connection &connection)
{
    // A copy is refused while the connection has a transaction open.
    if (connection.inTransaction())
        throw DbError(QStringLiteral("事务进行中，不能复制数据库。"));
    return dbcopy::sourceOf(connection);
}

void backupFile(const dbcopy::SourceFile &source, const QString &target, Progress *progress)
{
    // Restore leftovers beside the source are removed first, then stale backup temporaries in the
    // target's folder.
    removeLeftoverCopies(QFileInfo(source.path).absolutePath());
    const QString checked = programfiles::checkTarget(target);
    const QFileInfo info(checked);
    programfiles::removeLeftovers(info.absolutePath(),
                                  QRegularExpression(QStringLiteral("^\\..+\\.bak\\.[A-Za-z0-9]{6}$")));
    QByteArray temp;
    // Held open, and so locked, until the copy is in place.
    const int fd = programfiles::makeLockedTemporary(info.absolutePath(), info.fileName(), &temp);
    const QString tempName = QString::fromLocal8Bit(temp);
    try {
        dbcopy::copyFile(source, tempName, progress);
        // The target is checked again after the copy, which can take long; a failure there drops
        // the temporary file as well.
        programfiles::checkTarget(target);
    } catch (...) {
        ::unlink(temp.constData());
        ::close(fd);
        throw;
    }
    // Once the copy is complete the rename cannot be cancelled.
    if (progress)
        progress->setCancellable(false);
    const bool replaced = Connection::replaceFile(tempName, checked);
    if (!replaced)
        ::unlink(temp.constData());
    ::close(fd);
    if (!replaced)
        throw Error(QStringLiteral("无法写入文件“%1”。").arg(target), systemText(errno));
}

void backupDatabase(Connection &connection, const QString &target)
{
    backupFile(backupSource(connection), target, nullptr);
}

// Opens the file with the password, the required tables and the current schema, and turns an open
// failure into a reason the operator can read.
void checkMemberDatabase(const QString &path, const QString &password, Progress *progress)
{
    Connection c;
    ConnectionSettings settings;
    settings.dataSource = path;
    settings.password = password;
    settings.requiredTables.assign(memberTables().begin(), memberTables().end());
    settings.requiredSchema = QString::fromUtf8(schema::kSql);
    try {
        c.open(settings);
    } catch (const DbError &e) {
        const QString detail = e.message() + (e.detail().isEmpty() ? QString() : u' ' + e.detail());
        // The low byte of the code is SQLite's primary result code, so extended codes fall into
        // these cases as well.
        switch (e.code() & 0xff) {
        case SQLITE_NOTADB:
            // The key did not open the file: whole pages without a plain header point to another
            // password, anything else means it is not a member database.
            throw DbError(looksEncrypted(path) ? kOtherPassword : kNotMemberDatabase, e.code(), detail);
        case SQLITE_CORRUPT:
            throw DbError(kDamaged, e.code(), detail);
        case 0: // the file's tables are not those of a member database
            throw DbError(kNotMemberDatabase, 0, detail);
        // Any other failure is rethrown unchanged.
        default:
            throw;
        }
    }
    checkKnownObjects(c);
    // The check reads each page once: the connection's large page cache
    // would only cost the allocating of it.
    c.exec(QStringLiteral("PRAGMA cache_size=-2048"));
    // Each page carries its own authentication code, so a page damaged in
    // any way fails its read; the quick check reads every page in use.
    if (!dbcopy::passes(c, dbcopy::Check::Quick, progress))
        throw DbError(kDamaged);
}

// The moved-from object is left with no path and fd -1, so dropping it does nothing.
RestoreCopy::RestoreCopy(RestoreCopy &&other) noexcept : path_(std::move(other.path_)), fd_(other.fd_)
{
    other.path_.clear();
    other.fd_ = -1;
}

RestoreCopy &RestoreCopy::operator=(RestoreCopy &&other) noexcept
{
    if (this != &other) {
        // The copy this object held is unlinked before it takes over the other one.
        drop();
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        other.path_.clear();
        other.fd_ = -1;
    }
    return *this;
}

void RestoreCopy::drop()
{
    // Does nothing without an open fd, that is after placed, after a move, or a second time.
    if (fd_ < 0)
        return;
    ::unlink(path_.constData());
    ::close(fd_);
    fd_ = -1;
}

void RestoreCopy::unlock()
{
    // The fd stays open; only the lock is released, so the rewrite can have the file.
    if (fd_ >= 0)
        ::flock(fd_, LOCK_UN);
}

void RestoreCopy::relock()
{
    // The name may hold another file now (the rewrite renames its copy in).
    const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(QStringLiteral("无法读取要恢复的文件。"), systemText(errno));
    // Shared, as the copy's own lock: enough to keep it from the leftovers' removal.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        throw Error(QStringLiteral("无法读取要恢复的文件。"), systemText(errno));
    }
    // The fd held until now is closed only after the file now at the path is open and locked.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

void RestoreCopy::placed()
{
    // After the rename the path no longer names the copy, so the fd is closed without unlinking.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

namespace {

// The copy brought up to date as the desk's open would, reporting on progress.
void bringUpToDate(RestoreCopy &copy, const QString &password, Progress *progress)
{
    const QString path = QString::fromLocal8Bit(copy.path());
    // The rewrite in the current format needs the file to itself.
    copy.unlock();
    {
        Connection c;
        keepSchemaCurrent(c);
        // The open runs its update work through this runner, reporting on the caller's progress or
        // on a local one when there is none.
        c.setUpdateRunner([&](const std::function<void(Progress &)> &work) {
            Progress own;
            work(progress ? *progress : own);
        });
        // The connection closes at the end of this scope, before relock opens the file again.
        c.open({path, password});
    }
    copy.relock();
}

} // namespace

RestoreCopy prepareRestore(const QString &database, const QString &password, const QString &source, Progress *progress)
{
    const QString folder = QFileInfo(database).absolutePath();
    // Old copies are removed first, so they take no space that the new copy needs.
    removeLeftoverCopies(folder);

    qint64 size = 0;
    int in = openSource(source, &size);
    const qint64 free = freeSpace(folder);
    // An unknown free space (-1) does not block the restore; 10 MB free for a 20 MB source does.
    if (free >= 0 && free < size) {
        ::close(in);
        throw Error(QStringLiteral("磁盘空间不足，无法恢复“%1”。").arg(source));
    }

    // The copy is made and checked beside the database, so that putting it
    // in place is one rename. It stays open, and so locked, to the end.
    QByteArray temp;
    RestoreCopy copy;
    try {
        const int fd = programfiles::makeLockedTemporary(folder, QStringLiteral("restore"), &temp);
        copy = RestoreCopy(temp, fd);
        // The source is read up to the size fstat gave and then closed at once; in = -1 stops the
        // catch from closing it a second time.
        copyInto(in, size, fd, progress);
        ::close(in);
        in = -1;
        // The file is checked before it is brought up to date, so only a valid member database
        // gets rewritten.
        checkMemberDatabase(QString::fromLocal8Bit(temp), password, progress);
        bringUpToDate(copy, password, progress);
    } catch (...) {
        // Closed once only: another thread may have been given the number since.
        if (in >= 0)
            ::close(in);
        throw;
    }
    return copy;
}

void putInPlace(Connection &connection, RestoreCopy &copy, const std::function<bool()> &beforeClose)
{
    // The settings are copied now because the connection is closed and reopened below.
    const ConnectionSettings settings = connection.settings();
    const QString database = settings.dataSource;
    const QByteArray databaseName = native(database);
    const QByteArray temp = copy.path();
    // Nothing is closed while another program holds the file.
    if (!connection.lockExclusive()) {
        copy.drop();
        throw Error(kInUse);
    }
    // beforeClose returning false stops the restore before anything is closed, and the lock is
    // given back.
    if (beforeClose && !beforeClose()) {
        connection.unlockExclusive();
        copy.drop();
        throw Error(QStringLiteral("窗口没有关闭。"));
    }

    connection.close();
    // A non-blocking flock on the closed file fails when another program holds it; the database is
    // then reopened unchanged.
    const int lock = ::open(databaseName.constData(), O_RDONLY | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0)
            ::close(lock);
        copy.drop();
        connection.reopen();
        throw Error(kInUse);
    }
    // The old file stays reachable until the restored one has opened.
    const QByteArray old = temp + ".old";
    // The hard link keeps the old contents under the copy's name plus ".old"; if the link fails,
    // kept is false and there is nothing to fall back on.
    const bool kept = ::link(databaseName.constData(), old.constData()) == 0;
    // Closed cleanly, the database has no journal; one left over would be
    // played into the restored file.
    ::unlink((databaseName + "-journal").constData());
    const bool replaced = Connection::replaceFile(QString::fromLocal8Bit(temp), database);
    if (!replaced) {
        // errno is saved before close and unlink can change it.
        const int error = errno;
        ::close(lock);
        copy.drop();
        if (kept)
            ::unlink(old.constData());
        connection.reopen();
        throw Error(QStringLiteral("无法替换数据库文件。"), systemText(error));
    }
    copy.placed();
    try {
        // If the restored file will not open, the old file is renamed back through its link and
        // reopened, and the error is still rethrown.
        connection.reopen();
    } catch (...) {
        // The old file is locked by `lock`; it must be free to open again.
        ::close(lock);
        if (!kept)
            throw;
        Connection::replaceFile(QString::fromLocal8Bit(old), database);
        connection.reopen();
        throw;
    }
    // On success the link to the old file is removed and the lock is released.
    if (kept)
        ::unlink(old.constData());
    ::close(lock);
}

void restoreDatabase(Connection &connection, const QString &source, const std::function<bool()> &beforeClose)
{
    const ConnectionSettings settings = connection.settings();
    // The password comes from the current connection, so the backup must open with the same key.
    RestoreCopy copy = prepareRestore(settings.dataSource, settings.password, source, nullptr);
    putInPlace(connection, copy, beforeClose);
}

void resetPoints(Connection &connection)
{
    // A single update sets the points of every card to 0.
    Statement(connection, QStringLiteral("update 会员卡信息 set 积分=0")).exec();
}

namespace {

// A statement of a long removal, and the one counting the rows it changes.
struct CountedStatement {
    const char *sql;
    const char *count;
};

// Runs the statements in the connection's transaction, each with the
// parameters given; the progress counts the rows they change.
void runCounted(Connection &connection, std::initializer_list<CountedStatement> statements, Statement::Params params,
                Progress *progress)
{
    // One row count per statement, taken before any statement runs.
    std::vector<qint64> rows(statements.size(), 0);
    if (progress) {
        qint64 total = 0;
        size_t i = 0;
        for (const CountedStatement &s : statements) {
            Statement count(connection, QString::fromUtf8(s.count), params);
            rows[i] = count.step() ? qint64(count.column(0).asFloat()) : 0;
            // Each statement weighs its row count plus 1, so one that changes nothing still moves
            // the bar: counts of 5, 0 and 2 give a total of 10.
            total += rows[i++] + 1;
        }
        progress->setTotal(total);
        progress->setDone(0);
        progress->checkCancel(); // not offered: only the tests' hook looks
    }
    size_t i = 0;
    for (const CountedStatement &s : statements) {
        Statement(connection, QString::fromUtf8(s.sql), params).exec();
        if (progress) {
            // Each statement advances by its own weight, so done equals total after the last one.
            progress->advance(rows[i] + 1);
            progress->checkCancel();
        }
        ++i;
    }
}

} // namespace

void initialise(Connection &connection, Progress *progress)
{
    Transaction transaction(connection);
    // Everything runs in the one transaction and is committed only after the new administrator row
    // is in.
    runCounted(connection,
               {
                   {"delete  from 挂失记录 ", "select count(*) from 挂失记录"},
                   {"delete  from 口头挂失记录 ", "select count(*) from 口头挂失记录"},
                   {"delete  from 流水记录 ", "select count(*) from 流水记录"},
                   {"delete  from 会员卡信息 ", "select count(*) from 会员卡信息"},
                   {"delete  from 消费记录 ", "select count(*) from 消费记录"},
                   {"delete  from 消费类别 ", "select count(*) from 消费类别"},
                   {"delete  from 团队 ", "select count(*) from 团队"},
                   {"update 自动变卡 set 自动变卡='否'", "select 0"},
                   {"delete  from 操作员 ", "select count(*) from 操作员"},
               },
               {}, progress);

    // Builds the column list 操作员, 姓名, 密码, "1" … "21" and the matching parameters :op, :name, :pw,
    // :f1 … :f21.
    QString columns = QStringLiteral("操作员, 姓名, 密码");
    QString values = QStringLiteral(":op, :name, :pw");
    for (int flag = 1; flag <= 21; ++flag) {
        columns += QStringLiteral(", \"%1\"").arg(flag);
        values += QStringLiteral(", :f%1").arg(flag);
    }
    Statement administrator(connection, QStringLiteral("insert into 操作员 (%1) values (%2)").arg(columns, values),
                            {{QStringLiteral("op"), QStringLiteral("0001")},
                             {QStringLiteral("name"), QStringLiteral("系统管理员")},
                             {QStringLiteral("pw"), QString()}});
    // The new administrator gets all 21 flags set, with an empty password.
    for (int flag = 1; flag <= 21; ++flag)
        administrator.bind(QStringLiteral("f%1").arg(flag), true);
    administrator.exec();
    transaction.commit();
}

void purgeBefore(Connection &connection, const QDate &day, Progress *progress)
{
    Transaction transaction(connection);
    // Only rows dated before the given day are removed, from these three tables.
    runCounted(connection,
               {
                   {"delete from 挂失记录 where 日期 < :d", "select count(*) from 挂失记录 where 日期 < :d"},
                   {"delete from 口头挂失记录 where 口头挂失日期 < :d",
                    "select count(*) from 口头挂失记录 where 口头挂失日期 < :d"},
                   {"delete from 流水记录 where 日期 < :d", "select count(*) from 流水记录 where 日期 < :d"},
               },
               {{QStringLiteral("d"), day}}, progress);
    transaction.commit();
}

void runOnOwnConnection(const ui::LongWorkRequest &request, const std::function<void(Connection &, Progress &)> &work)
{
    // The settings are read before the long work, and the work then opens a connection of its own
    // with them.
    const ConnectionSettings settings = dataModule->connection.settings();
    ui::runLongWork(request, [&](Progress &progress) {
        Connection connection;
        connection.open(settings);
        work(connection, progress);
    });
}

void runPurge(const QDate &day)
{
    runOnOwnConnection({QStringLiteral("删除历史记录"), QStringLiteral("正在删除历史记录……")},
                       [&](Connection &c, Progress &progress) { purgeBefore(c, day, &progress); });
}

void runBackup(QString &dialogFileName)
{
    ui::FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("另存为");
    request.filter = kBackupFilter;
    // dialogFileName is read and updated, so the next dialog opens on the last name chosen.
    request.fileName = dialogFileName;
    const ui::FileDialogResult result = ui::runFileDialog(request);
    if (!result.accepted || result.fileName.isEmpty())
        return;
    dialogFileName = result.fileName;
    // ".bak" is always appended: "a" becomes "a.bak", and "a.BAK" becomes "a.BAK.bak".
    const QString target = result.fileName + QStringLiteral(".bak");
    try {
        // The source is taken before the long work starts, so a transaction in progress refuses
        // the backup before any dialog appears.
        const dbcopy::SourceFile source = backupSource(dataModule->connection);
        const ui::LongWorkOutcome outcome
            = ui::runLongWork({QStringLiteral("数据备份"), QStringLiteral("正在备份数据……"), true},
                              [&](Progress &progress) { backupFile(source, target, &progress); });
        if (outcome == ui::LongWorkOutcome::Cancelled) {
            ui::message(QStringLiteral("已取消备份，没有写入备份文件。"), QStringLiteral("提示！"), ui::Icon::Information);
            return;
        }
    } catch (const std::exception &e) {
        // Any failure is logged and shown as one general failure box.
        logError(e);
        ui::message(QStringLiteral("备份数据失败，请重试！!"), QStringLiteral("错误！"), ui::Icon::Error);
        return;
    }
    ui::message(QStringLiteral("备份数据成功！"), QStringLiteral("提示！"), ui::Icon::Information);
}

void runRestore(QString &dialogFileName, const std::function<bool()> &closeChildWindows)
{
    if (ui::message(QStringLiteral("数据库恢复将要覆盖原来数据库中所有的数据，继续吗？"), QStringLiteral("数据恢复"),
                    ui::Icon::Question, ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    ui::FileDialogRequest request;
    request.title = QStringLiteral("打开");
    request.filter = kBackupFilter;
    request.fileName = dialogFileName;
    const ui::FileDialogResult result = ui::runFileDialog(request);
    if (!result.accepted || result.fileName.isEmpty())
        return;
    dialogFileName = result.fileName;
    try {
        const ConnectionSettings settings = dataModule->connection.settings();
        // The copy is made inside the work and used by the second function, which puts it in place
        // on the program's connection after closing the child windows.
        std::optional<RestoreCopy> copy;
        const ui::LongWorkOutcome outcome = ui::runLongWork(
            {QStringLiteral("数据恢复"), QStringLiteral("正在检查备份文件……"), true},
            [&](Progress &progress) {
                copy = prepareRestore(settings.dataSource, settings.password, result.fileName, &progress);
                // From here on the database is replaced: no cancel.
                progress.setCancellable(false);
                progress.setTotal(0);
                progress.setLabel(QStringLiteral("正在恢复数据……"));
            },
            [&] { putInPlace(dataModule->connection, *copy, closeChildWindows); });
        if (outcome == ui::LongWorkOutcome::Cancelled) {
            ui::message(QStringLiteral("已取消恢复，数据库没有改变。"), QStringLiteral("提示！"), ui::Icon::Information);
            return;
        }
    } catch (const std::exception &e) {
        logError(e);
        // operatorText gives the reason for the failure, such as the wrong password or a damaged
        // file, under the message.
        ui::message(QStringLiteral("恢复数据失败，请重试！!"), QStringLiteral("错误！"), ui::Icon::Error, ui::Buttons::Ok,
                    operatorText(e));
        return;
    }
    ui::message(QStringLiteral("恢复数据成功！"), QStringLiteral("提示！"), ui::Icon::Information);
}

void runPointsReset()
{
    if (ui::message(QStringLiteral("确实进行积分手动清零？"), QStringLiteral("清零询问"), ui::Icon::Question,
                    ui::Buttons::YesNo)
        != ui::Answer::Yes)
        return;
    // Nothing is reset unless the operator confirms twice, first with Yes and then with OK.
    if (ui::message(QStringLiteral("确实进行积分手动清零？该操作将使全部会员的积分变为0，该操作不可恢复！请谨慎操作！"),
                    QStringLiteral("清零提示"), ui::Icon::Question, ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    runOnOwnConnection({QStringLiteral("积分手动清零"), QStringLiteral("正在清零积分……")},
                       [](Connection &c, Progress &) { resetPoints(c); });
    ui::message(QStringLiteral("积分手动清零成功！"), QStringLiteral("提示！"), ui::Icon::Information);
}

void runInitialisation()
{
    if (ui::message(QStringLiteral("确实进行数据初始化？该操作将清空数据库的全部内容，该操作不可恢复！请谨慎操作！"),
                    QStringLiteral("数据初始化"), ui::Icon::Question, ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    // This runs on a connection of its own, and initialise clears the tables and creates the
    // administrator in a single transaction.
    runOnOwnConnection({QStringLiteral("数据初始化"), QStringLiteral("正在初始化数据……")},
                       [](Connection &c, Progress &progress) { initialise(c, &progress); });
    ui::message(QStringLiteral("初始化成功！"), QStringLiteral("提示"), ui::Icon::Information);
}

}
