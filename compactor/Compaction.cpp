#include "Compaction.h"

#include "core/Error.h"
#include "core/ProgramFolder.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "settings/Settings.h"

#include <QFileInfo>
#include <QStringList>

#include <cerrno>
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

QString quoted(const QString &name)
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

// Every table of the file with its row count.
QList<QPair<QString, double>> tableRows(Connection &c)
{
    Query q(&c, QStringLiteral("tables"));
    q.prepareStatement(QStringLiteral("select name from sqlite_master where type = 'table' order by name")).open();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.field(QStringLiteral("name")).asString();
    QList<QPair<QString, double>> rows;
    for (const QString &name : names) {
        q.prepareStatement(QStringLiteral("select count(*) as n from %1").arg(quoted(name))).open();
        rows.append({name, q.field(QStringLiteral("n")).asFloat()});
    }
    q.close();
    return rows;
}

void checkCopy(const Plan &plan, const QList<QPair<QString, double>> &expected)
{
    Connection copy;
    ConnectionSettings settings;
    settings.dataSource = plan.destination;
    settings.password = plan.password;
    settings.exclusive = true;
    copy.open(settings);
    if (!copy.passesIntegrityCheck())
        throw DbError(QStringLiteral("压缩后的数据库没有通过完整性检查。"));
    if (tableRows(copy) != expected)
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

    const QList<QPair<QString, double>> expected = tableRows(source);
    try {
        source.exportCopy(plan.destination);
        checkCopy(plan, expected);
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
