// Database maintenance: backup, restore, points reset, initialisation and
// the history purge, with the questions, dialogs and messages around them.

#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "TestSql.h"

#include "admin/Maintenance.h"
#include "admin/BirthdayWindow.h"
#include "admin/MaintenanceWindow.h"
#include "core/Error.h"
#include "data/DatabaseFile.h"
#include "data/DataModule.h"
#include "MainWindow.h"
#include "points/PointsHistoryWindow.h"
#include "ui_PointsHistoryWindow.h"
#include "members/CardLookup.h"
#include "core/Clock.h"
#include "text/DelphiText.h"
#include "ui/FileDialogs.h"
#include "ui_MainWindow.h"
#include "ui_MaintenanceWindow.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <sqlite3.h>

#include <optional>

namespace schema {
extern const char *const kSql;
}

using ui::Answer;
using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

namespace {

// Runs a statement on the test connection; each pair's name matches a :name placeholder in sql, as
// in fill, so values are bound rather than spliced into the text.
void run(const QString &sql, std::initializer_list<std::pair<QString, QVariant>> params = {})
{
    testExec(sql, params);
}

// With no connection given it counts on dataModule's connection. The table name is pasted into the
// statement text, not bound, so it must be a plain table name. The count comes back as a Value and
// is read as a float before the cast to int.
int count(const QString &table, Connection *c = nullptr)
{
    return static_cast<int>(testValue(c ? *c : dataModule->connection, QStringLiteral("select count(*) from %1").arg(table))
                                .asFloat());
}

// Every table's row count, in the order of memberTables().
QList<int> counts(Connection *c = nullptr)
{
    QList<int> n;
    // Following memberTables() keeps two lists comparable table by table;
    // failedPurgeChangesNothing relies on this order for its literal list of counts.
    for (const QString &t : maintenance::memberTables())
        n << count(t, c);
    return n;
}

// Rows in every table; history dated 2024-3-1 to 2024-3-3.
void fill()
{
    // Three members, 101 to 103, each with one row in every history table dated 2024-3-i, so a
    // purge before 2024-3-2 removes exactly one row per table.
    for (int i = 1; i <= 3; ++i) {
        const QString card = QStringLiteral("10%1").arg(i);
        const QDate day(2024, 3, i);
        // Points are 10.5 * i: 10.5, 21 and 31.5, which sum to 63.0, the total pointsReset expects
        // when nothing is cleared.
        run("insert into 会员卡信息 (会员卡号, 会员姓名, 积分) values (:c, :n, :p)",
            {{"c", card}, {"n", QStringLiteral("会员%1").arg(i)}, {"p", 10.5 * i}});
        // Serials are ten characters, "0000000001" to "0000000003"; backupWhileAListIsLoading
        // starts its own serials above these so none repeats.
        run("insert into 流水记录 (编号, 会员卡号, 增减积分, 日期) values (:s, :c, 1, :d)",
            {{"s", QStringLiteral("000000000%1").arg(i)}, {"c", card}, {"d", day}});
        run("insert into 消费记录 (编号, 会员卡号, 消费金额, 日期) values (:s, :c, 1, :d)",
            {{"s", QStringLiteral("000000000%1").arg(i)}, {"c", card}, {"d", day}});
        // Old cards 901 to 903 were replaced by 101 to 103 on days 1 to 3;
        // purgeReleasesCardNumbers relies on 901 being dated before 2024-3-2 and 902 being dated
        // on it.
        run("insert into 挂失记录 (旧卡号, 新卡号, 日期) values (:o, :c, :d)",
            {{"o", QStringLiteral("90%1").arg(i)}, {"c", card}, {"d", day}});
        run("insert into 口头挂失记录 (会员卡号, 口头挂失日期) values (:c, :d)", {{"c", card}, {"d", day}});
    }
    run("insert into 消费类别 (消费类别, 积分比例) values ('餐饮', 10)");
    run("insert into 团队 (卡号, 团队成员卡号) values ('101', '102')");
    // A second operator beside whatever setUpDesk makes; failedInitialisationChangesNothing
    // expects the operator count to stay at 2 when initialisation fails.
    run("insert into 操作员 (操作员, 姓名, 密码) values ('0002', '张三', 'x')");
    // Two '是' rows, both of which a successful initialisation must turn to '否'.
    run("insert into 自动变卡 (自动变卡) values ('是')");
    run("insert into 自动变卡 (自动变卡) values ('是')");
}

// The exact requests the prompts double must record; QCOMPARE on these lists needs text, caption,
// icon and buttons all to be equal.
const MessageRequest kBackupOk{"备份数据成功！", "提示！", Icon::Information, Buttons::Ok};
const MessageRequest kBackupFailed{"备份数据失败，请重试！!", "错误！", Icon::Error, Buttons::Ok};
const MessageRequest kRestoreQuestion{"数据库恢复将要覆盖原来数据库中所有的数据，继续吗？", "数据恢复", Icon::Question,
                                      Buttons::OkCancel};
const MessageRequest kRestoreOk{"恢复数据成功！", "提示！", Icon::Information, Buttons::Ok};
const MessageRequest kRestoreFailed{"恢复数据失败，请重试！!", "错误！", Icon::Error, Buttons::Ok};

// The names of the databases attached to the connection.
QStringList attached(Connection &c)
{
    QStringList names;
    sqlite3_exec(
        c.handle(), "PRAGMA database_list",
        [](void *out, int, char **values, char **) {
            static_cast<QStringList *>(out)->append(QString::fromUtf8(values[1]));
            return 0;
        },
        &names, nullptr);
    return names;
}

// The schema's objects of a database: "type name", sorted; with their
// statements when withSql.
QStringList schemaObjects(Connection &c, bool withSql = false)
{
    QStringList objects;
    // sqlite_master lists tables, indexes, views and triggers alike; sorting afterwards makes two
    // schemas compare equal whatever order their objects were created in.
    Statement s(c, QStringLiteral("select type, name, sql from sqlite_master"));
    while (s.step())
        objects << s.column("type").asString() + u' ' + s.column("name").asString()
                       + (withSql ? u' ' + s.column("sql").asString() : QString());
    objects.sort();
    return objects;
}

// The database file's bytes.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // Gives an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file to restore from, of a kind: "text", "empty", "password" (a member
// database with another password), "plain" (the member tables unencrypted),
// "truncated", "tables" (a backup without one member table), "good" (a
// backup); "missing" makes none.
void writeBadCopy(const QString &kind, const QString &chosen)
{
    // "empty" only opens the file for writing, which leaves a zero-byte file; "text" writes one
    // line that is not a database.
    if (kind == "text" || kind == "empty") {
        QFile f(chosen);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == "text")
            f.write("这不是数据库\r\n");
    } else if (kind == "password") {
        createMemberDatabase(chosen, "another password");
    } else if (kind == "plain") {
        // A raw sqlite3 handle opened with no key: the schema's tables are all there, but the file
        // does not carry the program's password.
        sqlite3 *plain = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(chosen).constData(), &plain), SQLITE_OK);
        QCOMPARE(sqlite3_exec(plain, schema::kSql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(plain);
    } else if (kind == "truncated") {
        // Two thousand rows of 200 characters make the copy large, so cutting it in half cuts into
        // table pages and not just the header. These rows also land in the live database, which is
        // why callers take their counts after writeBadCopy.
        for (int i = 0; i < 2000; ++i)
            run("insert into 流水记录 (编号, 增减原因) values (:s, :r)",
                {{"s", QString::number(i)}, {"r", QString(200, u'x')}});
        maintenance::backupDatabase(dataModule->connection, chosen);
        QFile f(chosen);
        // QFile::resize works on a file that has not been opened, truncating it by its path.
        QVERIFY(f.resize(f.size() / 2));
    } else if (kind == "tables" || kind == "good") {
        maintenance::backupDatabase(dataModule->connection, chosen);
        // "tables" opens the fresh backup with the program password and drops 团队 there, so the
        // copy stays readable but lacks one member table.
        if (kind == "tables") {
            Connection c;
            c.open({chosen, TestFolder::kPassword});
            c.exec("drop table 团队");
        }
    }
}

// Answers the file dialogs: accepted with a name, or cancelled.
class Dialogs {
public:
    // The handler records every request and, when accepting, returns the preset name; when
    // cancelled it hands back the request's own file name. The destructor removes the handler so
    // none is left capturing this after the object is gone.
    Dialogs()
    {
        ui::setFileDialogHandler([this](const ui::FileDialogRequest &r) {
            asked.append(r);
            return ui::FileDialogResult{accept, accept ? name : r.fileName, 1};
        });
    }
    ~Dialogs() { ui::setFileDialogHandler({}); }
    // Whether the next dialog is accepted; tests flip it to false to simulate Cancel.
    bool accept = true;
    QString name;
    // Every request in order; tests check how many dialogs were shown and with which save flag,
    // file name and filter.
    QList<ui::FileDialogRequest> asked;
};

} // namespace

// The DeskFixture base supplies main_, dm_, folder_ and prompts_, which every test below uses.
class TestMaintenance : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backupWritesNameDotBak();
    void backupHoldsTheLastSave();
    void failedBackupKeepsEarlierFile();
    void backupWhileAListIsLoading();
    void restoreCancelled_data();
    void restoreCancelled();
    void restoreRefusesBadFiles_data();
    void restoreRefusesBadFiles();
    void restoreRefusalSaysWhy_data();
    void restoreRefusalSaysWhy();
    void restoreRefusesForeignObjects_data();
    void restoreRefusesForeignObjects();
    void restoreTakesEarlierVersionsBackups();
    void restoreOfDamagedCopies();
    void restoreReplacesAndGoesOn();
    void restoreStopsWhenAWindowStaysOpen();
    void pointsReset_data();
    void pointsReset();
    void initialisationLeavesAdministrator();
    void failedInitialisationChangesNothing_data();
    void failedInitialisationChangesNothing();
    void purgeKeepsTheChosenDay();
    void purgeReleasesCardNumbers();
    void failedPurgeChangesNothing();
};

void TestMaintenance::init()
{
    // Every test starts on a fresh desk that is not shown, filled with fill's rows; a test shows
    // main_ only when it opens MDI windows.
    setUpDesk({.show = false});
    fill();
}

void TestMaintenance::cleanup()
{
    tearDownDesk();
}

void TestMaintenance::backupWritesNameDotBak()
{
    // The dialog opens on the remembered backupFileName; once accepted, backupFileName takes the
    // chosen name without .bak, while the file written gets ".bak" appended.
    Dialogs dialogs;
    dialogs.name = folder_->file("2024-5-6");
    main_->backupFileName = "2026-12-15";
    main_->ui->backupAction->trigger();
    QCOMPARE(dialogs.asked.size(), 1);
    QVERIFY(dialogs.asked[0].save);
    QCOMPARE(dialogs.asked[0].fileName, QStringLiteral("2026-12-15"));
    QCOMPARE(dialogs.asked[0].filter, QStringLiteral("BAK文件|*.BAK|所有文件|*.*"));
    QCOMPARE(main_->backupFileName, folder_->file("2024-5-6"));
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kBackupOk});
    const QString bak = folder_->file("2024-5-6.bak");
    QVERIFY(QFile::exists(bak));
    // Neither group nor others may read the backup, just as with the live database in
    // restoreReplacesAndGoesOn.
    QCOMPARE(QFile::permissions(bak) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    maintenance::checkMemberDatabase(bak, TestFolder::kPassword);

    // A second backup replaces the first without a question; the name
    // already ending in .bak gets it again.
    run("delete from 团队");
    main_->ui->backupAction->trigger();
    // Choosing a name that already ends in .bak still gets .bak appended, which produces
    // 2024-5-6.bak.bak.
    dialogs.name = bak;
    main_->ui->backupAction->trigger();
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kBackupOk, kBackupOk, kBackupOk}));
    QVERIFY(QFile::exists(folder_->file("2024-5-6.bak.bak")));
    Connection copy;
    copy.open({bak, TestFolder::kPassword});
    QCOMPARE(counts(&copy), counts());
    // Nothing but the backups is left in the folder.
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"2024-5-6.bak", "2024-5-6.bak.bak", "myini.ini"}));

    // Cancelled or empty: nothing, silently.
    prompts_->clear();
    // A cancelled dialog and an accepted empty name both return before any message is shown.
    dialogs.accept = false;
    main_->ui->backupAction->trigger();
    dialogs.accept = true;
    dialogs.name.clear();
    main_->ui->backupAction->trigger();
    QVERIFY(prompts_->asked().isEmpty());
}

void TestMaintenance::backupHoldsTheLastSave()
{
    // The backup is taken right after a save and must contain the row that save inserted.
    QVERIFY(saveStatements(*dm_, [] { run("insert into 会员卡信息 (会员卡号) values ('555')"); }, {}));
    const QString bak = folder_->file("after-save.bak");
    maintenance::backupDatabase(dm_->connection, bak);
    Connection copy;
    copy.open({bak, TestFolder::kPassword});
    QCOMPARE(testValue(copy, "select count(*) from 会员卡信息 where 会员卡号 = '555'").asFloat(), 1.0);
    // The copy opens with no other password.
    Connection wrong;
    QVERIFY_THROWS_EXCEPTION(DbError, wrong.open({bak, QStringLiteral("vemrokdaspluniq")}));
}

void TestMaintenance::failedBackupKeepsEarlierFile()
{
    Dialogs dialogs;
    const QString bak = folder_->file("old.bak");
    {
        QFile f(bak);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier backup");
    }
    // Inside a transaction no consistent copy can be taken.
    dialogs.name = folder_->file("old");
    // The transaction is rolled back straight after the attempt so that later steps, and cleanup,
    // find no transaction open.
    dm_->connection.beginTrans();
    main_->ui->backupAction->trigger();
    dm_->connection.rollbackTrans();
    // A folder that does not exist.
    dialogs.name = folder_->file("missing/old");
    main_->ui->backupAction->trigger();
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kBackupFailed, kBackupFailed}));
    QFile f(bak);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Each failed attempt must leave the existing old.bak byte for byte as it was and create no
    // other file.
    QCOMPARE(f.readAll(), QByteArray("earlier backup"));
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"myini.ini", "old.bak"}));
}

// A backup taken while the points log is still loading its rows takes them
// first: it succeeds, leaves nothing attached, and so does the next one; the
// list ends complete with its footer.
void TestMaintenance::backupWhileAListIsLoading()
{
    // A recursive CTE adds 60000 rows with serials from '0000000101' upward, which cannot clash
    // with fill's three, and points of (i % 7) * 0.5. That makes 60003 ledger rows in all.
    run("insert into 流水记录 (编号, 会员卡号, 增减积分, 日期) "
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 60000) "
        "select printf('%010d', 100 + i), '101', (i % 7) * 0.5, '2024-04-01' from n");
    main_->show();
    auto *log = openChild<PointsHistoryWindow>(main_->ui->openPointsHistoryAction);
    log->ui->allDatesCheckBox->setChecked(true);
    log->ui->allOtherCheckBox->setChecked(true);
    log->ui->queryButton->click();
    // The query leaves the list fetching in batches, so the backup below runs while the fetch is
    // still going on.
    QVERIFY(dm_->ledgerList.isFetching());

    Dialogs dialogs;
    dialogs.name = folder_->file("loading");
    main_->ui->backupAction->trigger();
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kBackupOk});
    // Only "main" may be listed afterwards: whatever database the backup used has to be detached
    // again, even in the middle of a fetch.
    QCOMPARE(attached(dm_->connection), QStringList{"main"});
    dialogs.name = folder_->file("after");
    main_->ui->backupAction->trigger();
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kBackupOk, kBackupOk}));
    QCOMPARE(attached(dm_->connection), QStringList{"main"});
    for (const QString name : {"loading.bak", "after.bak"}) {
        Connection copy;
        copy.open({folder_->file(name), TestFolder::kPassword});
        QCOMPARE(counts(&copy), counts());
    }

    // QTRY_VERIFY keeps processing events until the fetch finishes; the list must then hold all
    // 60003 rows.
    QTRY_VERIFY(!dm_->ledgerList.isFetching());
    QCOMPARE(dm_->ledgerList.rowCount(), 60003);
    const Value sum = testValue(QStringLiteral("select sum(增减积分) from 流水记录"));
    QCOMPARE(log->ui->ledgerGrid->footerText(1), QStringLiteral("60003"));
    // Footer column 1 shows the row count and column 8 the points sum, formatted as
    // dtext::floatToText formats it.
    QCOMPARE(log->ui->ledgerGrid->footerText(8), dtext::floatToText(sum.asFloat()));
}

void TestMaintenance::restoreCancelled_data()
{
    // true: Cancel at the question, so no dialog appears. false: OK at the question, then the file
    // dialog is cancelled.
    QTest::addColumn<bool>("atQuestion");
    QTest::newRow("question") << true;
    QTest::newRow("dialog") << false;
}

void TestMaintenance::restoreCancelled()
{
    QFETCH(bool, atQuestion);
    const QString bak = folder_->file("b.bak");
    maintenance::backupDatabase(dm_->connection, bak);
    run("delete from 会员卡信息");
    Dialogs dialogs;
    dialogs.name = bak;
    // When atQuestion is true the dialog would accept, but it is never reached; when false it
    // cancels.
    dialogs.accept = atQuestion;
    prompts_->answer(atQuestion ? Answer::Cancel : Answer::Ok);
    main_->ui->restoreAction->trigger();
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{kRestoreQuestion});
    QCOMPARE(dialogs.asked.size(), atQuestion ? 0 : 1);
    // The members deleted after the backup stay deleted, showing that neither path restored
    // anything.
    QCOMPARE(count("会员卡信息"), 0);
}

void TestMaintenance::restoreRefusesBadFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << "text";
    QTest::newRow("other password") << "password";
    QTest::newRow("truncated copy") << "truncated";
    QTest::newRow("no member tables") << "tables";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("empty file") << "empty";
}

void TestMaintenance::restoreRefusesBadFiles()
{
    QFETCH(QString, kind);
    const QString chosen = folder_->file("chosen.bak");
    writeBadCopy(kind, chosen);
    // Taken after writeBadCopy, because the "truncated" kind adds rows to the live database.
    const QList<int> before = counts();
    QFile db(folder_->databasePath());
    QVERIFY(db.open(QIODevice::ReadOnly));
    const QByteArray bytes = db.readAll();
    db.close();

    Dialogs dialogs;
    dialogs.name = chosen;
    main_->ui->restoreAction->trigger();
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kRestoreQuestion, kRestoreFailed}));
    QCOMPARE(dialogs.asked.size(), 1);
    QVERIFY(!dialogs.asked[0].save);
    // The chosen name is remembered for the next dialog even when the restore is refused.
    QCOMPARE(main_->restoreFileName, chosen);
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(db.readAll(), bytes);
    QVERIFY(dm_->connection.isOpen());
    QCOMPARE(counts(), before);
    // Only the live database file may remain in its folder: no temporary or journal copy from the
    // refused attempt.
    QStringList left = QDir(folder_->file("database")).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{"database.mdb"});
}

void TestMaintenance::restoreRefusalSaysWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << "text" << "所选文件不是本程序的会员数据库。";
    QTest::newRow("empty file") << "empty" << "所选文件不是本程序的会员数据库。";
    QTest::newRow("no member tables") << "tables" << "所选文件不是本程序的会员数据库。";
    QTest::newRow("plain SQLite file") << "plain" << "所选文件不是本程序的会员数据库。";
    QTest::newRow("other password") << "password" << "所选文件的数据库密码与本程序的不同（或文件头已损坏）。";
    QTest::newRow("truncated copy") << "truncated" << "所选文件已损坏。";
    QTest::newRow("database in use") << "in use" << "数据库文件正被其他程序（如数据库压缩工具）使用，请关闭后再试。";
}

// A refused restore keeps the failure message and says why on a line of its own.
void TestMaintenance::restoreRefusalSaysWhy()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString chosen = folder_->file("chosen.bak");
    // "in use" restores a good backup, so the only cause of refusal is the second connection
    // opened below on the live file.
    writeBadCopy(kind == "in use" ? "good" : kind, chosen);
    // Another program holding the database, as the compaction tool does.
    Connection other;
    if (kind == "in use")
        other.open({folder_->databasePath(), TestFolder::kPassword});
    const QByteArray bytes = fileBytes(folder_->databasePath());
    Dialogs dialogs;
    dialogs.name = chosen;
    main_->ui->restoreAction->trigger();
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kRestoreQuestion, kRestoreFailed}));
    QCOMPARE(prompts_->last().reason, reason);
    QCOMPARE(fileBytes(folder_->databasePath()), bytes);
    QVERIFY(dm_->connection.isOpen());
}

void TestMaintenance::restoreRefusesForeignObjects_data()
{
    QTest::addColumn<QString>("sql");
    // The second and third rows reuse the name of the kept-totals trigger from an earlier version
    // but change its body or its table, so matching by name alone is not enough for a copy to be
    // accepted.
    QTest::newRow("trigger deleting the members")
        << "create trigger 清空 after insert on 流水记录 begin delete from 会员卡信息; end";
    QTest::newRow("kept-totals trigger's name, deleting the members")
        << "create trigger 流水记录_列合计_增 after insert on 流水记录 "
           "begin update 列合计 set 合计 = 合计 + 1; delete from 会员卡信息; end";
    QTest::newRow("kept-totals trigger's name on another table")
        << "create trigger 流水记录_列合计_增 after insert on 会员卡信息 "
           "begin update 列合计 set 合计 = 合计 + 1; end";
    QTest::newRow("view") << "create view 会员 as select * from 会员卡信息";
    QTest::newRow("table") << "create table 备注 (内容 TEXT)";
    QTest::newRow("index of another name") << "create unique index 唯一 on 会员卡信息 (会员姓名)";
}

// A copy holding what no version of the program makes is refused, and
// nothing is replaced.
void TestMaintenance::restoreRefusesForeignObjects()
{
    QFETCH(QString, sql);
    const QString chosen = folder_->file("extra.bak");
    maintenance::backupDatabase(dm_->connection, chosen);
    {
        Connection c;
        c.open({chosen, TestFolder::kPassword});
        c.exec(sql);
    }
    // Emptying 团队 makes the live data differ from the copy, so a restore that went through by
    // mistake would show up in the counts.
    run("delete from 团队");
    const QList<int> before = counts();
    const QByteArray bytes = fileBytes(folder_->databasePath());
    Dialogs dialogs;
    dialogs.name = chosen;
    main_->ui->restoreAction->trigger();
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kRestoreQuestion, kRestoreFailed}));
    QCOMPARE(prompts_->last().reason, QStringLiteral("所选文件含有本程序不会建立的表、视图或触发器。"));
    QCOMPARE(fileBytes(folder_->databasePath()), bytes);
    QCOMPARE(counts(), before);
    QCOMPARE(QDir(folder_->file("database")).entryList(QDir::Files | QDir::Hidden), QStringList{"database.mdb"});
}

// A backup made by an earlier version, without the referrer indexes and with
// the kept-totals table and triggers it made, is restored and brought up to
// date at the open.
void TestMaintenance::restoreTakesEarlierVersionsBackups()
{
    const QStringList names = schemaObjects(dm_->connection);
    const QString chosen = folder_->file("earlier.bak");
    maintenance::backupDatabase(dm_->connection, chosen);
    {
        Connection c;
        c.open({chosen, TestFolder::kPassword});
        // Turns the copy into an earlier version's backup: drops the three 引荐人卡号 indexes and adds
        // the 列合计 table with two of its triggers.
        c.exec("drop index 会员卡信息_引荐人卡号; drop index 流水记录_引荐人卡号; drop index 消费记录_引荐人卡号;"
               "create table 列合计 (表名 TEXT NOT NULL, 列名 TEXT NOT NULL, 至行 INTEGER NOT NULL, 合计 REAL, 误差 REAL, "
               "primary key (表名, 列名));"
               "insert into 列合计 values ('流水记录', '*', 0, 0, 0), ('消费记录', '*', 0, 0, 0);"
               "create trigger 流水记录_列合计_增 after insert on 流水记录 begin "
               "update 列合计 set 合计 = 合计 + 1 where 表名 = '流水记录' and 列名 = '*'; end;"
               "create trigger 消费记录_列合计_删 after delete on 消费记录 begin "
               "update 列合计 set 合计 = 合计 - 1 where 表名 = '消费记录' and 列名 = '*'; end");
        QVERIFY(schemaObjects(c) != names);
    }
    // Deleting the members first means that a count of 3 afterwards can only come from the
    // restore.
    run("delete from 会员卡信息");
    Dialogs dialogs;
    dialogs.name = chosen;
    main_->ui->restoreAction->trigger();
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kRestoreQuestion, kRestoreOk}));
    QCOMPARE(count("会员卡信息"), 3);
    // Today's tables and indexes; the kept totals and their triggers gone.
    QCOMPARE(schemaObjects(dm_->connection), names);
    // No trigger and nothing named with 列合计 may remain; the open must have dropped them as well as
    // rebuilt the indexes.
    QVERIFY(schemaObjects(dm_->connection).filter(QRegularExpression("^trigger |列合计")).isEmpty());
}

void TestMaintenance::restoreOfDamagedCopies()
{
    // Three hundred rows of 100 characters spread the copy over many pages, so random damage can
    // hit table data and not only the header.
    for (int i = 0; i < 300; ++i)
        run("insert into 流水记录 (编号, 增减原因) values (:s, :r)", {{"s", QString::number(i)}, {"r", QString(100, u'y')}});
    const QString good = folder_->file("good.bak");
    maintenance::backupDatabase(dm_->connection, good);
    QFile g(good);
    QVERIFY(g.open(QIODevice::ReadOnly));
    const QByteArray pristine = g.readAll();
    g.close();
    const QList<int> before = counts();
    // A fixed seed gives the same damage in every run, so a failure can be reproduced.
    QRandomGenerator random(20261215);
    const QString damaged = folder_->file("damaged.bak");
    int refused = 0;
    for (int round = 0; round < 120; ++round) {
        QByteArray bytes = pristine;
        // round % 3 cycles the damage. Kind 0 changes 1 to 7 bytes (the upper bound is exclusive).
        // Kind 1 cuts the file to a random length from 0 up to size - 1. Kind 2 overwrites up to
        // 64 bytes from a random offset, stopping at the end.
        switch (round % 3) {
        case 0: // a few bytes changed anywhere
            for (int k = random.bounded(1, 8); k > 0; --k)
                bytes[random.bounded(bytes.size())] = char(random.bounded(256));
            break;
        case 1: // cut short
            bytes.truncate(random.bounded(bytes.size()));
            break;
        case 2: // a run of garbage
            for (int at = random.bounded(bytes.size()), k = 0; k < 64 && at + k < bytes.size(); ++k)
                bytes[at + k] = char(random.bounded(256));
            break;
        }
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        try {
            // A copy that is still accepted must leave a valid member database; the good copy is
            // then restored so the counts below match before.
            maintenance::restoreDatabase(dm_->connection, damaged, {});
            // Taken: it was a whole database after all.
            maintenance::checkMemberDatabase(folder_->databasePath(), TestFolder::kPassword);
            maintenance::restoreDatabase(dm_->connection, good, {});
        } catch (const Error &) {
            ++refused;
        }
        QVERIFY(dm_->connection.isOpen());
        QCOMPARE(counts(), before);
    }
    // At least 101 of the 120 damaged copies must be refused.
    QVERIFY(refused > 100);
    QCOMPARE(QDir(folder_->file("database")).entryList(QDir::Files | QDir::Hidden), QStringList{"database.mdb"});
}

void TestMaintenance::restoreReplacesAndGoesOn()
{
    const QString bak = folder_->file("good.bak");
    maintenance::backupDatabase(dm_->connection, bak);
    const QList<int> saved = counts();
    run("delete from 会员卡信息");
    run("delete from 流水记录");
    run("insert into 团队 (卡号) values ('x')");

    // An open list window is closed before its rows go.
    main_->show();
    // The birthday list is open so the test can check the restore closes it before its rows are
    // replaced.
    main_->ui->openBirthdaysAction->trigger();
    QCOMPARE(main_->mdiArea->subWindowList().size(), 1);

    Dialogs dialogs;
    dialogs.name = bak;
    main_->ui->restoreAction->trigger();
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{kRestoreQuestion, kRestoreOk}));
    // Closed windows are deleted later, so the deferred deletes are processed before the
    // sub-window list is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(main_->mdiArea->subWindowList().isEmpty());
    QCOMPARE(counts(), saved);
    QCOMPARE(QDir(folder_->file("database")).entryList(QDir::Files | QDir::Hidden), QStringList{"database.mdb"});
    QCOMPARE(QFile::permissions(folder_->databasePath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The program goes on with the restored file: a save lands in it, and
    // the file is held as in use.
    QVERIFY(saveStatements(*dm_, [] { run("insert into 会员卡信息 (会员卡号) values ('777')"); }, {}));
    main_->ui->openBirthdaysAction->trigger();
    QCOMPARE(main_->mdiArea->subWindowList().size(), 1);
    Connection other;
    // The third field asks for exclusive access; the open has to fail while the program holds the
    // restored file.
    ConnectionSettings exclusive{folder_->databasePath(), TestFolder::kPassword, true};
    QVERIFY_THROWS_EXCEPTION(DbError, other.open(exclusive));
    dm_->connection.close();
    Connection reopened;
    reopened.open({folder_->databasePath(), TestFolder::kPassword});
    // saved[0] is the first entry of memberTables(), which this comparison requires to be 会员卡信息.
    QCOMPARE(count("会员卡信息", &reopened), saved[0] + 1);
}

void TestMaintenance::restoreStopsWhenAWindowStaysOpen()
{
    const QString bak = folder_->file("good.bak");
    maintenance::backupDatabase(dm_->connection, bak);
    run("delete from 会员卡信息");
    main_->show();
    main_->ui->openBirthdaysAction->trigger();
    // The birthday window cannot store its switch and stays open.
    QVERIFY(QFile::remove(folder_->file("myini.ini")));
    QVERIFY(QDir().mkpath(folder_->file("myini.ini")));
    Dialogs dialogs;
    dialogs.name = bak;
    main_->ui->restoreAction->trigger();
    // Three prompts: the question, one message in between, and the restore failure last.
    QCOMPARE(prompts_->asked().size(), 3);
    QCOMPARE(prompts_->asked().last(), kRestoreFailed);
    QCOMPARE(count("会员卡信息"), 0);
    QVERIFY(dm_->connection.isOpen());
}

void TestMaintenance::pointsReset_data()
{
    // Answers are queued in order; each prompt takes the next one.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("done");
    QTest::newRow("no") << QList<int>{int(Answer::No)} << 1 << false;
    QTest::newRow("yes, cancel") << QList<int>{int(Answer::Yes), int(Answer::Cancel)} << 2 << false;
    QTest::newRow("yes, ok") << QList<int>{int(Answer::Yes), int(Answer::Ok)} << 2 << true;
}

void TestMaintenance::pointsReset()
{
    QFETCH(QList<int>, answers);
    QFETCH(int, questions);
    QFETCH(bool, done);
    for (int a : answers)
        prompts_->answer(Answer(a));
    main_->ui->clearPointsAction->trigger();
    const QList<MessageRequest> expected = {
        {"确实进行积分手动清零？", "清零询问", Icon::Question, Buttons::YesNo},
        {"确实进行积分手动清零？该操作将使全部会员的积分变为0，该操作不可恢复！请谨慎操作！", "清零提示", Icon::Question,
         Buttons::OkCancel},
        {"积分手动清零成功！", "提示！", Icon::Information, Buttons::Ok},
    };
    // "no" stops after the first question and "yes, cancel" after the second; only "yes, ok"
    // reaches the third, the success message.
    QCOMPARE(prompts_->asked(), expected.mid(0, done ? 3 : questions));
    // 63.0 is 10.5 + 21 + 31.5 from fill; the reset zeroes points but leaves the ledger's three
    // rows alone.
    QCOMPARE(testValue("select sum(积分) from 会员卡信息").asFloat(), done ? 0.0 : 63.0);
    QCOMPARE(count("流水记录"), 3);
}

void TestMaintenance::initialisationLeavesAdministrator()
{
    // Only one answer is queued; the second run goes ahead, as its success message shows.
    prompts_->answer(Answer::Cancel);
    main_->ui->initialiseAction->trigger();
    QCOMPARE(count("会员卡信息"), 3);

    main_->ui->initialiseAction->trigger();
    QCOMPARE(prompts_->asked(),
             (QList<MessageRequest>{
                 {"确实进行数据初始化？该操作将清空数据库的全部内容，该操作不可恢复！请谨慎操作！", "数据初始化",
                  Icon::Question, Buttons::OkCancel},
                 {"确实进行数据初始化？该操作将清空数据库的全部内容，该操作不可恢复！请谨慎操作！", "数据初始化",
                  Icon::Question, Buttons::OkCancel},
                 {"初始化成功！", "提示", Icon::Information, Buttons::Ok}}));
    for (const QString t : {"挂失记录", "口头挂失记录", "流水记录", "会员卡信息", "消费记录", "消费类别", "团队"})
        QVERIFY2(count(t) == 0, qPrintable(t));
    {
        // Exactly one operator remains: 0001 with an empty password and every permission column
        // from "1" to "21" set.
        Statement s(dataModule->connection, "select * from 操作员");
        QVERIFY(s.step());
        QCOMPARE(s.column("操作员").asString(), QStringLiteral("0001"));
        QCOMPARE(s.column("姓名").asString(), QStringLiteral("系统管理员"));
        QVERIFY(s.column("密码").asString().isEmpty());
        for (int flag = 1; flag <= 21; ++flag)
            QVERIFY2(s.column(QString::number(flag)).asBoolean(), qPrintable(QString::number(flag)));
        QVERIFY(!s.step());
    }
    // Both of fill's 自动变卡 rows are turned to '否'.
    QCOMPARE(testValue("select count(*) from 自动变卡 where 自动变卡 = '否'").asFloat(), 2.0);
}

void TestMaintenance::failedInitialisationChangesNothing_data()
{
    QTest::addColumn<QString>("breakage");
    // Each breakage makes one step of initialisation fail: the 自动变卡 update finds no table, or a
    // trigger aborts the administrator's insert.
    QTest::newRow("update of 自动变卡") << "drop table 自动变卡";
    QTest::newRow("insert of the administrator")
        << "create trigger refuse before insert on 操作员 begin select raise(abort, '拒绝'); end";
}

void TestMaintenance::failedInitialisationChangesNothing()
{
    QFETCH(QString, breakage);
    dm_->connection.exec(breakage);
    QList<int> before;
    // 自动变卡 is left out because the first breakage drops it and counting it would throw.
    for (const QString &t : maintenance::memberTables())
        if (t != "自动变卡")
            before << count(t);
    QVERIFY_THROWS_EXCEPTION(DbError, maintenance::initialise(dataModule->connection));
    QList<int> after;
    for (const QString &t : maintenance::memberTables())
        if (t != "自动变卡")
            after << count(t);
    QCOMPARE(after, before);
    // The failure must roll back the whole initialisation and leave no transaction open.
    QVERIFY(!dm_->connection.inTransaction());
    // Through the menu the error reaches the general report, with no success box.
    prompts_->clear();
    try {
        maintenance::runInitialisation();
        QFAIL("no error");
    } catch (const DbError &) {
    }
    // One prompt and no success message follows it; fill's two operators are still there.
    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(count("操作员"), 2);
}

void TestMaintenance::purgeKeepsTheChosenDay()
{
    // The clock is fixed at 2024-3-2, so the window's date edit starts on that day.
    appclock::setNowForTests(QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    main_->show();
    main_->ui->openMaintenanceAction->trigger();
    auto *form = qobject_cast<MaintenanceWindow *>(main_->mdiArea->subWindowList().value(0)->widget());
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("数据整理"));
    QCOMPARE(form->ui->dayDateEdit->date(), QDate(2024, 3, 2));

    prompts_->answer(Answer::Cancel);
    form->ui->purgeButton->click();
    QCOMPARE(count("流水记录"), 3);

    // A day before the oldest row deletes nothing and still reports success.
    form->ui->dayDateEdit->setDate(QDate(2024, 3, 1));
    form->ui->purgeButton->click();
    QCOMPARE(count("流水记录"), 3);

    form->ui->dayDateEdit->setDate(QDate(2024, 3, 2));
    form->ui->purgeButton->click();
    const MessageRequest question{"确实删除历史记录？该操作不可恢复！", "删除历史记录", Icon::None, Buttons::OkCancel};
    const MessageRequest done{"删除成功！", "提示！", Icon::Information, Buttons::Ok};
    QCOMPARE(prompts_->asked(), (QList<MessageRequest>{question, question, done, question, done}));
    // Only the day-1 rows go, from these three tables; 消费记录, members and teams are kept.
    for (const QString t : {"流水记录", "挂失记录", "口头挂失记录"})
        QVERIFY2(count(t) == 2, qPrintable(t));
    QCOMPARE(testValue("select min(日期) from 流水记录").asDate(), QDate(2024, 3, 2));
    QCOMPARE(count("消费记录"), 3);
    QCOMPARE(count("会员卡信息"), 3);
    QCOMPARE(count("团队"), 1);
    // The window stays open.
    QVERIFY(form->isVisible());
}

void TestMaintenance::purgeReleasesCardNumbers()
{
    // 901 appears as an old card in the 挂失记录 row dated 2024-3-1, so it counts as retired until the
    // purge before 2024-3-2 deletes that row. 902's row is dated on the chosen day and stays.
    QCOMPARE(checkNewCard("901", newcard::kNewMemberSave), NewCard::Retired);
    maintenance::purgeBefore(dataModule->connection, QDate(2024, 3, 2));
    prompts_->clear();
    QCOMPARE(checkNewCard("901", newcard::kNewMemberSave), NewCard::Accepted);
    QCOMPARE(checkNewCard("902", newcard::kNewMemberSave), NewCard::Retired);
}

void TestMaintenance::failedPurgeChangesNothing()
{
    // The trigger aborts any delete from 流水记录, making the purge fail partway.
    dm_->connection.exec("create trigger refuse before delete on 流水记录 begin select raise(abort, '拒绝'); end");
    QVERIFY_THROWS_EXCEPTION(DbError, maintenance::purgeBefore(dataModule->connection, QDate(2025, 1, 1)));
    // fill's counts in memberTables() order, unchanged, so the deletes that ran before the failing
    // one were rolled back as well.
    QCOMPARE(counts(), (QList<int>{3, 2, 1, 3, 3, 3, 3, 1, 2}));
    QVERIFY(!dm_->connection.inTransaction());
}

// Q_OBJECT in a .cpp file needs this moc output included here.
HOTEL_TEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
