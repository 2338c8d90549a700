// Files from outside the program: names an operator chooses for an export, a
// backup or a restore, and a settings file that is not what it should be.
// Nothing may be written into the program's own files, nothing may hang,
// and every refusal is a Chinese box.

#include "ChineseText.h"
#include "DeskFixture.h"
#include "FileSizeLimit.h"
#include "HotelTestMain.h"
#include "TestSql.h"

#include "admin/Maintenance.h"
#include "core/Error.h"
#include "data/DataModule.h"
#include "db/Connection.h"
#include "MainWindow.h"
#include "members/AllMembersWindow.h"
#include "members/NewMemberWindow.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "text/Gbk.h"
#include "ui/FileDialogs.h"
#include "ui_MainWindow.h"
#include "ui_AllMembersWindow.h"
#include "ui_NewMemberWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

namespace {

// Ends the test program when a step does not return in time: a hang is a
// failure, not a stuck run.
class Watchdog {
public:
    explicit Watchdog(const char *what, int seconds = 60)
        : thread_([this, what, seconds] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "FAIL: %s did not return within %d s\n", what, seconds);
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// What a name is, without following it: its kind, and where a link leads.
QString entryOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    return QStringLiteral("mode %1 inode %2").arg(st.st_mode, 0, 8).arg(st.st_ino);
}

// Bytes this process has written since it started (write calls of any kind).
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A character device for a test: a private node of the system's null or
// zero device in folder where this process may make one, so that a writer
// that replaced it would harm nothing of the system; else the system's own
// (which a process that may not make nodes cannot replace either).
QString device(const QString &folder, const char *name)
{
    const QString path = folder + QStringLiteral("/dev-") + QLatin1String(name);
    const unsigned minor = QByteArray(name) == "null" ? 3 : 5;
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0)
        return path;
    return QStringLiteral("/dev/") + QLatin1String(name);
}

void makeFifo(const QString &path)
{
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
}

void link(const QString &target, const QString &name, bool hard)
{
    const QByteArray t = QFile::encodeName(target), n = QFile::encodeName(name);
    QVERIFY2((hard ? ::link(t.constData(), n.constData()) : ::symlink(t.constData(), n.constData())) == 0,
             qPrintable(name));
}

const MessageRequest kBackupFailed{"备份数据失败，请重试！!", "错误！", Icon::Error, Buttons::Ok};
const MessageRequest kRestoreQuestion{"数据库恢复将要覆盖原来数据库中所有的数据，继续吗？", "数据恢复", Icon::Question,
                                      Buttons::OkCancel};
const MessageRequest kRestoreFailed{"恢复数据失败，请重试！!", "错误！", Icon::Error, Buttons::Ok};

// Answers every file dialog with one name.
class Dialogs {
public:
    explicit Dialogs(const QString &name, int filterIndex = 5)
    {
        ui::setFileDialogHandler([name, filterIndex](const ui::FileDialogRequest &) {
            return ui::FileDialogResult{true, name, filterIndex};
        });
    }
    ~Dialogs() { ui::setFileDialogHandler({}); }
};

} // namespace

class TestOutsideFiles : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writtenFilesNeverReachProgramFiles_data();
    void writtenFilesNeverReachProgramFiles();
    void restoreRefusesHostileSources_data();
    void restoreRefusesHostileSources();
    void hostileSettingsFile_data();
    void hostileSettingsFile();
    void leftoverCopiesGo_data();
    void leftoverCopiesGo();

private:
    QString journal() const { return folder_->databasePath() + QStringLiteral("-journal"); }
};

void TestOutsideFiles::init()
{
    setUpDesk({.operatorNumber = "0001"});
    testExec("insert into 会员卡信息 (会员卡号, 会员姓名) values ('1001', '张三')");
}

void TestOutsideFiles::cleanup()
{
    maintenance::setFreeSpaceProbe({});
    tearDownDesk();
}

void TestOutsideFiles::writtenFilesNeverReachProgramFiles_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("kind");
    for (const char *operation : {"export", "backup"}) {
        for (const char *kind : {"symlink to database", "symlink to journal", "symlink to settings",
                                 "hard link to database", "hard link to journal", "hard link to settings", "fifo",
                                 "device"}) {
            // A backup is never taken while a save holds the journal.
            if (QByteArray(operation) == "backup" && QByteArray(kind) == "hard link to journal")
                continue;
            QTest::addRow("%s: %s", operation, kind) << QString::fromLatin1(operation) << QString::fromLatin1(kind);
        }
    }
}

// The name chosen for an export or a backup leads to one of the program's
// files or is no regular file: refused with a Chinese box, nothing written.
void TestOutsideFiles::writtenFilesNeverReachProgramFiles()
{
    QFETCH(QString, operation);
    QFETCH(QString, kind);
    const bool exporting = operation == QLatin1String("export");
    // The export names the file itself; the backup appends ".bak".
    const QString chosen = folder_->file(exporting ? "link2.xls" : "link2");
    const QString target = exporting ? chosen : chosen + QStringLiteral(".bak");
    const QString settingsFile = folder_->file("myini.ini");

    // Another program's save keeps a journal beside the database meanwhile.
    Connection other;
    if (kind.contains(QLatin1String("journal")) && kind.startsWith(QLatin1String("hard"))) {
        other.open({folder_->databasePath(), TestFolder::kPassword});
        other.beginTrans();
        other.exec("insert into 团队 (卡号) values ('x')");
        QVERIFY(QFile::exists(journal()));
    }
    if (kind.endsWith(QLatin1String("database")))
        link(folder_->databasePath(), target, kind.startsWith(QLatin1String("hard")));
    else if (kind.endsWith(QLatin1String("journal")))
        link(journal(), target, kind.startsWith(QLatin1String("hard")));
    else if (kind.endsWith(QLatin1String("settings")))
        link(settingsFile, target, kind.startsWith(QLatin1String("hard")));
    else if (kind == QLatin1String("fifo"))
        makeFifo(target);
    else if (kind == QLatin1String("device"))
        link(device(folder_->path(), "null"), target, false);

    const QByteArray database = bytesOf(folder_->databasePath());
    const QByteArray journalBytes = bytesOf(journal());
    const QByteArray settings = bytesOf(settingsFile);
    const QString entry = entryOf(target);
    const QStringList databaseFolder = QDir(folder_->file("database")).entryList(QDir::AllEntries | QDir::Hidden);
    const QStringList programFolder = QDir(folder_->path()).entryList(QDir::AllEntries | QDir::Hidden);

    Dialogs dialogs(chosen);
    {
        Watchdog watchdog("the write");
        if (exporting) {
            auto *list = openChild<AllMembersWindow>(main_->ui->openAllMembersAction);
            list->ui->exportButton->click();
        } else {
            main_->ui->backupAction->trigger();
        }
    }

    QCOMPARE(prompts_->asked().size(), 1);
    const MessageRequest box = prompts_->last();
    if (exporting) {
        QCOMPARE(box.icon, Icon::Error);
        QCOMPARE(box.title, ui::applicationTitle());
        QVERIFY2(chineseOnly(box.text), qPrintable(box.text));
    } else {
        QCOMPARE(box, kBackupFailed);
    }
    QCOMPARE(entryOf(target), entry);
    QCOMPARE(bytesOf(folder_->databasePath()), database);
    QCOMPARE(bytesOf(journal()), journalBytes);
    QCOMPARE(bytesOf(settingsFile), settings);
    QCOMPARE(QDir(folder_->file("database")).entryList(QDir::AllEntries | QDir::Hidden), databaseFolder);
    QCOMPARE(QDir(folder_->path()).entryList(QDir::AllEntries | QDir::Hidden), programFolder);
    if (other.isOpen())
        other.rollbackTrans();
}

void TestOutsideFiles::restoreRefusesHostileSources_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"endless device", "fifo without writer", "wrong-shaped database",
                             "does not fit on the disk", "database in use"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// A restore that cannot go ahead changes nothing: the database, the open
// windows and what was typed in them stay, and no copy fills the disk.
void TestOutsideFiles::restoreRefusesHostileSources()
{
    QFETCH(QString, kind);
    const QString source = folder_->file("source.bak");
    Connection other;
    if (kind == QLatin1String("endless device")) {
        link(device(folder_->path(), "zero"), source, false);
    } else if (kind == QLatin1String("fifo without writer")) {
        makeFifo(source);
    } else if (kind == QLatin1String("wrong-shaped database")) {
        // Every table there, keyed with the password, but with the wrong columns.
        QFile empty(source);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        Connection c;
        c.open({source, TestFolder::kPassword});
        for (const QString &table : maintenance::memberTables())
            c.exec(QStringLiteral("create table %1 (x text)").arg(table));
    } else {
        maintenance::backupDatabase(dm_->connection, source);
        if (kind == QLatin1String("does not fit on the disk"))
            maintenance::setFreeSpaceProbe([size = QFileInfo(source).size()](const QString &) { return size - 1; });
        else
            other.open({folder_->databasePath(), TestFolder::kPassword});
    }
    testExec("insert into 会员卡信息 (会员卡号) values ('2002')");

    // A window with something typed into it.
    auto *member = openChild<NewMemberWindow>(main_->ui->openNewMemberAction);
    member->ui->nameEdit->setText(QStringLiteral("李四"));
    const QByteArray database = bytesOf(folder_->databasePath());
    const QStringList databaseFolder = QDir(folder_->file("database")).entryList(QDir::AllEntries | QDir::Hidden);

    Dialogs dialogs(source, 1);
    const qint64 writtenBefore = bytesWritten();
    {
        // Were an endless source copied, it would stop here, not at the disk's end.
        FileSizeLimit limit(64 << 20);
        Watchdog watchdog("the restore");
        main_->ui->restoreAction->trigger();
    }
    const qint64 written = bytesWritten() - writtenBefore;

    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kRestoreQuestion, kRestoreFailed}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(captions(main_), QStringList{QStringLiteral("新增/修改会员信息")});
    QCOMPARE(member->ui->nameEdit->text(), QStringLiteral("李四"));
    QCOMPARE(bytesOf(folder_->databasePath()), database);
    QCOMPARE(QDir(folder_->file("database")).entryList(QDir::AllEntries | QDir::Hidden), databaseFolder);
    QVERIFY2(written < (1 << 20), qPrintable(QString::number(written)));
    QVERIFY(dm_->connection.isOpen());
    QCOMPARE(testValue("select count(*) from 会员卡信息").asFloat(), 2.0);
}

void TestOutsideFiles::hostileSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"fifo", "link to endless device", "oversized", "link to database", "hard link to database"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// A settings file that is no regular file of a sensible size reads as
// missing, at once; a write never goes through to the database.
void TestOutsideFiles::hostileSettingsFile()
{
    QFETCH(QString, kind);
    const QString path = settings::filePath();
    QVERIFY(QFile::remove(path));
    if (kind == QLatin1String("fifo")) {
        makeFifo(path);
    } else if (kind == QLatin1String("link to endless device")) {
        link(device(folder_->path(), "zero"), path, false);
    } else if (kind == QLatin1String("oversized")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2 << 20, ';'));
        f.write(gbk::toGbk(QStringLiteral("\r\n[程序参数]\r\n店铺名称=远方\r\n")));
    } else {
        link(folder_->databasePath(), path, kind.startsWith(QLatin1String("hard")));
    }
    const QByteArray database = bytesOf(folder_->databasePath());
    const QString entry = entryOf(path);
    {
        Watchdog watchdog("reading the settings");
        QCOMPARE(settings::readString(settings::kShopName, QStringLiteral("默认")), QStringLiteral("默认"));
        QCOMPARE(settings::readBool(settings::kRemind, true), true);
        QVERIFY_THROWS_EXCEPTION(Error, settings::writeString(settings::kShopName, QStringLiteral("新名")));
    }
    QCOMPARE(bytesOf(folder_->databasePath()), database);
    QCOMPARE(entryOf(path), entry);
}

void TestOutsideFiles::leftoverCopiesGo_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("next start") << "start";
    QTest::newRow("next backup") << "backup";
    QTest::newRow("next restore") << "restore";
}

// Copies that killed backups and restores left behind are removed at the
// next start, backup or restore; a copy still being written is kept.
void TestOutsideFiles::leftoverCopiesGo()
{
    QFETCH(QString, when);
    const QString backups = folder_->file("backups");
    QVERIFY(QDir().mkdir(backups));
    const QString good = folder_->file("good.bak");
    maintenance::backupDatabase(dm_->connection, good);
    const QByteArray fill(1 << 16, 'x');
    const QStringList leftovers = {folder_->file("database/.restore.Ab12Cd"),
                                   folder_->file("database/.restore.Ab12Cd.old"), backups + "/.2024-5-6.bak.Zz9yY8",
                                   backups + "/.x.bak.bak.q1W2e3"};
    const QStringList kept = {folder_->file("database/.restore.keep"), backups + "/.notes.txt.Zz9yY8",
                              backups + "/2024-5-6.bak", folder_->file("database/.restore.Busy01")};
    for (const QString &path : leftovers + kept) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fill);
    }
    // A copy another process is still writing holds its lock.
    const int busy = ::open(QFile::encodeName(kept.last()).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(busy >= 0 && ::flock(busy, LOCK_EX | LOCK_NB) == 0);

    if (when == QLatin1String("start")) {
        // The start ends at the login dialog, closed here.
        QTimer::singleShot(0, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        MainWindow second;
        QVERIFY(!second.start());
        QVERIFY(dataModule->connection.isOpen());
    } else if (when == QLatin1String("backup")) {
        Dialogs dialogs(backups + "/2024-5-6");
        main_->ui->backupAction->trigger();
        QCOMPARE(prompts_->last().text, QStringLiteral("备份数据成功！"));
    } else {
        Dialogs dialogs(good, 1);
        main_->ui->restoreAction->trigger();
        QCOMPARE(prompts_->last().text, QStringLiteral("恢复数据成功！"));
    }
    ::close(busy);
    // The database folder's at each of the three; those beside backups at the next backup.
    for (const QString &path : leftovers)
        QCOMPARE(QFile::exists(path), !path.contains(QLatin1String("/database/")) && when != QLatin1String("backup"));
    for (const QString &path : kept)
        QVERIFY2(QFile::exists(path), qPrintable(path));
}

HOTEL_TEST_MAIN(TestOutsideFiles)
#include "tst_outsidefiles.moc"
