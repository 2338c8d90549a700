#include "Maintenance.h"

#include "core/Error.h"
#include "data/dm1frm.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "mainfrm.h"
#include "ui/FileDialogs.h"
#include "ui/MessageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace maintenance {

namespace {

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Connection &c) : c_(c) { c_.beginTrans(); }
    ~Transaction()
    {
        if (committed_)
            return;
        try {
            c_.rollbackTrans();
        } catch (const std::exception &) {
            // The error that ended the transaction is the one reported.
        }
    }
    void commit()
    {
        c_.commitTrans();
        committed_ = true;
    }

private:
    Connection &c_;
    bool committed_ = false;
};

QByteArray native(const QString &path)
{
    return QFileInfo(path).absoluteFilePath().toLocal8Bit();
}

// Makes a new private file with a unique name in folder; returns its
// descriptor and sets path.
int makeTemporary(const QString &folder, const QString &stem, QByteArray *path)
{
    QByteArray pattern = native(folder + u'/' + stem) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw Error(QStringLiteral("无法在“%1”中建立临时文件。").arg(folder));
    *path = pattern;
    return fd;
}

// Copies the bytes of source into fd and flushes them.
void copyInto(const QString &source, int fd)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取文件“%1”。").arg(source));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw Error(QStringLiteral("无法读取文件“%1”。").arg(source));
        if (n == 0)
            break;
        const char *p = buffer.constData();
        qint64 left = n;
        while (left > 0) {
            const ssize_t w = ::write(fd, p, static_cast<size_t>(left));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                throw Error(QStringLiteral("无法写入数据库文件夹。"));
            p += w;
            left -= w;
        }
    }
    if (::fsync(fd) != 0)
        throw Error(QStringLiteral("无法写入数据库文件夹。"));
}

} // namespace

const QStringList &memberTables()
{
    static const QStringList tables = {"会员卡信息", "操作员", "消费类别", "流水记录", "消费记录",
                                       "挂失记录",   "口头挂失记录", "团队", "自动变卡"};
    return tables;
}

void backupDatabase(Connection &connection, const QString &target)
{
    const QFileInfo info(target);
    QByteArray temp;
    ::close(makeTemporary(info.absolutePath(), u'.' + info.fileName(), &temp));
    // The copy makes its own file, from its first byte private.
    ::unlink(temp.constData());
    const QString tempName = QString::fromLocal8Bit(temp);
    try {
        connection.exportCopy(tempName);
    } catch (...) {
        ::unlink(temp.constData());
        throw;
    }
    if (!Connection::replaceFile(tempName, target)) {
        ::unlink(temp.constData());
        throw Error(QStringLiteral("无法写入文件“%1”。").arg(target));
    }
}

void checkMemberDatabase(const QString &path, const QString &password)
{
    Connection c;
    ConnectionSettings settings;
    settings.dataSource = path;
    settings.password = password;
    settings.requiredTables.assign(memberTables().begin(), memberTables().end());
    c.open(settings);
    if (!c.passesIntegrityCheck())
        throw DbError(QStringLiteral("数据库文件已损坏。"));
}

void restoreDatabase(Connection &connection, const QString &source, const std::function<bool()> &beforeClose)
{
    const ConnectionSettings settings = Connection::parseConnectionString(connection.connectionString());
    const QString database = settings.dataSource;
    const QString folder = QFileInfo(database).absolutePath();
    const QByteArray databaseName = native(database);

    // The copy is made and checked beside the database, so that putting it
    // in place is one rename.
    QByteArray temp;
    const int fd = makeTemporary(folder, QStringLiteral(".restore"), &temp);
    try {
        copyInto(source, fd);
        ::close(fd);
        checkMemberDatabase(QString::fromLocal8Bit(temp), settings.password);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.constData());
        throw;
    }
    if (beforeClose && !beforeClose()) {
        ::unlink(temp.constData());
        throw Error(QStringLiteral("窗口没有关闭。"));
    }

    connection.close();
    const int lock = ::open(databaseName.constData(), O_RDONLY | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0)
            ::close(lock);
        ::unlink(temp.constData());
        connection.open();
        throw Error(QStringLiteral("数据库文件正被其他程序使用。"));
    }
    // The old file stays reachable until the restored one has opened.
    const QByteArray old = temp + ".old";
    const bool kept = ::link(databaseName.constData(), old.constData()) == 0;
    // Closed cleanly, the database has no journal; one left over would be
    // played into the restored file.
    ::unlink((databaseName + "-journal").constData());
    const bool replaced = Connection::replaceFile(QString::fromLocal8Bit(temp), database);
    ::close(lock);
    if (!replaced) {
        ::unlink(temp.constData());
        if (kept)
            ::unlink(old.constData());
        connection.open();
        throw Error(QStringLiteral("无法替换数据库文件。"));
    }
    try {
        connection.open();
    } catch (...) {
        if (!kept)
            throw;
        Connection::replaceFile(QString::fromLocal8Bit(old), database);
        connection.open();
        throw;
    }
    if (kept)
        ::unlink(old.constData());
}

void resetPoints(Query &scratch)
{
    scratch.prepareStatement(QStringLiteral("update 会员卡信息 set 积分=0")).execSql();
}

void initialise(Query &scratch)
{
    static const char *const statements[] = {
        "delete  from 挂失记录 ",   "delete  from 口头挂失记录 ", "delete  from 流水记录 ",
        "delete  from 会员卡信息 ", "delete  from 消费记录 ",     "delete  from 消费类别 ",
        "delete  from 团队 ",       "update 自动变卡 set 自动变卡='否'", "delete  from 操作员 ",
    };
    Transaction transaction(*scratch.connection());
    for (const char *sql : statements)
        scratch.prepareStatement(QString::fromUtf8(sql)).execSql();

    QString columns = QStringLiteral("操作员, 姓名, 密码");
    QString values = QStringLiteral(":op, :name, :pw");
    for (int flag = 1; flag <= 21; ++flag) {
        columns += QStringLiteral(", \"%1\"").arg(flag);
        values += QStringLiteral(", :f%1").arg(flag);
    }
    scratch.prepareStatement(QStringLiteral("insert into 操作员 (%1) values (%2)").arg(columns, values),
                             {{QStringLiteral("op"), QStringLiteral("0001")},
                              {QStringLiteral("name"), QStringLiteral("系统管理员")},
                              {QStringLiteral("pw"), QString()}});
    for (int flag = 1; flag <= 21; ++flag)
        scratch.setParam(QStringLiteral("f%1").arg(flag), true);
    scratch.execSql();
    transaction.commit();
}

void purgeBefore(Query &scratch, const QDate &day)
{
    static const char *const statements[] = {
        "delete from 挂失记录 where 日期 < :d",
        "delete from 口头挂失记录 where 口头挂失日期 < :d",
        "delete from 流水记录 where 日期 < :d",
    };
    Transaction transaction(*scratch.connection());
    for (const char *sql : statements)
        scratch.prepareStatement(QString::fromUtf8(sql), {{QStringLiteral("d"), day}}).execSql();
    transaction.commit();
}

void runBackup(QString &dialogFileName)
{
    ui::FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("另存为");
    request.filter = TMAIN::kBackupFilter;
    request.fileName = dialogFileName;
    const ui::FileDialogResult result = ui::runFileDialog(request);
    if (!result.accepted || result.fileName.isEmpty())
        return;
    dialogFileName = result.fileName;
    try {
        backupDatabase(DM1->ADOConnection1, result.fileName + QStringLiteral(".bak"));
    } catch (const std::exception &) {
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
    request.filter = TMAIN::kBackupFilter;
    request.fileName = dialogFileName;
    const ui::FileDialogResult result = ui::runFileDialog(request);
    if (!result.accepted || result.fileName.isEmpty())
        return;
    dialogFileName = result.fileName;
    bool restored = true;
    try {
        restoreDatabase(DM1->ADOConnection1, result.fileName, closeChildWindows);
    } catch (const std::exception &) {
        restored = false;
    }
    // Whatever the outcome, a member looked up before may be gone.
    DM1->endAllCardHolders();
    if (!restored) {
        ui::message(QStringLiteral("恢复数据失败，请重试！!"), QStringLiteral("错误！"), ui::Icon::Error);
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
    if (ui::message(QStringLiteral("确实进行积分手动清零？该操作将使全部会员的积分变为0，该操作不可恢复！请谨慎操作！"),
                    QStringLiteral("清零提示"), ui::Icon::Question, ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    resetPoints(DM1->ADOall);
    ui::message(QStringLiteral("积分手动清零成功！"), QStringLiteral("提示！"), ui::Icon::Information);
}

void runInitialisation()
{
    if (ui::message(QStringLiteral("确实进行数据初始化？该操作将清空数据库的全部内容，该操作不可恢复！请谨慎操作！"),
                    QStringLiteral("数据初始化"), ui::Icon::Question, ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    initialise(DM1->ADOall);
    DM1->endAllCardHolders();
    ui::message(QStringLiteral("初始化成功！"), QStringLiteral("提示"), ui::Icon::Information);
}

}
