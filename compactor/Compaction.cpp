#include "Compaction.h"

#include "core/Error.h"
#include "core/ProgramFolder.h"
#include "db/Connection.h"
#include "settings/Settings.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
void checkCopy(const Plan &plan, Connection &source)
{
    Connection copy;
    ConnectionSettings settings;
    settings.dataSource = plan.destination;
    settings.password = plan.password;
    settings.exclusive = true;
    copy.open(settings);
    if (!copy.passesIntegrityCheck())
        throw DbError(QStringLiteral("压缩后的数据库没有通过完整性检查。"));
    copy.close();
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

void run(const Plan &plan)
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
        source.exportCopy(plan.destination);
        checkCopy(plan, source);
    } catch (...) {
        ::unlink(destination.constData());
        ::unlink((destination + "-journal").constData());
        throw;
    }
    // One step: the source name holds the old file or the new one, never neither.
    if (!Connection::replaceFile(plan.destination, plan.source)) {
        ::unlink(destination.constData());
        throw Error(QStringLiteral("无法用压缩后的数据库替换原数据库。"));
    }
    source.close();
}

}
