#include "Compaction.h"

#include "core/Error.h"
#include "core/ProgramFolder.h"
#include "core/Progress.h"
#include "db/Connection.h"
#include "db/DatabaseCopy.h"
#include "settings/Settings.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace compaction {

namespace {

QByteArray native(const QString &path)
{
    return QFileInfo(path).absoluteFilePath().toLocal8Bit();
}

void removeFile(const QByteArray &path)
{
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        throw Error(QStringLiteral("无法删除文件“%1”。").arg(QString::fromLocal8Bit(path)));
}

// Opens the copy as the application would and checks it against the
// source: the integrity check, then the schema and every table's rows.
void checkCopy(const Plan &plan, Connection &source, Progress *progress)
{
    Connection copy;
    ConnectionSettings settings;
    settings.dataSource = plan.destination;
    settings.password = plan.password;
    settings.exclusive = true;
    copy.open(settings);
    if (!dbcopy::passes(copy, dbcopy::Check::Full, progress))
        throw DbError(QStringLiteral("压缩后的数据库没有通过完整性检查。"));
    copy.close();
    if (progress)
        progress->checkCancel();
    if (!source.sameRowsIn(plan.destination))
        throw DbError(QStringLiteral("压缩后的数据库与原数据库的记录数不同。"));
}

} // namespace

Plan plan()
{
    Plan p;
    p.source = programfolder::file(QStringLiteral("database/database.mdb"));
    p.destination = programfolder::file(QStringLiteral("database/aa.mdb"));
    p.password = settings::readString(settings::kDatabasePassword, QString());
    return p;
}

void run(const Plan &plan, Progress *progress)
{
    {
        // The application holds a shared lock while it has the file open.
        const int fd = ::open(native(plan.source).constData(), O_RDONLY | O_CLOEXEC);
        const bool inUse = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0)
            ::close(fd);
        if (inUse)
            throw DbError(QStringLiteral("数据库正被会员积分管理程序使用，请先退出该程序再压缩。"));
    }
    Connection source;
    ConnectionSettings settings;
    settings.dataSource = plan.source;
    settings.password = plan.password;
    // While the application has the file open this fails, and nothing is touched.
    settings.exclusive = true;
    source.open(settings);

    const QByteArray destination = native(plan.destination);
    // A journal left beside an old copy would be played into the new one.
    removeFile(destination + "-journal");
    removeFile(destination);

    try {
        {
            // The bar follows the copy's size against the source's; the copy
            // comes out smaller, by what the compaction saves.
            struct stat st;
            const qint64 total = ::stat(native(plan.source).constData(), &st) == 0 ? qint64(st.st_size) : 0;
            if (progress)
                progress->setTotal(total);
            dbcopy::EngineProgress watch(source.handle(), progress, [&] {
                struct stat now;
                if (::stat(destination.constData(), &now) == 0)
                    progress->setDone(std::min<qint64>(now.st_size, total));
            });
            try {
                source.exportCopy(plan.destination);
            } catch (const DbError &) {
                if (watch.wasCancelled())
                    throw Cancelled();
                throw;
            }
            if (progress)
                progress->checkCancel();
        }
        checkCopy(plan, source, progress);
        // A cancel asked for during the last check still counts.
        if (progress)
            progress->checkCancel();
    } catch (...) {
        ::unlink(destination.constData());
        ::unlink((destination + "-journal").constData());
        throw;
    }
    if (progress)
        progress->setCancellable(false);
    // One step: the source name holds the old file or the new one, never neither.
    if (!Connection::replaceFile(plan.destination, plan.source)) {
        ::unlink(destination.constData());
        throw Error(QStringLiteral("无法用压缩后的数据库替换原数据库。"));
    }
    source.close();
}

}
