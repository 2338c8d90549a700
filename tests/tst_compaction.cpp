// The compaction tool: the compacted file in place of the database, its
// refusals, its window, and a database that survives a kill at any moment.

#include "HotelTestMain.h"
#include "PromptRecorder.h"
#include "TestFolder.h"
#include "TestSql.h"

#include "Compaction.h"
#include "CompactorWindow.h"
#include "core/Error.h"
#include "db/Connection.h"
#include "settings/Settings.h"
#include "ui_CompactorWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <limits>

using ui::Icon;
using ui::MessageRequest;

namespace {

// These are the tables counted by rows(), in the order of the returned list. Index 0 is 会员卡信息, the
// table that compactsInPlace thins out.
const QStringList kTables = {"会员卡信息", "操作员", "消费类别", "流水记录", "消费记录",
                             "挂失记录",   "口头挂失记录", "团队", "自动变卡"};

ConnectionSettings settingsFor(const QString &path, const QString &password = TestFolder::kPassword)
{
    ConnectionSettings s;
    s.dataSource = path;
    // The password defaults to TestFolder::kPassword. Passing another one lets a test check that
    // the compacted file still rejects a wrong password.
    s.password = password;
    return s;
}

// Members with some bulk, and ledger rows.
void fill(const QString &path, int members, int ledger)
{
    Connection c;
    c.open(settingsFor(path));
    // All inserts run in one transaction. Each member carries a 120-character 地址, so deleting
    // members leaves plenty of free space to compact. Ledger serials are zero-padded to 10 digits
    // (i = 7 gives "0000000007"), and card 100000 + i % 97 always names one of the first 97
    // members.
    c.beginTrans();
    for (int i = 0; i < members; ++i)
        testExec(c, "insert into 会员卡信息 (会员卡号, 会员姓名, 地址) values (:c, :n, :a)",
                 {{"c", QString::number(100000 + i)}, {"n", QStringLiteral("会员%1").arg(i)}, {"a", QString(120, u'路')}});
    for (int i = 0; i < ledger; ++i)
        testExec(c, "insert into 流水记录 (编号, 会员卡号, 增减原因) values (:s, :c, :r)",
                 {{"s", QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'))},
                  {"c", QString::number(100000 + i % 97)}, {"r", QString(60, u'x')}});
    c.commitTrans();
}

// Row count of every member table; throws when the file does not open.
QList<int> rows(const QString &path)
{
    Connection c;
    c.open(settingsFor(path));
    // The integrity check must return "ok" before anything is counted, so a damaged file makes
    // rows() throw DbError instead of returning counts.
    if (testValue(c, "pragma integrity_check").asString() != QLatin1String("ok"))
        throw DbError("integrity check failed");
    QList<int> n;
    for (const QString &t : kTables)
        n << static_cast<int>(testValue(c, QStringLiteral("select count(*) from %1").arg(t)).asFloat());

    return n;
}

QByteArray bytes(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file gives an empty array. Comparing before and after shows the
    // database file was left byte for byte as it was.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList databaseFolder(const TestFolder &folder)
{
    // Hidden files are listed as well, so a left-over aa.mdb or journal file makes the expected
    // {"database.mdb"} comparison fail.
    return QDir(folder.file("database")).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

// init() creates a fresh TestFolder and PromptRecorder for each test, and cleanup() deletes them
// in the reverse order. The compaction functions and the window work on that folder's database.
class TestCompaction : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void compactsInPlace();
    void refusesWhileInUse();
    void refusesOtherPassword();
    void removesLeftOverCopy();
    void windowReportsAndEnds();
    void windowStaysAfterFailure();
    void windowSaysWhyItFailed_data();
    void windowSaysWhyItFailed();
    void survivesKillAtAnyMoment();

private:
    TestFolder *folder_ = nullptr;
    PromptRecorder *prompts_ = nullptr;
};

void TestCompaction::init()
{
    folder_ = new TestFolder;
    prompts_ = new PromptRecorder;
}

void TestCompaction::cleanup()
{
    delete prompts_;
    delete folder_;
}

void TestCompaction::compactsInPlace()
{
    const QString db = folder_->databasePath();
    fill(db, 4000, 2000);
    {
        Connection c;
        c.open(settingsFor(db));
        // Deleting every even rowid of the 4000 members leaves 2000, which is checked as
        // before[0].
        c.exec("delete from 会员卡信息 where rowid % 2 = 0");
    }
    const QList<int> before = rows(db);
    QCOMPARE(before[0], 2000);
    const qint64 size = QFileInfo(db).size();

    // The plan names the live database as the source and database/aa.mdb as the destination. The
    // password comes from the folder's settings.
    const compaction::Plan plan = compaction::plan();
    QCOMPARE(plan.source, db);
    QCOMPARE(plan.destination, folder_->file("database/aa.mdb"));
    QCOMPARE(plan.password, TestFolder::kPassword);
    compaction::run(plan);
    qInfo("%lld bytes compacted to %lld", static_cast<long long>(size), static_cast<long long>(QFileInfo(db).size()));

    // The file must shrink below three quarters of its size. For example, a 1,000,000-byte file
    // must end under 750,000 bytes.
    QVERIFY2(QFileInfo(db).size() < size * 3 / 4, qPrintable(QStringLiteral("%1 -> %2").arg(size).arg(QFileInfo(db).size())));
    QCOMPARE(rows(db), before);
    QCOMPARE(databaseFolder(*folder_), QStringList{"database.mdb"});
    // The compacted file must carry no group-read, other-read or other-write permission bits.
    QCOMPARE(QFile::permissions(db) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    Connection wrong;
    // The result is still password-protected: opening it with another password throws.
    QVERIFY_THROWS_EXCEPTION(DbError, wrong.open(settingsFor(db, "vemrokdaspluniq")));
}

void TestCompaction::refusesWhileInUse()
{
    const QString db = folder_->databasePath();
    fill(db, 50, 50);
    const QByteArray original = bytes(db);
    // The application holds the file open.
    Connection hotel;
    hotel.open(settingsFor(db));
    // While another connection holds the file, run() throws DbError and leaves the bytes and the
    // folder untouched.
    QVERIFY_THROWS_EXCEPTION(DbError, compaction::run(compaction::plan()));
    QCOMPARE(bytes(db), original);
    QCOMPARE(databaseFolder(*folder_), QStringList{"database.mdb"});
    // And the application, while the tool has it, cannot open it.
    hotel.close();
    Connection tool;
    ConnectionSettings exclusive = settingsFor(db);
    exclusive.exclusive = true;
    // The reverse also holds. An exclusive open, as the tool makes, keeps an ordinary open from
    // succeeding.
    tool.open(exclusive);
    QVERIFY_THROWS_EXCEPTION(DbError, hotel.open(settingsFor(db)));
}

void TestCompaction::refusesOtherPassword()
{
    const QString db = folder_->databasePath();
    const QByteArray original = bytes(db);
    // An empty password and a different one are written in turn to the settings. plan() picks each
    // up, and run() throws without touching the file or leaving a copy.
    for (const QString &password : {QString(), QStringLiteral("vemrokdaspluniq")}) {
        settings::writeString(settings::kDatabasePassword, password);
        QVERIFY_THROWS_EXCEPTION(Error, compaction::run(compaction::plan()));
        QCOMPARE(bytes(db), original);
        QCOMPARE(databaseFolder(*folder_), QStringList{"database.mdb"});
    }
}

void TestCompaction::removesLeftOverCopy()
{
    const QString db = folder_->databasePath();
    fill(db, 30, 30);
    const QList<int> before = rows(db);
    // Junk 5000-byte files are placed where the copy and its journal go, as a killed run could
    // leave them. The run still succeeds, and neither file remains afterwards.
    for (const char *name : {"database/aa.mdb", "database/aa.mdb-journal"}) {
        QFile f(folder_->file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'z'));
    }
    compaction::run(compaction::plan());
    QCOMPARE(rows(db), before);
    QCOMPARE(databaseFolder(*folder_), QStringList{"database.mdb"});
}

void TestCompaction::windowReportsAndEnds()
{
    CompactorWindow form;
    QCOMPARE(form.objectName(), QStringLiteral("compactorWindow"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Zentavo软件ACCESS数据库压缩工具"));
    QCOMPARE(form.ui->warningLabel->text(),
             QStringLiteral("   注意：压缩前请在软件里进行“数据备份”，然后\n再进行压缩，以防止压缩失败数据丢失！"));
    QCOMPARE(form.ui->compactButton->text(), QStringLiteral("开始压缩"));
    // The window shows neither a minimize nor a maximize button.
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    form.show();
    fill(folder_->databasePath(), 20, 20);
    const QList<int> before = rows(folder_->databasePath());
    form.ui->compactButton->click();
    const MessageRequest done{"压缩数据成功！", "提示", Icon::Information, ui::Buttons::Ok};
    // A success shows exactly one information prompt, and the window then hides.
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{done});
    QVERIFY(!form.isVisible());
    QCOMPARE(rows(folder_->databasePath()), before);
}

void TestCompaction::windowStaysAfterFailure()
{
    CompactorWindow form;
    form.show();
    Connection hotel;
    hotel.open(settingsFor(folder_->databasePath()));
    const MessageRequest failed{"压缩数据失败，请重试！!", "错误", Icon::Error, ui::Buttons::Ok};
    form.ui->compactButton->click();
    // A failure shows one error prompt and the window stays visible, so the button can be pressed
    // again.
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{failed});
    QVERIFY(form.isVisible());
    // Pressed again once the application has ended, it starts over and succeeds.
    hotel.close();
    form.ui->compactButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("压缩数据成功！"));
    QVERIFY(!form.isVisible());
}

void TestCompaction::windowSaysWhyItFailed_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a desk has the file open") << "in use" << "数据库正被会员积分管理程序使用，请先退出该程序再压缩。";
    QTest::newRow("no database file") << "missing" << "找不到数据库文件“<db>”。";
}

// The failure message keeps its text and says why on a line of its own.
void TestCompaction::windowSaysWhyItFailed()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    const QString db = folder_->databasePath();
    // The "<db>" placeholder is replaced by the real database path, so the expected reason names
    // the file that was looked for.
    reason.replace("<db>", db);
    Connection hotel;
    if (how == "in use")
        hotel.open(settingsFor(db));
    else
        QVERIFY(QFile::remove(db));
    CompactorWindow form;
    form.show();
    form.ui->compactButton->click();
    const MessageRequest failed{"压缩数据失败，请重试！!", "错误", Icon::Error, ui::Buttons::Ok};
    QCOMPARE(prompts_->asked(), QList<MessageRequest>{failed});
    // The prompt text is the same for both causes. The cause is carried separately in its reason
    // field.
    QCOMPARE(prompts_->last().reason, reason);
    QVERIFY(form.isVisible());
}

void TestCompaction::survivesKillAtAnyMoment()
{
    const QString db = folder_->databasePath();
    fill(db, 3000, 20000);
    const QList<int> expected = rows(db);

    // COMPACT_HELPER is run as a separate process on the test folder, so it can be killed midway
    // without taking the test down.
    auto start = [&](QProcess &p) {
        p.start(QStringLiteral(COMPACT_HELPER), {folder_->path()});
        QVERIFY(p.waitForStarted());
    };
    // How long one whole run takes here.
    qint64 whole = std::numeric_limits<qint64>::max();
    // Three complete runs are timed and the shortest is kept as the length of one run.
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        start(p);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        whole = std::min(whole, t.elapsed());
    }

    constexpr int kTrials = 60;
    int killed = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        QProcess p;
        start(p);
        // The wait is drawn from 0 up to 110% of a run. For a run of 800 ms, bounded(881) gives 0
        // to 880 ms, so some kills land near the end of the run and some waits outlast it.
        const int wait = QRandomGenerator::global()->bounded(static_cast<int>(whole * 11 / 10) + 1);
        QTest::qSleep(wait);
        // waitForFinished(0) catches a process that ended right at the deadline, so only a run
        // that was really still going is killed and counted.
        if (p.state() == QProcess::Running && !p.waitForFinished(0)) {
            p.kill();
            ++killed;
            QVERIFY(p.waitForFinished(60000));
        }
        QVERIFY2(QFile::exists(db), qPrintable(QStringLiteral("trial %1 after %2 ms").arg(trial).arg(wait)));
        // A std::exception from rows(), such as a failed integrity check, is turned into a test
        // failure naming the trial and the wait instead of escaping the test function.
        try {
            QCOMPARE(rows(db), expected);
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QStringLiteral("trial %1 after %2 ms: %3").arg(trial).arg(wait).arg(e.what())));
        }
    }
    qInfo("%d of %d runs killed; one run takes %lld ms", killed, kTrials, static_cast<long long>(whole));
    // At least 15 of the 60 trials must have been killed. Otherwise most waits ended after the run
    // and the loop proved little.
    QVERIFY(killed >= kTrials / 4);

    // Whatever a kill left, the next run cleans up and succeeds.
    QProcess p;
    start(p);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(rows(db), expected);
    // The final clean run must remove anything the kills left in the database folder.
    QCOMPARE(databaseFolder(*folder_), QStringList{"database.mdb"});
}

HOTEL_TEST_MAIN(TestCompaction)
#include "tst_compaction.moc"
