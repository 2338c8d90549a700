// The file format of the databases: new files, copies, files made in the old
// format, and a rewrite of an old file killed half-way.

#include "TestFolder.h"
#include "TestSql.h"
#include "data/Schema.h"

#include "core/Error.h"
#include "data/DatabaseFile.h"
#include "data/DataModule.h"
#include "db/Connection.h"
#include "db/DatabaseFormat.h"
#include "ui/ErrorReport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

namespace {

const QByteArray kPassword = TestFolder::kPassword.toUtf8();
const QString kChildPath = QStringLiteral("HOTEL_DBFORMAT_OPEN");

// Whether bare SQLCipher reads the file with this page size.
bool readsWithPageSize(const QString &path, int pageSize)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_key(db, kPassword.constData(), kPassword.size());
    const QByteArray pragma = "PRAGMA cipher_page_size=" + QByteArray::number(pageSize);
    sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
    const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : "?");
        sqlite3_free(err);
        QFAIL(qPrintable(message));
    }
}

// Fills a member database with members and ledger rows in one transaction.
void fill(Connection &c, int members, int ledger)
{
    sqlite3 *db = c.handle();
    exec(db, "BEGIN");
    sqlite3_stmt *m = nullptr, *l = nullptr;
    sqlite3_prepare_v2(db, "insert into 会员卡信息 (会员卡号, 会员姓名, 积分, 会员生日) values (?1, ?2, ?3, '1980-2-29')", -1,
                       &m, nullptr);
    sqlite3_prepare_v2(db,
                       "insert into 流水记录 (编号, 会员卡号, 会员姓名, 消费类型, 消费项目, 增减积分, 增减原因, 日期, 时间, 经手人) "
                       "values (?1, ?2, '王芳', '消费', ' 套餐A 啤酒', ?3, '消费积分', '2024-05-01', '12:00:00', '0001')",
                       -1, &l, nullptr);
    for (int i = 0; i < members; ++i) {
        const QByteArray card = QByteArray::number(10000001 + i);
        const QByteArray name = "会员" + QByteArray::number(i);
        sqlite3_bind_text(m, 1, card.constData(), card.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(m, 2, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_bind_double(m, 3, i * 0.5);
        QCOMPARE(sqlite3_step(m), SQLITE_DONE);
        sqlite3_reset(m);
    }
    for (int i = 0; i < ledger; ++i) {
        const QByteArray serial = QByteArray::number(i + 1).rightJustified(10, '0');
        const QByteArray card = QByteArray::number(10000001 + i % qMax(members, 1));
        sqlite3_bind_text(l, 1, serial.constData(), serial.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(l, 2, card.constData(), card.size(), SQLITE_TRANSIENT);
        sqlite3_bind_double(l, 3, i % 977);
        QCOMPARE(sqlite3_step(l), SQLITE_DONE);
        sqlite3_reset(l);
    }
    sqlite3_finalize(m);
    sqlite3_finalize(l);
    exec(db, "COMMIT");
}

// Writes the open database to target as earlier versions wrote their files:
// 1024-byte pages, everything else as it is.
void writeOldFormat(Connection &c, const QString &target)
{
    sqlite3 *db = c.handle();
    QFile(target).open(QIODevice::WriteOnly); // the connection does not create files
    const QByteArray key = QByteArray(kPassword).replace('\'', "''");
    const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(target) + "' AS old KEY '" + key + "'";
    exec(db, attach.constData());
    const QByteArray pageSize = "PRAGMA old.cipher_page_size=" + QByteArray::number(dbformat::kOldPageSize);
    exec(db, pageSize.constData());
    exec(db, "SELECT sqlcipher_export('old')");
    exec(db, "DETACH DATABASE old");
}

// Every row of every table, in order, as one digest; with the schema's
// definitions unless only the rows are asked for (then without what the data
// module's open changes: the tables of earlier versions, the member key).
QByteArray digest(Connection &c, bool rowsOnly = false)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    QStringList tables;
    {
        Statement names(c, rowsOnly ? QStringLiteral("select name from sqlite_master where type = 'table' "
                                                     "and name not in ('列合计', 'sqlite_sequence') order by name")
                                    : QStringLiteral("select name from sqlite_master order by name"));
        while (names.step())
            tables << names.column(0).asString();
    }
    for (const QString &t : tables) {
        h.addData(t.toUtf8());
        const QString sql =
            testValue(c, QStringLiteral("select sql from sqlite_master where name = :n"), {{QStringLiteral("n"), t}})
                .asString();
        if (!rowsOnly)
            h.addData(sql.toUtf8());
        if (sql.startsWith(QStringLiteral("CREATE TABLE"))) {
            Statement rows(c, QStringLiteral("select * from \"%1\" order by rowid").arg(t));
            while (rows.step())
                for (int col = 0; col < rows.columnCount(); ++col)
                    if (!rowsOnly || rows.columnName(col) != QStringLiteral("会员编号"))
                        h.addData((rows.column(col).asString() + u'\x1f').toUtf8());
        }
    }
    return h.result();
}

int rowsOf(Connection &c, const QString &table)
{
    return int(testValue(c, QStringLiteral("select count(*) from %1").arg(table)).asFloat());
}

// A member database in the old format at the folder's database path; its digest.
QByteArray makeOldDatabase(const TestFolder &folder, int members, int ledger)
{
    const QString source = folder.file(QStringLiteral("database/source.mdb"));
    createMemberDatabase(source, TestFolder::kPassword);
    Connection c;
    c.open({source, TestFolder::kPassword});
    fill(c, members, ledger);
    writeOldFormat(c, folder.databasePath());
    const QByteArray d = digest(c);
    c.close();
    QFile::remove(source);
    QFile::setPermissions(folder.databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    return d;
}

QString rewriteCopy(const TestFolder &folder)
{
    return folder.databasePath() + QStringLiteral(".rewrite");
}

bool isPrivate(const QString &path)
{
    return (QFileInfo(path).permissions()
            & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther | QFile::ExeOwner))
           == QFileDevice::Permissions();
}

} // namespace

class TestDbFormat : public QObject {
    Q_OBJECT

private slots:
    void newDatabasesUseTheCurrentFormat();
    void copiesUseTheCurrentFormat();
    void connectionSetsTheCache();
    void oldFormatIsRewrittenOnce();
    void oldFormatKeptWhileAnotherHolds();
    void wrongPasswordLeavesOldFileAlone();
    void leftoverCopyIsRemoved();
    void oldFileWithHotJournal();
    void killedRewrite_data();
    void killedRewrite();
    void missingIndexesAddedAtOpen_data();
    void missingIndexesAddedAtOpen();
    void memberKeySurvivesCopies();
};

void TestDbFormat::newDatabasesUseTheCurrentFormat()
{
    TestFolder folder;
    QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kPageSize));
    QVERIFY(!readsWithPageSize(folder.databasePath(), dbformat::kOldPageSize));
    QVERIFY(isPrivate(folder.databasePath()));
    QCOMPARE(QFileInfo(folder.databasePath()).size() % dbformat::kPageSize, 0);

    // A failed creation leaves no file behind; an existing one is never touched.
    QVERIFY_THROWS_EXCEPTION(DbError, createMemberDatabase(folder.databasePath(), TestFolder::kPassword));
    QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kPageSize));
    QVERIFY_THROWS_EXCEPTION(DbError, createMemberDatabase(folder.file("database/x.mdb"), QString()));
    QVERIFY(!QFileInfo::exists(folder.file("database/x.mdb")));
}

void TestDbFormat::copiesUseTheCurrentFormat()
{
    TestFolder folder(false);
    const QByteArray expected = makeOldDatabase(folder, 50, 200);
    // Held by another program: the connection stays in the old format ...
    const int holder = ::open(QFile::encodeName(folder.databasePath()).constData(), O_RDONLY);
    QCOMPARE(::flock(holder, LOCK_SH | LOCK_NB), 0);
    Connection c;
    c.open({folder.databasePath(), TestFolder::kPassword});
    ::close(holder);
    QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kOldPageSize));
    // ... and its copy is in the current one all the same.
    const QString copy = folder.file("database/backup.mdb");
    c.exportCopy(copy);
    QVERIFY(readsWithPageSize(copy, dbformat::kPageSize));
    Connection other;
    other.open({copy, TestFolder::kPassword});
    QCOMPARE(digest(other), expected);
}

void TestDbFormat::connectionSetsTheCache()
{
    TestFolder folder;
    Connection c;
    c.open({folder.databasePath(), TestFolder::kPassword});
    QCOMPARE(testValue(c, QStringLiteral("pragma cache_size")).asString(), QString::number(-dbformat::kCacheKiB));
    QCOMPARE(testValue(c, QStringLiteral("pragma page_size")).asString(), QString::number(dbformat::kPageSize));
}

void TestDbFormat::oldFormatIsRewrittenOnce()
{
    TestFolder folder(false);
    const QByteArray expected = makeOldDatabase(folder, 300, 2000);
    QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kOldPageSize));
    const qint64 oldSize = QFileInfo(folder.databasePath()).size();

    Connection c;
    c.open({folder.databasePath(), TestFolder::kPassword});
    QCOMPARE(digest(c), expected);
    QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kPageSize));
    QVERIFY(!readsWithPageSize(folder.databasePath(), dbformat::kOldPageSize));
    QVERIFY(!QFileInfo::exists(rewriteCopy(folder)));
    QVERIFY(isPrivate(folder.databasePath()));
    QVERIFY(QFileInfo(folder.databasePath()).size() != oldSize);

    // The connection works on the new file: a change is there for the next open.
    testExec(c, QStringLiteral("update 会员卡信息 set 积分 = 7 where 会员卡号 = '10000001'"));
    c.close();
    c.open({folder.databasePath(), TestFolder::kPassword});
    QCOMPARE(testValue(c, QStringLiteral("select 积分 from 会员卡信息 where 会员卡号 = '10000001'")).asFloat(), 7.0);
    QCOMPARE(rowsOf(c, QStringLiteral("流水记录")), 2000);
}

void TestDbFormat::oldFormatKeptWhileAnotherHolds()
{
    TestFolder folder(false);
    const QByteArray expected = makeOldDatabase(folder, 20, 100);
    const int holder = ::open(QFile::encodeName(folder.databasePath()).constData(), O_RDONLY);
    QCOMPARE(::flock(holder, LOCK_SH | LOCK_NB), 0);
    {
        Connection c;
        c.open({folder.databasePath(), TestFolder::kPassword});
        QCOMPARE(digest(c), expected);
        // Still holding its shared lock: a replacer is kept out.
        const int replacer = ::open(QFile::encodeName(folder.databasePath()).constData(), O_RDONLY);
        ::close(holder);
        QVERIFY(::flock(replacer, LOCK_EX | LOCK_NB) != 0);
        ::close(replacer);
        testExec(c, QStringLiteral("delete from 流水记录 where 编号 = '0000000001'"));
    }
    QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kOldPageSize));
    QVERIFY(!QFileInfo::exists(rewriteCopy(folder)));

    // The next start has the file to itself and rewrites it, with the change.
    Connection c;
    c.open({folder.databasePath(), TestFolder::kPassword});
    QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kPageSize));
    QCOMPARE(rowsOf(c, QStringLiteral("流水记录")), 99);
}

void TestDbFormat::wrongPasswordLeavesOldFileAlone()
{
    TestFolder folder(false);
    makeOldDatabase(folder, 5, 5);
    const QByteArray before = [&] {
        QFile f(folder.databasePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Connection c;
    try {
        c.open({folder.databasePath(), QStringLiteral("wrong")});
        QFAIL("opened with a wrong password");
    } catch (const DbError &e) {
        QVERIFY(e.message().contains(QStringLiteral("数据库密码不正确")));
        QVERIFY(!e.message().contains(QStringLiteral("wrong")));
    }
    QVERIFY(!c.isOpen());
    QFile f(folder.databasePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QVERIFY(!QFileInfo::exists(rewriteCopy(folder)));
}

void TestDbFormat::leftoverCopyIsRemoved()
{
    // What an interrupted rewrite can leave: a part of a copy, or a whole one.
    TestFolder folder(false);
    const QByteArray expected = makeOldDatabase(folder, 40, 400);
    {
        QFile part(rewriteCopy(folder));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(QByteArray(5000, '\x5a'));
    }
    Connection c;
    c.open({folder.databasePath(), TestFolder::kPassword});
    QCOMPARE(digest(c), expected);
    QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kPageSize));
    QVERIFY(!QFileInfo::exists(rewriteCopy(folder)));
}

void TestDbFormat::oldFileWithHotJournal()
{
    // An earlier version died in the middle of a save that had already
    // written pages: the next start rolls the save back, then rewrites.
    TestFolder folder(false);
    const QByteArray expected = makeOldDatabase(folder, 500, 20000);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOTEL_DBFORMAT_DIE_IN_SAVE"), folder.databasePath());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo(folder.databasePath() + QStringLiteral("-journal")).size() > 0);

    // A wrong password fails as always.
    Connection c;
    QVERIFY_THROWS_EXCEPTION(DbError, c.open({folder.databasePath(), QStringLiteral("wrong")}));
    c.open({folder.databasePath(), TestFolder::kPassword});
    QCOMPARE(digest(c), expected);
    QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kPageSize));
    QVERIFY(!QFileInfo::exists(folder.databasePath() + QStringLiteral("-journal")));
}

void TestDbFormat::killedRewrite_data()
{
    // Milliseconds after the copy appears; the last ones land after the rename.
    QTest::addColumn<int>("delay");
    for (int ms : {0, 10, 40, 80, 140, 200, 260, 330, 420, 900})
        QTest::addRow("%d ms", ms) << ms;
}

void TestDbFormat::killedRewrite()
{
    QFETCH(int, delay);
    TestFolder folder(false);
    const QByteArray expected = makeOldDatabase(folder, 2000, 60000);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildPath, folder.databasePath());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QElapsedTimer t;
    t.start();
    bool ended = false;
    while (!QFileInfo::exists(rewriteCopy(folder)) && !(ended = child.waitForFinished(0)) && t.elapsed() < 60000)
        QThread::usleep(200);
    QVERIFY2(!ended, "the rewrite ended before the copy was seen");
    QThread::msleep(delay);
    const bool killed = !child.waitForFinished(0);
    if (killed) {
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(60000));
    }
    const bool copyLeft = QFileInfo::exists(rewriteCopy(folder));
    if (delay == 0) {
        // Killed while the copy was being written: the original is untouched.
        QVERIFY(killed && copyLeft);
        QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kOldPageSize));
    }
    qInfo("after %lld ms: killed %s, copy %s", t.elapsed(), killed ? "yes" : "no (done)", copyLeft ? "left" : "gone");

    // The next start opens a database with every row, in the current format.
    Connection c;
    c.open({folder.databasePath(), TestFolder::kPassword});
    QCOMPARE(digest(c), expected);
    QVERIFY(readsWithPageSize(folder.databasePath(), dbformat::kPageSize));
    QVERIFY(!QFileInfo::exists(rewriteCopy(folder)));
}

QStringList addedIndexNames()
{
    QStringList names;
    for (const IndexSpec &index : addedIndexes())
        names << index.name;
    names.sort();
    return names;
}

// Those of the named indexes the file has.
QStringList indexesNamed(Connection &c, const QStringList &wanted)
{
    Statement s(c, QStringLiteral("select name from sqlite_master where type = 'index' order by name"));
    QStringList names;
    while (s.step())
        if (wanted.contains(s.column(QStringLiteral("name")).asString()))
            names << s.column(QStringLiteral("name")).asString();
    names.sort();
    return names;
}

QStringList presentAddedIndexes(Connection &c)
{
    return indexesNamed(c, addedIndexNames());
}

// A member database as the version before made it, at path: the schema
// without the member key, the amount sums kept in 列合计 by triggers.
void makeEarlierDatabase(const QString &path)
{
    QFile(path).open(QIODevice::WriteOnly); // the connection does not create files
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    Connection c;
    c.open({path, TestFolder::kPassword});
    c.exec(QString::fromUtf8(schema::kSql));
    c.exec(QStringLiteral(
        "drop index 流水记录_增减积分; drop index 消费记录_消费金额;"
        "create table 列合计 (表名 TEXT NOT NULL, 列名 TEXT NOT NULL, 至行 INTEGER NOT NULL, 合计 REAL, 误差 REAL, "
        "primary key (表名, 列名));"
        "insert into 列合计 values ('流水记录', '*', 0, 0, 0), ('流水记录', '增减积分', 0, 0, 0);"
        "create trigger 流水记录_列合计_增 after insert on 流水记录 begin "
        "update 列合计 set 合计 = 合计 + 1 where 表名 = '流水记录' and 列名 = '*'; end;"
        "create trigger 流水记录_列合计_删 after delete on 流水记录 begin "
        "update 列合计 set 合计 = 合计 - 1 where 表名 = '流水记录' and 列名 = '*'; end;"
        "create trigger 消费记录_列合计_改 after update of 消费金额 on 消费记录 begin "
        "update 列合计 set 合计 = 合计 + 0 where 表名 = '消费记录'; end;"));
}

// Names of the triggers and of the tables the version before had and this one drops.
QStringList earlierTotals(Connection &c)
{
    Statement s(c, QStringLiteral("select name from sqlite_master where type = 'trigger' or name = '列合计' order by name"));
    QStringList names;
    while (s.step())
        names << s.column(QStringLiteral("name")).asString();
    return names;
}

bool hasMemberKey(Connection &c)
{
    const std::vector<QString> columns = c.columnsOf(QStringLiteral("会员卡信息"));
    return std::find(columns.begin(), columns.end(), QStringLiteral("会员编号")) != columns.end();
}



void TestDbFormat::missingIndexesAddedAtOpen_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("writable") << "writable";
    QTest::newRow("old format") << "old format";
    QTest::newRow("another program writing") << "locked";
    QTest::newRow("read-only file") << "read-only";
}

// A database of the version before gets the member key and the amount and
// referrer indexes at the data module's open and loses the kept totals with
// their triggers, in one transaction, every row kept; one it cannot write
// opens as it is.
void TestDbFormat::missingIndexesAddedAtOpen()
{
    QFETCH(QString, state);
    const QStringList all = addedIndexNames();
    const QStringList earlier = {QStringLiteral("列合计"), QStringLiteral("流水记录_列合计_删"), QStringLiteral("流水记录_列合计_增"),
                                 QStringLiteral("消费记录_列合计_改")};
    TestFolder folder(false);
    QByteArray rows;
    {
        Connection c;
        const QString path = state == "old format" ? folder.file(QStringLiteral("database/source.mdb")) : folder.databasePath();
        makeEarlierDatabase(path);
        c.open({path, TestFolder::kPassword});
        fill(c, 200, 1000);
        exec(c.handle(), "update 会员卡信息 set 引荐人卡号 = '10000001' where rowid % 3 = 0;"
                         "update 流水记录 set 引荐人卡号 = '10000001' where rowid % 3 = 0;"
                         "insert into 消费记录 (编号, 会员卡号, 引荐人卡号, 消费项目, 消费金额) "
                         "select 编号, 会员卡号, 引荐人卡号, ' 啤酒', 12 from 流水记录;"
                         "drop index 会员卡信息_引荐人卡号; drop index 流水记录_引荐人卡号; drop index 消费记录_引荐人卡号;"
                         "delete from 会员卡信息 where rowid in (5, 7);");
        QCOMPARE(earlierTotals(c), earlier);
        rows = digest(c, true);
        if (state == "old format") {
            writeOldFormat(c, folder.databasePath());
            c.close();
            QFile::remove(path);
        }
    }

    sqlite3 *writer = nullptr;
    if (state == "locked") {
        sqlite3_open_v2(QFile::encodeName(folder.databasePath()).constData(), &writer, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_key(writer, kPassword.constData(), kPassword.size());
        exec(writer, "PRAGMA cipher_page_size=4096; BEGIN IMMEDIATE; update 操作员 set 姓名 = 姓名;");
    }
    if (state == "read-only") {
        QFile::setPermissions(folder.databasePath(), QFile::ReadOwner);
        QFile::setPermissions(folder.file(QStringLiteral("database")), QFile::ReadOwner | QFile::ExeOwner);
        if (::access(QFile::encodeName(folder.databasePath()).constData(), W_OK) == 0)
            QSKIP("the file stays writable for this user");
    }
    const bool writable = state == "writable" || state == "old format";
    const auto check = [&](Connection &c, bool changed) {
        QCOMPARE(presentAddedIndexes(c), changed ? all : QStringList());
        QCOMPARE(earlierTotals(c), changed ? QStringList() : earlier);
        QCOMPARE(hasMemberKey(c), changed);
        QCOMPARE(digest(c, true), rows);
    };
    {
        DataModule dm;
        QElapsedTimer t;
        t.start();
        dm.connectDatabase(TestFolder::kPassword);
        // Another program's lock is not waited for.
        QVERIFY(t.elapsed() < 2000);
        check(dm.connection, writable);
        QCOMPARE(testValue(dm.connection, QStringLiteral("select count(*) from 流水记录 where 引荐人卡号 = :c"),
                           {{QStringLiteral("c"), QStringLiteral("10000001")}})
                     .asFloat(),
                 333.0);
        // The replacement's referrer updates are served by the indexes.
        for (const QString &table : {QStringLiteral("会员卡信息"), QStringLiteral("流水记录"), QStringLiteral("消费记录")}) {
            if (!writable)
                break;
            Statement plan(dm.connection,
                           QStringLiteral("explain query plan update %1 set 引荐人卡号 = :new "
                                          "where 引荐人卡号 = :old and 引荐人卡号 <> ''")
                               .arg(table),
                           {{QStringLiteral("new"), QStringLiteral("1")}, {QStringLiteral("old"), QStringLiteral("2")}});
            QVERIFY(plan.step());
            const QString detail = plan.column(plan.columnCount() - 1).asString();
            QVERIFY2(detail.contains(table + QStringLiteral("_引荐人卡号")), qPrintable(detail));
        }
        if (writable) {
            // The members keep their row numbers as keys; a new one never takes a key given before.
            Statement keys(dm.connection, QStringLiteral("select max(会员编号) as last, count(*) as n from 会员卡信息"));
            QVERIFY(keys.step());
            const double last = keys.column(QStringLiteral("last")).asFloat();
            QCOMPARE(keys.column(QStringLiteral("n")).asFloat(), 198.0);
            QCOMPARE(last, 200.0);
            keys.reset();
            testExec(dm.connection, QStringLiteral("delete from 会员卡信息 where 会员编号 = :k"),
                     {{QStringLiteral("k"), last}});
            testExec(dm.connection, QStringLiteral("insert into 会员卡信息 (会员卡号) values ('n')"));
            QCOMPARE(testValue(dm.connection, QStringLiteral("select 会员编号 from 会员卡信息 where 会员卡号 = 'n'"))
                         .asFloat(),
                     last + 1);

        }
    }
    if (writer) {
        exec(writer, "ROLLBACK");
        sqlite3_close(writer);
    }
    QFile::setPermissions(folder.file(QStringLiteral("database")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(folder.databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    if (!writable) {
        // A later start has the file to itself.
        DataModule dm;
        dm.connectDatabase(TestFolder::kPassword);
        check(dm.connection, true);
    }
}

// A member's key and the next key stay the same in a copy (backup,
// compaction) and after the engine rebuilds the file; the ledger empties by
// the engine's truncation, which no trigger on it holds back.
void TestDbFormat::memberKeySurvivesCopies()
{
    TestFolder folder;
    DataModule dm;
    dm.connectDatabase(TestFolder::kPassword);
    fill(dm.connection, 50, 100);
    exec(dm.connection.handle(), "delete from 会员卡信息 where rowid % 2 = 1 or rowid = 50; vacuum;");
    const auto keys = [](Connection &c) {
        testExec(c, QStringLiteral("insert into 会员卡信息 (会员卡号) values ('new')"));
        const QString k = testValue(c, QStringLiteral("select group_concat(会员卡号 || '=' || 会员编号) from "
                                                      "(select * from 会员卡信息 order by 会员编号)"))
                              .asString();
        testExec(c, QStringLiteral("delete from 会员卡信息 where 会员卡号 = 'new'"));
        return k;
    };
    const QString before = keys(dm.connection);
    QVERIFY(before.endsWith(QStringLiteral("new=51")));
    const QString copy = folder.file(QStringLiteral("database/copy.mdb"));
    dm.connection.exportCopy(copy);
    dm.connection.close();
    QFile::remove(folder.databasePath());
    QVERIFY(QFile::rename(copy, folder.databasePath()));
    dm.connectDatabase(TestFolder::kPassword);
    QCOMPARE(keys(dm.connection), before.chopped(2) + QStringLiteral("52"));

    Statement plan(dm.connection, QStringLiteral("explain delete from 流水记录"));
    QStringList opcodes;
    while (plan.step())
        opcodes << plan.column(QStringLiteral("opcode")).asString();

    QVERIFY2(opcodes.contains(QStringLiteral("Clear")), qPrintable(opcodes.join(u' ')));
}

// Run with HOTEL_DBFORMAT_OPEN=<path>, the program only opens that database
// (the rewrite the test kills), then ends.
int main(int argc, char **argv)
{
    const QByteArray childPath = qgetenv("HOTEL_DBFORMAT_OPEN");
    if (!childPath.isEmpty()) {
        try {
            Connection c;
            c.open({QString::fromLocal8Bit(childPath), TestFolder::kPassword});
            return 0;
        } catch (const Error &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const QByteArray diePath = qgetenv("HOTEL_DBFORMAT_DIE_IN_SAVE");
    if (!diePath.isEmpty()) {
        // As an earlier version: old page size, a small cache, so the save
        // writes pages to the file long before its commit; then it dies.
        sqlite3 *db = nullptr;
        sqlite3_open_v2(diePath.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_key(db, kPassword.constData(), kPassword.size());
        sqlite3_exec(db, "PRAGMA cache_size=16; BEGIN; update 流水记录 set 增减原因 = '改' || 编号, 增减积分 = -1;", nullptr,
                     nullptr, nullptr);
        std::raise(SIGKILL);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::HotelApplication app(argc, argv);
    TestDbFormat test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbformat.moc"
