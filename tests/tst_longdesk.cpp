// Long work at the desk: backup, restore, the import of members and the
// compaction show their progress while the event loop turns, and a cancel
// leaves every file and row as it was.

#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "TestSql.h"
#include "LongWorkWatch.h"

#include "Compaction.h"
#include "CompactorWindow.h"
#include "admin/Maintenance.h"
#include "admin/MaintenanceWindow.h"
#include "ui_MaintenanceWindow.h"
#include "data/DatabaseFile.h"
#include "data/DataModule.h"
#include "core/Progress.h"
#include "db/Connection.h"
#include "db/ListModel.h"
#include "ui/LongWork.h"
#include "members/ImportMembersDialog.h"
#include "ui/FileDialogs.h"
#include "ui_CompactorWindow.h"
#include "ui_ImportMembersDialog.h"
#include "ui_MainWindow.h"
#include "xls/Biff8Writer.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTest>
#include <QThread>

using ui::Icon;
using ui::MessageRequest;
using Then = LongWorkWatch::Then;

namespace {

// The expected prompts: each test compares prompts_->asked() against a list of these, so the list
// fixes which prompts appear, how many, and in what order.
const MessageRequest kBackupOk{"备份数据成功！", "提示！", Icon::Information, ui::Buttons::Ok};
const MessageRequest kBackupCancelled{"已取消备份，没有写入备份文件。", "提示！", Icon::Information, ui::Buttons::Ok};
const MessageRequest kRestoreQuestion{"数据库恢复将要覆盖原来数据库中所有的数据，继续吗？", "数据恢复", Icon::Question,
                                      ui::Buttons::OkCancel};
const MessageRequest kRestoreOk{"恢复数据成功！", "提示！", Icon::Information, ui::Buttons::Ok};
const MessageRequest kRestoreCancelled{"已取消恢复，数据库没有改变。", "提示！", Icon::Information, ui::Buttons::Ok};
const MessageRequest kImportOk{"从EXCEL批量导入会员档案成功!", "提示", Icon::Information, ui::Buttons::Ok};
const MessageRequest kImportCancelled{"已取消导入，没有导入任何会员档案。", "提示", Icon::Information, ui::Buttons::Ok};
const MessageRequest kCompactOk{"压缩数据成功！", "提示", Icon::Information, ui::Buttons::Ok};
const MessageRequest kCompactCancelled{"已取消压缩，数据库没有改变。", "提示", Icon::Information, ui::Buttons::Ok};

// A file that is missing or won't open gives an empty array rather than an error, so a later
// QCOMPARE against saved bytes fails instead of the test stopping.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every row of every member table, as text.
QStringList everyRow(Connection &c)
{
    // Rows are read in rowid order per table, so two databases holding the same data give equal
    // lists line for line; each entry reads "table:field|field|…".
    QStringList rows;
    for (const QString &table : maintenance::memberTables()) {
        Statement s(c, QStringLiteral("select * from %1 order by rowid").arg(table));
        while (s.step()) {
            QStringList fields;
            for (int i = 0; i < s.columnCount(); ++i)
                fields << s.column(i).asString();
            rows << table + u':' + fields.join(u'|');
        }
    }
    return rows;
}

// Enough rows that each long step takes a while: some megabytes.
void fill(Connection &c, int rows)
{
    // One transaction around all inserts, so the whole fill commits once instead of once per
    // statement.
    c.beginTrans();
    for (int i = 0; i < rows; ++i) {
        // Every tenth pass adds a member card, so fill(c, 20000) makes 2000 cards, numbered
        // 100000, 100010, and so on. The long address and reason strings make the file big enough
        // for the long steps to take time.
        if (i % 10 == 0)
            testExec(c, QStringLiteral("insert into 会员卡信息 (会员卡号, 会员姓名, 会员生日, 地址) "
                                       "values (:c, :n, '1980-1-2', :a)"),
                        {{"c", QString::number(100000 + i)}, {"n", QStringLiteral("会员%1").arg(i)},
                         {"a", QString(80, u'路')}});
        // Each ledger row points at the card of its group of ten: for i = 37, 37 / 10 * 10 = 30,
        // giving card 100030, which pass 30 created. 编号 is zero-padded to ten digits, so i = 42
        // gives "0000000042".
        testExec(c, QStringLiteral("insert into 流水记录 (编号, 会员卡号, 增减积分, 增减原因) values (:s, :c, 1, :r)"),
                    {{"s", QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'))},
                     {"c", QString::number(100000 + i / 10 * 10)}, {"r", QString(60, u'x')}});
    }
    c.commitTrans();
}

// Answers the file dialogs with one name.
class Dialogs {
public:
    // Every file dialog shown while this object lives is answered as accepted with the given name.
    // The destructor clears the handler, so the answer holds only within the enclosing scope.
    explicit Dialogs(const QString &name)
    {
        ui::setFileDialogHandler([name](const ui::FileDialogRequest &) { return ui::FileDialogResult{true, name, 1}; });
    }
    ~Dialogs() { ui::setFileDialogHandler({}); }
};

// A workbook of members with new card numbers.
QString workbook(const QString &path, int members)
{
    // Row 0 holds the headers from ImportMembersDialog::columns(). Rows 1 to members fill only
    // columns 0, 2, 5 and 6.
    Biff8Writer book(QStringLiteral("sheet1"));
    const QStringList &columns = ImportMembersDialog::columns();
    for (int c = 0; c < columns.size(); ++c)
        book.setCell(0, c, columns.at(c));
    for (int r = 1; r <= members; ++r) {
        // Card numbers start at 900001, away from fill's 100000 range; importShowsProgress counts
        // them with like '9%'.
        book.setCell(r, 0, QString::number(900000 + r));
        book.setCell(r, 2, QStringLiteral("新会员%1").arg(r));
        // 1 + r % 28 keeps the day between 1 and 28, so every March date is valid.
        book.setCell(r, 5, QStringLiteral("1990-3-%1").arg(1 + r % 28));
        book.setCell(r, 6, double(r % 100));
    }
    book.save(path);
    return path;
}

} // namespace

// init gives each slot a fresh, shown desk with 20000 ledger rows and 2000 cards. cleanup tears it
// down again.
class TestLongDesk : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void backupShowsProgress();
    void cancelledBackupChangesNothing();
    void restoreShowsProgress();
    void cancelledRestoreChangesNothing();
    void importShowsProgress();
    void cancelledImportChangesNothing();
    void compactionShowsProgress_data();
    void compactionShowsProgress();
    void initialisationShowsProgress();
    void purgeShowsProgress();
    void upgradeAtOpenShowsProgress();
    void restoredEarlierBackupIsUpgradedBehindTheCheck();
    void listLoadingWaitsForLongWork();

private:
    void makeEarlier(Connection &c);
    void checkShown(const LongWorkWatch &watch, const QString &label, const QString &title);
};

void TestLongDesk::init()
{
    setUpDesk({.show = true});
    // The purge and list tests rely on this count: 20000 ledger rows, half of them dated back by
    // purgeShowsProgress.
    fill(dm_->connection, 20000);
}

void TestLongDesk::cleanup()
{
    tearDownDesk();
}

// The dialog showed, modal, saying what was done, with 取消, while the
// timer started before kept firing.
void TestLongDesk::checkShown(const LongWorkWatch &watch, const QString &label, const QString &title)
{
    // At least three ticks while shown means the event loop kept turning during the work.
    // labels.value(0) is the first label shown and is empty if none was shown. titles must hold
    // exactly one entry, so exactly one dialog appeared.
    QVERIFY(watch.held());
    QVERIFY(watch.ticksWhileShown >= 3);
    QVERIFY(watch.modal);
    QVERIFY(watch.cancelOffered);
    QCOMPARE(watch.labels.value(0), label);
    QCOMPARE(watch.titles, QStringList{title});
}

void TestLongDesk::backupShowsProgress()
{
    Dialogs dialogs(folder_->file("备份"));
    {
        // The watch lives only inside this block, around the one triggered action; prompts and
        // files are checked after it ends.
        LongWorkWatch watch;
        main_->ui->backupAction->trigger();
        checkShown(watch, QStringLiteral("正在备份数据……"), QStringLiteral("数据备份"));
    }
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kBackupOk});
    Connection copy;
    // The dialog was answered with the bare name, and the backup is read back from that name with
    // ".bak" added. It must open with the same password and hold the same rows.
    copy.open({folder_->file("备份.bak"), TestFolder::kPassword});
    QCOMPARE(everyRow(copy), everyRow(dm_->connection));
}

void TestLongDesk::cancelledBackupChangesNothing()
{
    // A file is already at the backup's target name; after the cancel it must still hold its old
    // contents.
    const QString bak = folder_->file("备份.bak");
    {
        QFile f(bak);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier backup");
    }
    const QByteArray database = bytes(folder_->databasePath());
    // Hidden files are listed too, so a leftover temporary or journal file from the cancelled
    // backup would make the comparison fail.
    const QStringList files = QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden);
    Dialogs dialogs(folder_->file("备份"));
    {
        LongWorkWatch watch(Then::Cancel);
        main_->ui->backupAction->trigger();
        checkShown(watch, QStringLiteral("正在备份数据……"), QStringLiteral("数据备份"));
    }
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kBackupCancelled});
    QCOMPARE(bytes(bak), QByteArray("earlier backup"));
    QCOMPARE(bytes(folder_->databasePath()), database);
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden), files);
}

void TestLongDesk::restoreShowsProgress()
{
    const QString bak = folder_->file("good.bak");
    // The backup is made directly, not through the window. The deletion then gives the restore
    // something to bring back.
    maintenance::backupDatabase(dm_->connection, bak);
    const QStringList saved = everyRow(dm_->connection);
    testExec("delete from 流水记录");
    Dialogs dialogs(bak);
    {
        LongWorkWatch watch;
        main_->ui->restoreAction->trigger();
        checkShown(watch, QStringLiteral("正在检查备份文件……"), QStringLiteral("数据恢复"));
    }
    // The question comes first, then the success message; the restored rows must equal those saved
    // before the delete.
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kRestoreQuestion, kRestoreOk}));
    QCOMPARE(everyRow(dm_->connection), saved);
}

void TestLongDesk::cancelledRestoreChangesNothing()
{
    const QString bak = folder_->file("good.bak");
    maintenance::backupDatabase(dm_->connection, bak);
    // Deleting every even rowid makes the live data differ from the backup, so a restore that went
    // through anyway would show.
    testExec("delete from 流水记录 where rowid % 2 = 0");
    const QStringList rows = everyRow(dm_->connection);
    const QByteArray database = bytes(folder_->databasePath());
    // An open window stays open: nothing was closed for the restore.
    main_->ui->openBirthdaysAction->trigger();
    QCOMPARE(main_->mdiArea->subWindowList().size(), 1);
    Dialogs dialogs(bak);
    {
        LongWorkWatch watch(Then::Cancel);
        main_->ui->restoreAction->trigger();
        checkShown(watch, QStringLiteral("正在检查备份文件……"), QStringLiteral("数据恢复"));
    }
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kRestoreQuestion, kRestoreCancelled}));
    QCOMPARE(bytes(folder_->databasePath()), database);
    QCOMPARE(everyRow(dm_->connection), rows);
    // The database folder must still hold only database.mdb, with no copy of the backup left
    // beside it.
    QCOMPARE(QDir(folder_->file("database")).entryList(QDir::Files | QDir::Hidden), QStringList{"database.mdb"});
    QCOMPARE(main_->mdiArea->subWindowList().size(), 1);
    // The program goes on with its file: a save lands in it.
    QVERIFY(saveStatements(*dm_, [] { testExec("insert into 团队 (卡号) values ('x')"); }, {}));
}

void TestLongDesk::importShowsProgress()
{
    // 3000 members is enough for the import to pass several progress ticks.
    const QString path = workbook(folder_->file("导入.xls"), 3000);
    ImportMembersDialog dialog;
    // Set while the dialog exists and cleared before it goes out of scope.
    importMembersDialog = &dialog;
    dialog.show();
    dialog.ui->pathEdit->setText(path);
    {
        LongWorkWatch watch;
        dialog.ui->importButton->click();
        // The first member is at sheet row index 1, under the header, and the label counts from 1,
        // so it reads row 2.
        checkShown(watch, QStringLiteral("正在导入第 2 行……"), QStringLiteral("导入会员档案"));
    }
    importMembersDialog = nullptr;
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kImportOk});
    // Exactly 3000 cards in the 9 range means no member was skipped.
    QCOMPARE(testValue("select count(*) from 会员卡信息 where 会员卡号 like '9%'").asFloat(), 3000.0);
}

void TestLongDesk::cancelledImportChangesNothing()
{
    const QString path = workbook(folder_->file("导入.xls"), 3000);
    const QStringList rows = everyRow(dm_->connection);
    ImportMembersDialog dialog;
    importMembersDialog = &dialog;
    dialog.show();
    dialog.ui->pathEdit->setText(path);
    {
        LongWorkWatch watch(Then::Cancel);
        dialog.ui->importButton->click();
        checkShown(watch, QStringLiteral("正在导入第 2 行……"), QStringLiteral("导入会员档案"));
    }
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kImportCancelled});
    QCOMPARE(everyRow(dm_->connection), rows);
    // The dialog stays as it was, and the import can be run again.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.ui->pathEdit->text(), path);
    // The recorder is cleared and the import runs again without a watch, to completion; a single
    // success prompt shows the cancel left nothing behind.
    prompts_->clear();
    dialog.ui->importButton->click();
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kImportOk});
    importMembersDialog = nullptr;
}

void TestLongDesk::compactionShowsProgress_data()
{
    // The same test runs once to completion and once cancelled.
    QTest::addColumn<bool>("cancel");
    QTest::newRow("through") << false;
    QTest::newRow("cancelled") << true;
}

void TestLongDesk::compactionShowsProgress()
{
    QFETCH(bool, cancel);
    // The tool runs with the program closed.
    const QStringList rows = everyRow(dm_->connection);
    tearDownDesk();
    prompts_ = new PromptRecorder;
    folder_ = new TestFolder;
    {
        Connection c;
        c.open({folder_->databasePath(), TestFolder::kPassword});
        fill(c, 20000);
    }
    // Saved bytes are compared only in the cancelled case; a compaction that completes rewrites
    // the file.
    const QByteArray database = bytes(folder_->databasePath());
    CompactorWindow form;
    form.show();
    {
        LongWorkWatch watch(cancel ? Then::Cancel : Then::GoOn);
        form.ui->compactButton->click();
        checkShown(watch, QStringLiteral("正在整理数据……"), QStringLiteral("Zentavo软件ACCESS数据库压缩工具"));
    }
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{cancel ? kCompactCancelled : kCompactOk});
    // Whichever way it ends, the folder holds only the database file afterwards.
    QCOMPARE(QDir(folder_->file("database")).entryList(QDir::Files | QDir::Hidden), QStringList{"database.mdb"});
    if (cancel) {
        QCOMPARE(bytes(folder_->databasePath()), database);
        QVERIFY(form.isVisible());
    }
    Connection c;
    c.open({folder_->databasePath(), TestFolder::kPassword});
    QCOMPARE(everyRow(c), rows);
}

const MessageRequest kInitialiseQuestion{"确实进行数据初始化？该操作将清空数据库的全部内容，该操作不可恢复！请谨慎操作！",
                                         "数据初始化", Icon::Question, ui::Buttons::OkCancel};
const MessageRequest kInitialiseOk{"初始化成功！", "提示", Icon::Information, ui::Buttons::Ok};
const MessageRequest kPurgeQuestion{"确实删除历史记录？该操作不可恢复！", "删除历史记录", Icon::None, ui::Buttons::OkCancel};
const MessageRequest kPurgeOk{"删除成功！", "提示！", Icon::Information, ui::Buttons::Ok};

// What the version before left in a file: the kept totals, no amount index.
void TestLongDesk::makeEarlier(Connection &c)
{
    // Adds the totals table, an insert trigger on the ledger that updates it, and drops the amount
    // index. Every insert into 流水记录 after this fires the trigger.
    c.exec(QStringLiteral("create table 列合计 (表名 TEXT NOT NULL, 列名 TEXT NOT NULL, 合计 REAL);"
                          "create trigger 流水记录_列合计_增 after insert on 流水记录 begin "
                          "update 列合计 set 合计 = 合计 + 1; end;"
                          "drop index 流水记录_增减积分;"));
}

void TestLongDesk::initialisationShowsProgress()
{
    {
        LongWorkWatch watch;
        main_->ui->initialiseAction->trigger();
        QVERIFY(watch.held());
        QVERIFY(watch.ticksWhileShown >= 3);
        QVERIFY(watch.modal);
        // Unlike backup, restore, import and compaction, initialisation offers no 取消.
        QVERIFY(!watch.cancelOffered);
        QCOMPARE(watch.labels.value(0), QStringLiteral("正在初始化数据……"));
        QCOMPARE(watch.titles, QStringList{QStringLiteral("数据初始化")});
    }
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kInitialiseQuestion, kInitialiseOk}));
    // The filter keeps only rows of the two named tables; an empty result means both were emptied.
    QCOMPARE(everyRow(dm_->connection).filter(QRegularExpression(QStringLiteral("^(会员卡信息|流水记录):"))),
             QStringList{});
    // group_concat over every operator equal to "0001" means exactly one operator row remains.
    QCOMPARE(testValue(dm_->connection, "select group_concat(操作员) from 操作员").asString(), QStringLiteral("0001"));
}

void TestLongDesk::purgeShowsProgress()
{
    // Half the rows, those with an even rowid, get a date before the cut-off set below. The purge
    // must then leave 10000 of the 20000 and none dated earlier than 2010-01-01.
    testExec(dm_->connection, "update 流水记录 set 日期 = '2001-01-01' where rowid % 2 = 0");
    auto *w = openChild<MaintenanceWindow>(main_->ui->openMaintenanceAction);
    w->ui->dayDateEdit->setDate(QDate(2010, 1, 1));
    {
        LongWorkWatch watch;
        w->ui->purgeButton->click();
        QVERIFY(watch.held());
        QVERIFY(watch.ticksWhileShown >= 3);
        QVERIFY(watch.modal);
        QVERIFY(!watch.cancelOffered);
        QCOMPARE(watch.labels.value(0), QStringLiteral("正在删除历史记录……"));
        QCOMPARE(watch.titles, QStringList{QStringLiteral("删除历史记录")});
    }
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kPurgeQuestion, kPurgeOk}));
    QCOMPARE(testValue(dm_->connection, "select count(*) from 流水记录").asFloat(), 10000.0);
    QCOMPARE(testValue(dm_->connection, "select count(*) from 流水记录 where 日期 < '2010-01-01'").asFloat(), 0.0);
}

void TestLongDesk::upgradeAtOpenShowsProgress()
{
    // The first start on a file of the version before: the upgrade runs
    // behind the progress display, before the login.
    const QStringList rows = everyRow(dm_->connection);
    makeEarlier(dm_->connection);
    dm_->connection.close();
    // Called on the closed connection, before it is connected again.
    showUpdatesAtOpen(dm_->connection);
    {
        LongWorkWatch watch;
        dm_->connectDatabase(TestFolder::kPassword);
        QVERIFY(watch.held());
        QVERIFY(watch.ticksWhileShown >= 3);
        QVERIFY(watch.modal);
        QVERIFY(!watch.cancelOffered);
        // The upgrade shows several labels, so this one only has to appear among them.
        QVERIFY(watch.labels.contains(QStringLiteral("正在升级数据库：删除不再使用的表……")));
        QCOMPARE(watch.titles, QStringList{QStringLiteral("数据库升级")});
    }
    QVERIFY(!dm_->connection.hasTable(QStringLiteral("列合计")));
    // Exactly one of the two names, the index or the trigger, may remain after the upgrade.
    QCOMPARE(testValue(dm_->connection,
                       "select count(*) from sqlite_master where name in ('流水记录_增减积分', '流水记录_列合计_增')")
                 .asFloat(),
             1.0);
    QCOMPARE(everyRow(dm_->connection), rows);
    // A current file opens without it.
    dm_->connection.close();
    {
        LongWorkWatch watch;
        dm_->connectDatabase(TestFolder::kPassword);
        // A file that is already current opens with no dialog at all.
        QVERIFY(!watch.held());
        QVERIFY(watch.titles.isEmpty());
    }
}

void TestLongDesk::restoredEarlierBackupIsUpgradedBehindTheCheck()
{
    // A backup of the version before: its upgrade is part of the restore's
    // display, on the worker, and the reopen at the desk has nothing left to do.
    makeEarlier(dm_->connection);
    const QString bak = folder_->file("earlier.bak");
    maintenance::backupDatabase(dm_->connection, bak);
    const QStringList saved = everyRow(dm_->connection);
    testExec(dm_->connection, "delete from 流水记录");
    int upgradesAtTheDesk = 0;
    // The desk connection's update runner is replaced by one that counts its calls and runs the
    // work with a bare Progress. A count of 0 afterwards means the restored file's upgrade never
    // went through the desk.
    dm_->connection.setUpdateRunner([&](const std::function<void(Progress &)> &work) {
        ++upgradesAtTheDesk;
        Progress progress;
        work(progress);
    });
    Dialogs dialogs(bak);
    {
        LongWorkWatch watch;
        main_->ui->restoreAction->trigger();
        QVERIFY(watch.held());
        QCOMPARE(watch.titles, QStringList{QStringLiteral("数据恢复")});
    }
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kRestoreQuestion, kRestoreOk}));
    QCOMPARE(upgradesAtTheDesk, 0);
    QVERIFY(!dm_->connection.hasTable(QStringLiteral("列合计")));
    QCOMPARE(everyRow(dm_->connection), saved);
}

// Long work holding the file's write lock longer than a read would wait for
// it, while a list still loads: the list waits for the work instead of
// failing, and ends with every row.
void TestLongDesk::listLoadingWaitsForLongWork()
{
    ListModel &list = dm_->ledgerList;
    bool failed = false;
    // The flag is set from the list's fetchFailed signal; it must stay false even though a read
    // has to wait.
    connect(&list, &ListModel::fetchFailed, this, [&] { failed = true; });
    list.open(QStringLiteral("流水记录"));
    // The fetch has started before the long work takes the lock.
    QVERIFY(list.isFetching());
    const ConnectionSettings settings = dm_->connection.settings();
    // The work opens its own connection with the desk's settings and holds an exclusive lock for
    // 3.5 s. runLongWork returns only after the commit.
    ui::runLongWork({QStringLiteral("数据初始化"), QStringLiteral("正在初始化数据……")}, [&](Progress &) {
        Connection own;
        own.open(settings);
        own.exec(QStringLiteral("begin exclusive"));
        QThread::msleep(3500);
        own.exec(QStringLiteral("commit"));
    });
    // QTRY_VERIFY polls while the event loop runs, up to its default timeout of 5 s, so the fetch
    // must finish within that time after the lock is released.
    QTRY_VERIFY(!list.isFetching());
    QVERIFY(!failed);
    QVERIFY(list.isActive());
    // All 20000 ledger rows from init arrive.
    QCOMPARE(list.rowCount(), 20000);
}

HOTEL_TEST_MAIN(TestLongDesk)
#include "tst_longdesk.moc"
