#include "DatabaseFile.h"
#include "Schema.h"

#include "db/Connection.h"
#include "core/Error.h"
#include "ui/LongWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

void createMemberDatabase(const QString &path, const QString &password)
{
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("数据库文件“%1”已经存在。").arg(path));
    if (password.isEmpty())
        throw DbError(QStringLiteral("没有提供数据库密码。"));
    QDir().mkpath(QFileInfo(path).absolutePath());

    // An empty file opens as a new database in the connection's format;
    // made here first so that it is private from its first byte.
    const QByteArray native = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DbError(QStringLiteral("无法建立数据库“%1”。").arg(path));
    ::close(fd);
    try {
        Connection c;
        c.open({path, password});
        c.beginTrans();
        c.exec(QString::fromUtf8(schema::kSql));
        c.commitTrans();
        // Opened again as the program opens it: the key column is made.
        c.close();
        keepSchemaCurrent(c);
        c.open({path, password});
    } catch (const Error &e) {
        QFile::remove(path);
        throw DbError(QStringLiteral("无法建立数据库“%1”：%2").arg(path, e.message()));
    }
}

const std::vector<IndexSpec> &addedIndexes()
{
    // The card replacement points every referral at the new number; rows
    // without a referrer stay out, as in the schema. The lists' footers sum
    // the amounts from their indexes.
    const QString where = QStringLiteral("引荐人卡号 <> ''");
    static const std::vector<IndexSpec> indexes = {
        {QStringLiteral("流水记录_增减积分"), QStringLiteral("流水记录"), {QStringLiteral("增减积分")}},
        {QStringLiteral("消费记录_消费金额"), QStringLiteral("消费记录"), {QStringLiteral("消费金额")}},
        {QStringLiteral("会员卡信息_引荐人卡号"), QStringLiteral("会员卡信息"), {QStringLiteral("引荐人卡号")}, where},
        {QStringLiteral("流水记录_引荐人卡号"), QStringLiteral("流水记录"), {QStringLiteral("引荐人卡号")}, where},
        {QStringLiteral("消费记录_引荐人卡号"), QStringLiteral("消费记录"), {QStringLiteral("引荐人卡号")}, where},
    };
    return indexes;
}

const QStringList &retiredIndexes()
{
    static const QStringList indexes;
    return indexes;
}

const QStringList &retiredTables()
{
    // Totals an earlier version kept by triggers for the lists' footers;
    // the footers sum the amount indexes now.
    static const QStringList tables = {QStringLiteral("列合计")};
    return tables;
}

const std::vector<KeyColumnSpec> &keyColumns()
{
    // A member looked up earlier is told from a later member given the same
    // card number by this key, which no other row ever gets.
    static const std::vector<KeyColumnSpec> keys = {{QStringLiteral("会员卡信息"), QStringLiteral("会员编号")}};
    return keys;
}

void keepSchemaCurrent(Connection &c)
{
    c.setKeyColumns(keyColumns());
    c.setRetiredTables(retiredTables());
    c.setEnsuredIndexes(addedIndexes());
    c.setRetiredIndexes(retiredIndexes());
}

void showUpdatesAtOpen(Connection &c)
{
    c.setUpdateRunner([](const std::function<void(Progress &)> &work) {
        ui::runLongWork({QStringLiteral("数据库升级"), QStringLiteral("正在升级数据库……")}, work);
    });
}
