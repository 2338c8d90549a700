#include "EngineError.h"

#include <sqlite3.h>

namespace dberror {

Kind kindOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Busy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return Kind::ReadOnly;
    case SQLITE_FULL:
        return Kind::DiskFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Kind::Damaged;
    case SQLITE_CANTOPEN:
        return Kind::CannotOpen;
    default:
        return Kind::Other;
    }
}

QString sentence(Kind kind)
{
    switch (kind) {
    case Kind::Busy:
        return QStringLiteral("数据库正被其他程序使用，请稍后再试。");
    case Kind::ReadOnly:
        return QStringLiteral("数据库文件或它所在的文件夹是只读的，不能保存。");
    case Kind::DiskFull:
        return QStringLiteral("磁盘已满，不能保存。");
    case Kind::Damaged:
        return QStringLiteral("数据库文件已损坏。");
    case Kind::CannotOpen:
        return QStringLiteral("无法打开数据库文件或它的日志文件，请检查文件和文件夹的权限。");
    case Kind::Other:
        break;
    }
    return QString();
}

QString message(int code, const QString &engineText)
{
    const QString lead = sentence(kindOf(code));
    if (lead.isEmpty())
        return engineText;
    return lead + u'\n' + engineText;
}

DbError make(int code, const QString &engineText)
{
    return DbError(message(code, engineText), code);
}

DbError fromHandle(sqlite3 *db)
{
    if (!db)
        return DbError(QStringLiteral("out of memory"), SQLITE_NOMEM);
    return make(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

}
