/*
 * Maps an engine result code to a Kind and a Kind to the sentence the operator reads. make joins
 * both into a DbError that keeps the code and the engine's own text. fromHandle feeds make with
 * the last error of a handle.
 */
#include "EngineError.h"

#include <sqlite3.h>

namespace dberror {

Kind kindOf(int code, const QString &engineText)
{
    // Masking with 0xff takes the primary code from an extended one, so SQLITE_IOERR_READ (10 | 1
    // << 8 = 266) counts as Io and any extended busy code counts as Busy.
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
    case SQLITE_CONSTRAINT:
        return Kind::Constraint;
    case SQLITE_IOERR:
        return Kind::Io;
    case SQLITE_NOMEM:
        return Kind::NoMemory;
    // SQLITE_ERROR is general: only texts naming a missing table or column make it Schema, and any
    // other text falls to Other.
    case SQLITE_ERROR:
        // A file whose tables lack what the program asks of them.
        if (engineText.startsWith(QLatin1String("no such column")) || engineText.startsWith(QLatin1String("no such table"))
            || engineText.contains(QLatin1String(" has no column named ")))
            return Kind::Schema;
        break;
    default:
        break;
    }
    return Kind::Other;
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
    case Kind::Constraint:
        return QStringLiteral("数据不符合数据库的约束，没有保存。");
    case Kind::Schema:
        return QStringLiteral("数据库的表结构与本程序不符，请恢复正确的数据库文件。");
    case Kind::Io:
        return QStringLiteral("读写数据库文件时出错，请检查磁盘。");
    case Kind::NoMemory:
        return QStringLiteral("内存不足，数据库操作没有完成。");
    case Kind::Other:
        break;
    }
    return QStringLiteral("数据库操作失败。");
}

DbError make(int code, const QString &engineText)
{
    return DbError(sentence(kindOf(code, engineText)), code, engineText);
}

DbError fromHandle(sqlite3 *db)
{
    // The engine leaves no handle when it could not allocate one, so that case is reported as out
    // of memory.
    if (!db)
        return make(SQLITE_NOMEM, QStringLiteral("out of memory"));
    return make(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

}
