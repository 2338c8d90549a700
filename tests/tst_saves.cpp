// Saves under stress: another connection holding the write lock, and a
// writer killed at random moments.

#include "TestSql.h"
#include "DeskFixture.h"
#include "HotelTestMain.h"
#include "data/DatabaseFile.h"
#include "db/DatabaseFormat.h"

#include "data/DataModule.h"
#include "db/EngineError.h"
#include "MainWindow.h"
#include "points/ConsumptionWindow.h"
#include "settings/Settings.h"
#include "ui_ConsumptionWindow.h"
#include "ui_MainWindow.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sqlite3.h>
#include <thread>

using ui::Buttons;
using ui::Icon;
using ui::MessageRequest;

namespace {

// Holds the write lock of the database from another connection, on a thread
// of its own, until release() or until holdMs have passed.
class LockHolder {
public:
    // The constructor returns only once the other thread has either taken the lock or failed, so
    // locked() is settled when the test checks it. The thread opens the file read-write without
    // creating it and sets the key and the page size. It then runs BEGIN IMMEDIATE, which takes
    // the write lock at once rather than at the first write.
    LockHolder(const QString &path, int holdMs)
    {
        // The thread writes this once and the constructor polls it. The lambda holds a reference
        // to this local, which is fine because the thread touches it only before the constructor's
        // wait loop ends.
        std::atomic<int> state{0}; // 1: locked, -1: failed
        thread_ = std::thread([this, path, holdMs, &state] {
            sqlite3 *db = nullptr;
            const QByteArray key = TestFolder::kPassword.toUtf8();
            const QByteArray pageSizePragma = "PRAGMA cipher_page_size=" + QByteArray::number(dbformat::kPageSize);
            const bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                            && sqlite3_key(db, key.constData(), key.size()) == SQLITE_OK
                            && sqlite3_exec(db, pageSizePragma.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
                            && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            state = ok ? 1 : -1;
            if (ok) {
                // The hold ends at whichever comes first, release() or holdMs. It is polled every
                // 5 ms, so release() takes effect within about that time.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
                while (!released_ && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // This also runs when the deadline, not release(), ended the wait, so a test that
                // never calls release still gets the lock back after holdMs.
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
            sqlite3_close(db);
        });
        while (state == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        locked_ = state == 1;
    }
    // release() must come before join(), otherwise the destructor would block until holdMs ran
    // out.
    ~LockHolder()
    {
        release();
        thread_.join();
    }
    bool locked() const { return locked_; }
    void release() { released_ = true; }

private:
    std::thread thread_;
    std::atomic<bool> released_{false};
    bool locked_ = false;
};

// These sums over the trials of killedWriterLosesNoReportedSave are printed at the end. reported
// counts the save lines the writer printed before it was killed.
struct Totals {
    int trials = 0;
    int reported = 0;
    int killedInTransaction = 0; // a journal was left behind
};

} // namespace

class TestSaves : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveWaitsForShortLock();
    void saveOutwaitedKeepsEntries();
    void killedWriterLosesNoReportedSave();

private:
    ConsumptionWindow *openFilledWindow();
    double points(const QString &card);
    int count(const QString &table);
};

void TestSaves::init()
{
    setUpDesk({.operatorNumber = "0001"});
    // 1001 and 1002 name 8008 as their referrer, 2001 names 1001, and 8008 names none. 餐饮 is the
    // category that openFilledWindow picks.
    testExec("insert into 消费类别 values ('餐饮', 3)");
    testExec("insert into 会员卡信息 (会员卡号, 会员姓名, 引荐人卡号, 引荐人姓名) values "
             "('1001', '张三', '8008', '李四'), ('1002', '赵六', '8008', '李四'), "
             "('2001', '王五', '1001', '张三'), ('8008', '李四', '', '')");
}

void TestSaves::cleanup()
{
    tearDownDesk();
}

double TestSaves::points(const QString &card)
{
    return testValue("select 积分 from 会员卡信息 where 会员卡号 = :c", {{"c", card}}).asFloat();
}

int TestSaves::count(const QString &table)
{
    return int(testValue(QStringLiteral("select count(*) from %1").arg(table)).asFloat());
}

// Opens the consumption window through the toolbar action, picks 餐饮, loads card 1001 and enters
// two items priced 10 and 90. saveOutwaitedKeepsEntries reads their sum, 100, back from the amount
// field. The reason is typed last, after focus has passed through the items table to the reason
// box.
ConsumptionWindow *TestSaves::openFilledWindow()
{
    auto *w = openChild<ConsumptionWindow>(main_->ui->consumptionToolAction);
    w->ui->categoryCombo->setCurrentIndex(w->ui->categoryCombo->findText("餐饮"));
    lookUp(w, "1001");
    w->setCell(1, 1, "A");
    w->setCell(1, 2, "10");
    w->setCell(2, 1, "B");
    w->setCell(2, 2, "90");
    w->ui->itemsTable->setFocus();
    w->ui->reasonCombo->setFocus();
    w->ui->reasonCombo->setEditText("生日宴");
    return w;
}

void TestSaves::saveWaitsForShortLock()
{
    ConsumptionWindow *w = openFilledWindow();
    QCOMPARE(w->ui->earnedPointsEdit->text(), QStringLiteral("33.33"));
    // The click below runs the save on this thread and blocks it, so nothing here releases the
    // lock. The holder's own 1000 ms deadline must end it, and the single success prompt shows
    // that the save waited past it.
    LockHolder other(folder_->databasePath(), 1000);
    QVERIFY(other.locked());

    w->ui->saveButton->click();

    QCOMPARE(prompts_->asked().size(), 1);
    QCOMPARE(prompts_->last(), (MessageRequest{"增加积分成功！", "提示", Icon::Information, Buttons::Ok}));
    QCOMPARE(points("1001"), 33.33);
    // 8008 is the referrer of 1001 in init, and it is expected to get the same 33.33 as the
    // member.
    QCOMPARE(points("8008"), 33.33);
    QCOMPARE(count("流水记录"), 1);
    QCOMPARE(count("消费记录"), 2);
}

void TestSaves::saveOutwaitedKeepsEntries()
{
    ConsumptionWindow *w = openFilledWindow();
    {
        // 60 seconds is longer than the save is expected to wait, so the click returns with the
        // busy message while the lock is still held. release() then lets the thread commit, and
        // leaving the block joins it, so the lock is gone before the second save.
        LockHolder other(folder_->databasePath(), 60000);
        QVERIFY(other.locked());
        w->ui->saveButton->click();
        other.release();
    }
    QCOMPARE(prompts_->asked().size(), 1);
    const MessageRequest busy = prompts_->last();
    QCOMPARE(busy.text, dberror::sentence(dberror::Kind::Busy));
    QCOMPARE(busy.title, ui::applicationTitle());
    QCOMPARE(busy.icon, Icon::None);
    // Nothing of the failed save may remain: no points, no row in 流水记录 and no rows in 消费记录.
    QCOMPARE(points("1001"), 0.0);
    QCOMPARE(points("8008"), 0.0);
    QCOMPARE(count("流水记录"), 0);
    QCOMPARE(count("消费记录"), 0);

    // The window keeps what was typed, so the same entries save once the lock is gone.
    QVERIFY(w->memberLoaded());
    QCOMPARE(w->ui->cardEdit->text(), QStringLiteral("1001"));
    QCOMPARE(w->ui->amountEdit->text(), QStringLiteral("100"));
    QCOMPARE(w->ui->earnedPointsEdit->text(), QStringLiteral("33.33"));
    QCOMPARE(w->ui->reasonCombo->currentText(), QStringLiteral("生日宴"));
    QCOMPARE(w->cell(2, 1), QStringLiteral("B"));
    QCOMPARE(w->cell(2, 2), QStringLiteral("90"));
    w->ui->saveButton->click();
    QCOMPARE(prompts_->last().text, QStringLiteral("增加积分成功！"));
    QCOMPARE(points("1001"), 33.33);
    QCOMPARE(count("消费记录"), 2);
}

// A writer makes consumption saves and is killed at a random moment; after
// each kill the database opens, is sound, its balances and rows agree, and
// every save reported as done is there. HOTEL_SAVE_TRIALS sets the number of
// trials (50 by default).
void TestSaves::killedWriterLosesNoReportedSave()
{
    const int trials = qEnvironmentVariableIsSet("HOTEL_SAVE_TRIALS") ? qEnvironmentVariableIntValue("HOTEL_SAVE_TRIALS") : 50;
    QVERIFY(trials > 0);
    // The fixture's connection stays closed for the whole test, so only each trial's writer
    // process and the checking connection below open the file.
    dm_->connection.close();
    // Seeded from the global generator, so the kill moments differ from run to run.
    QRandomGenerator random(QRandomGenerator::global()->generate());
    Totals totals;
    for (int trial = 1; trial <= trials; ++trial) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        // The writer gets the folder and the trial number; the checks below look for its saves
        // under the item name T<trial>.
        writer.start(QStringLiteral(HOTEL_SAVE_WRITER), {folder_->path(), QString::number(trial)});
        QVERIFY2(writer.waitForStarted(), qPrintable(QStringLiteral("trial %1: ").arg(trial) + writer.errorString()));
        QByteArray out;
        // The writer prints "ready" before the random wait starts. Output is collected in pieces
        // until that line is seen, with up to 30 s allowed for each read.
        while (!out.contains("ready\n")) {
            if (!writer.waitForReadyRead(30000))
                QFAIL(qPrintable("the writer did not start: " + writer.readAllStandardError()));
            out += writer.readAllStandardOutput();
        }
        // After a random wait of 0 to 399 ms, SIGKILL stops the writer wherever it is, possibly
        // inside a transaction, because the process cannot catch it.
        QThread::msleep(random.bounded(400));
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(30000));
        out += writer.readAllStandardOutput();
        const QByteArray errors = writer.readAllStandardError();
        // A normal exit means the writer stopped before the kill, so the trial fails. Any stderr
        // output carrying the writer's "savewriter:" tag also fails it.
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit, qPrintable("the writer ended by itself: " + errors));
        QVERIFY2(!errors.contains("savewriter:"), errors.constData());

        // After "ready", each output line is one save the writer reported as done, given as its
        // price. For example, the lines "ready", "7", "8" and the empty piece after the last
        // newline give reported {7, 8}.
        QList<int> reported;
        const QList<QByteArray> lines = out.split('\n');
        for (const QByteArray &line : lines)
            if (!line.isEmpty() && line != "ready")
                reported << line.toInt();
        totals.reported += int(reported.size());
        // A rollback journal left beside the database shows the kill came inside a transaction.
        // This count is only printed, never checked.
        if (QFile::exists(folder_->databasePath() + "-journal"))
            ++totals.killedInTransaction;

        const QString context = QStringLiteral("trial %1, %2 saves reported").arg(trial).arg(reported.size());
        Connection c;
        keepSchemaCurrent(c);
        c.open({folder_->databasePath(), TestFolder::kPassword});
        // SQLite rolls back a hot journal left by the kill when this connection first reads, so
        // this check and the ones below see the recovered file.
        const QString integrity = testValue(c, "PRAGMA integrity_check").asString();
        QVERIFY2(integrity == QStringLiteral("ok"), qPrintable(context + ": " + integrity));

        // Balances: the member's own ledger rows plus the rows that name it as referrer.
        Statement balances(c, "select m.会员卡号 as card, m.积分 as balance, "
                              "(select coalesce(sum(增减积分), 0) from 流水记录 where 会员卡号 = m.会员卡号) + "
                              "(select coalesce(sum(增减积分), 0) from 流水记录 where 引荐人卡号 = m.会员卡号) as ledger "
                              "from 会员卡信息 m");
        int members = 0;
        // Each member's balance must equal its ledger sum to within 1e-6, which allows for
        // floating-point error. The count of 4 shows that no member row was lost or added.
        for (; balances.step(); ++members)
            QVERIFY2(qAbs(balances.column("balance").asFloat() - balances.column("ledger").asFloat()) < 1e-6,
                     qPrintable(context + ": card " + balances.column("card").asString()));
        QCOMPARE(members, 4);

        // Every ledger row has exactly its item rows, and every item row its
        // ledger row. The writer's item names hold no blank, so the blanks of
        // 消费项目 count its items.
        const auto none = [&c](const char *sql) { return testValue(c, sql).asFloat() == 0.0; };
        // For example, a 消费项目 holding two blanks must have exactly two 消费记录 rows with the same 编号.
        QVERIFY2(none("select count(*) from 流水记录 l where (select count(*) from 消费记录 r where r.编号 = l.编号) "
                      "<> length(coalesce(l.消费项目, '')) - length(replace(coalesce(l.消费项目, ''), ' ', ''))"),
                 qPrintable(context + ": ledger rows without all their item rows"));
        QVERIFY2(none("select count(*) from (select 编号 from 流水记录 group by 编号 having count(*) > 1)"),
                 qPrintable(context + ": a serial repeated"));
        QVERIFY2(none("select count(*) from 消费记录 r where not exists (select 1 from 流水记录 l where l.编号 = r.编号)"),
                 qPrintable(context + ": item rows without their ledger row"));

        // not (x > 0) also catches a null 增减积分, which x <= 0 would miss.
        QVERIFY2(none("select count(*) from 流水记录 where not (增减积分 > 0)"), qPrintable(context + ": a save without points"));

        // Every reported save is stored.
        for (int save : std::as_const(reported)) {
            // Each reported price must match exactly one item row named T<trial>. Zero matches
            // means the save was lost, and more than one means it was stored twice.
            const double stored = testValue(c, "select count(*) from 消费记录 where 消费项目 = :item and 消费金额 = :price",
                                            {{"item", QStringLiteral("T%1").arg(trial)}, {"price", double(save)}})
                                      .asFloat();
            QVERIFY2(stored == 1.0, qPrintable(context + QStringLiteral(": save %1 lost").arg(save)));
        }
        // This line is reached only when every check of the trial passed, because a failed QVERIFY
        // returns from the test.
        ++totals.trials;
    }
    // At least one save must have been reported across all trials. Otherwise every kill may have
    // come before any save, and the checks above would prove little.
    QVERIFY(totals.reported > 0);
    qInfo("%d trials, %d saves reported, %d kills inside a transaction", totals.trials, totals.reported,
          totals.killedInTransaction);
}

HOTEL_TEST_MAIN(TestSaves)

#include "tst_saves.moc"
