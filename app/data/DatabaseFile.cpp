#include "DatabaseFile.h"

#include "core/Error.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace schema {
extern const char *const kSql;
}

void createMemberDatabase(const QString &path, const QString &password)
{
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("数据库文件“%1”已经存在。").arg(path));
    if (password.isEmpty())
        throw DbError(QStringLiteral("没有提供数据库密码。"));
    QDir().mkpath(QFileInfo(path).absolutePath());

    const QByteArray native = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    // Made here first so that the database, and the journal that takes its
    // mode, are private from the first byte.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DbError(QStringLiteral("无法建立数据库“%1”。").arg(path));
    ::close(fd);

    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString failure;
    if (rc == SQLITE_OK) {
        const QByteArray key = password.toUtf8();
        rc = sqlite3_key(db, key.constData(), key.size());
    }
    if (rc == SQLITE_OK) {
        char *err = nullptr;
        rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN;", nullptr, nullptr, &err);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, schema::kSql, nullptr, nullptr, &err);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, &err);
        if (rc != SQLITE_OK)
            failure = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
    } else {
        failure = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    }
    sqlite3_close(db);
    if (!failure.isEmpty()) {
        QFile::remove(path);
        throw DbError(QStringLiteral("无法建立数据库“%1”：%2").arg(path, failure));
    }
}
