// Long work off the GUI thread: the runner's progress dialog, cancel and
// held-back input; the copy of a database file and the checks of a copy.

#include "HotelTestMain.h"
#include "TestFolder.h"
#include "TestSql.h"

#include "core/Error.h"
#include "data/DatabaseFile.h"
#include "db/Connection.h"
#include "db/DatabaseCopy.h"
#include "db/DatabaseFormat.h"
#include "ui/LongWork.h"

#include <sqlite3.h>

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

QProgressDialog *progressDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("longWorkDialog") && w->isVisible())
            return qobject_cast<QProgressDialog *>(w);
    return nullptr;
}

QPushButton *cancelButton(QProgressDialog *dialog)
{
    return dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"));
}

void run(Connection &c, const QString &sql)
{
    testExec(c, sql);
}

// A member database with a few hundred pages of rows and indexes, no page free.
void fillDatabase(const QString &path, int rows)
{
    createMemberDatabase(path, TestFolder::kPassword);
    Connection c;
    c.open({path, TestFolder::kPassword});
    c.beginTrans();
    for (int i = 0; i < rows; ++i) {
        run(c, QStringLiteral("insert into 会员卡信息 (会员卡号, 会员姓名, 积分) values ('%1', '会员%1', %2)")
                   .arg(100000 + i)
                   .arg(i % 97));
        run(c, QStringLiteral("insert into 流水记录 (编号, 会员卡号, 增减积分, 增减原因) values ('%1', '%2', 1, '%3')")
                   .arg(i, 10, 10, QLatin1Char('0'))
                   .arg(100000 + i)
                   .arg(QString(200, QChar(u'甲' + i % 50))));
    }
    c.commitTrans();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Whether a file is taken as a whole member database: it opens with the
// password, holds the member tables and passes the check.
bool taken(const QString &path, dbcopy::Check check)
{
    try {
        Connection c;
        ConnectionSettings settings{path, TestFolder::kPassword};
        settings.requiredTables = {QStringLiteral("会员卡信息"), QStringLiteral("流水记录")};
        c.open(settings);
        return dbcopy::passes(c, check, nullptr);
    } catch (const DbError &) {
        return false;
    }
}

} // namespace

class TestLongWork : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void dialogShowsWhileTheLoopTurns();
    void cancelEndsTheWork();
    void noCancelPastThePointOfNoReturn();
    void errorsReachTheCaller();
    void inputIsHeldBack();
    void backupCopiesTheFileInOneRead();
    void cancelledBackupLeavesNoFile();
    void backupRefusesAFileInTheWay();
    void quickCheckFindsEveryDamagedPage_data();
    void quickCheckFindsEveryDamagedPage();
    void checkIsCancelled();
    void quickCheckIsCancelledDuringItsWalk();
    void closingAConnectionKeepsTheOthersLocks();
};

void TestLongWork::cleanup()
{
    Progress::setCheckHookForTests({});
}

void TestLongWork::dialogShowsWhileTheLoopTurns()
{
    // A timer started before the work keeps firing; the work goes on only
    // once the GUI thread has seen the dialog, so no timing is assumed.
    std::atomic<bool> seen{false};
    int ticks = 0;
    QString label;
    int maximum = -1;
    bool cancelShown = true;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (QProgressDialog *d = progressDialog(); d && ticks > 3 && !seen) {
            label = d->labelText();
            maximum = d->maximum();
            cancelShown = cancelButton(d)->isVisible();
            QVERIFY(d->isModal());
            seen = true;
        }
    });
    timer.start(10);
    int ticksWhenDone = 0;
    const auto outcome = ui::runLongWork({QStringLiteral("数据备份"), QStringLiteral("正在备份数据……"), false},
                                         [&](Progress &) {
                                             while (!seen)
                                                 QThread::msleep(5);
                                         });
    ticksWhenDone = ticks;
    QCOMPARE(outcome, ui::LongWorkOutcome::Done);
    QVERIFY(ticksWhenDone > 3);
    QCOMPARE(label, QStringLiteral("正在备份数据……"));
    QCOMPARE(maximum, 0); // no total known: a busy bar
    QVERIFY(!cancelShown);
    QVERIFY(!progressDialog());
}

void TestLongWork::cancelEndsTheWork()
{
    int value = -1;
    QString label;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        QProgressDialog *d = progressDialog();
        if (!d || d->maximum() != 1000 || d->value() < 250)
            return;
        value = d->value();
        label = d->labelText();
        QVERIFY(cancelButton(d)->isVisible());
        QTest::mouseClick(cancelButton(d), Qt::LeftButton);
        timer.stop();
    });
    timer.start(10);
    bool stopped = false;
    const auto outcome = ui::runLongWork({QStringLiteral("导入会员档案"), QString(), true}, [&](Progress &p) {
        p.setTotal(4);
        p.setDone(1);
        p.setLabel(QStringLiteral("正在导入第 1 行……"));
        try {
            for (;;) {
                p.checkCancel();
                QThread::msleep(5);
            }
        } catch (const Cancelled &) {
            stopped = true;
            throw;
        }
    });
    QCOMPARE(outcome, ui::LongWorkOutcome::Cancelled);
    QVERIFY(stopped);
    QCOMPARE(value, 250);
    QCOMPARE(label, QStringLiteral("正在导入第 1 行……"));
}

void TestLongWork::noCancelPastThePointOfNoReturn()
{
    // Once the work turns cancel off, 取消 goes and a late cancel is ignored.
    std::atomic<bool> pastIt{false}, clicked{false};
    bool shownAfter = true;
    int ticksAfter = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        QProgressDialog *d = progressDialog();
        // A few of the dialog's looks at the progress later.
        if (!d || !pastIt || clicked || ++ticksAfter < 20)
            return;
        shownAfter = cancelButton(d)->isVisible();
        emit d->canceled(); // as Escape or the close box would
        clicked = true;
    });
    timer.start(10);
    bool finished = false;
    const auto outcome = ui::runLongWork({QStringLiteral("数据恢复"), QString(), true}, [&](Progress &p) {
        p.setCancellable(false);
        pastIt = true;
        while (!clicked)
            QThread::msleep(5);
        p.checkCancel();
        finished = true;
    });
    QCOMPARE(outcome, ui::LongWorkOutcome::Done);
    QVERIFY(finished);
    QVERIFY(!shownAfter);
}

void TestLongWork::errorsReachTheCaller()
{
    try {
        ui::runLongWork({}, [](Progress &) { throw DbError(QStringLiteral("磁盘已满。")); });
        QFAIL("no error");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), QStringLiteral("磁盘已满。"));
    }
    QVERIFY(!progressDialog());
}

void TestLongWork::inputIsHeldBack()
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("备份"), &window);
    int clicks = 0;
    connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Clicked before the dialog shows and while it shows.
    std::atomic<int> tries{0};
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        if (tries == 0 || (tries == 1 && progressDialog())) {
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::keyClick(button, Qt::Key_Space);
            ++tries;
        }
    });
    timer.start(5);
    ui::runLongWork({}, [&](Progress &) {
        while (tries < 2)
            QThread::msleep(5);
    });
    QCOMPARE(clicks, 0);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

void TestLongWork::backupCopiesTheFileInOneRead()
{
    TestFolder folder(false);
    const QString source = folder.file("source.mdb");
    fillDatabase(source, 800);
    const QByteArray before = readAll(source);
    const QString target = folder.file("copy.bak");
    Progress progress;
    // No commit comes between the copy's bytes.
    Connection writer;
    writer.open({source, TestFolder::kPassword});
    sqlite3_busy_timeout(writer.handle(), 0);
    int refused = 0;
    Progress::setCheckHookForTests([&] {
        try {
            writer.exec(QStringLiteral("delete from 流水记录"));
        } catch (const DbError &) {
            ++refused;
        }
    });
    dbcopy::copyFile({source, TestFolder::kPassword, dbformat::kPageSize}, target, &progress);
    Progress::setCheckHookForTests({});
    QVERIFY(refused > 0);

    const QByteArray copy = readAll(target);
    // The file's bytes, encrypted with the same key.
    QCOMPARE(copy, before);
    QVERIFY(!copy.startsWith("SQLite format 3"));
    QCOMPARE(readAll(source), before);
    QCOMPARE(QFile::permissions(target) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    const Progress::State s = progress.state();
    QCOMPARE(s.done, s.total);
    QCOMPARE(s.total, qint64(copy.size()));

    Connection original, copied;
    original.open({source, TestFolder::kPassword});
    QVERIFY(original.sameRowsIn(target));
    copied.open({target, TestFolder::kPassword});
    QVERIFY(dbcopy::passes(copied, dbcopy::Check::Full, nullptr));
    QVERIFY(!QFile::exists(target + "-journal"));
    Connection wrong;
    QVERIFY_THROWS_EXCEPTION(DbError, wrong.open({target, QStringLiteral("vemrokdaspluniq")}));
    // The source is free again.
    writer.exec(QStringLiteral("delete from 流水记录"));
}

void TestLongWork::cancelledBackupLeavesNoFile()
{
    TestFolder folder(false);
    const QString source = folder.file("source.mdb");
    fillDatabase(source, 3000);
    const QByteArray before = readAll(source);
    QVERIFY(before.size() > 2 << 20);
    const QString target = folder.file("copy.bak");
    Progress progress;
    progress.setCancellable(true);
    int checks = 0;
    // Cancelled after the first step, with bytes written.
    Progress::setCheckHookForTests([&] {
        if (++checks == 1)
            progress.requestCancel();
    });
    QVERIFY_THROWS_EXCEPTION(Cancelled, dbcopy::copyFile({source, TestFolder::kPassword, dbformat::kPageSize}, target, &progress));
    QVERIFY(progress.state().done > 0 && progress.state().done < progress.state().total);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(readAll(source), before);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"myini.ini", "source.mdb"}));
    // The source is free again: a write goes through.
    Connection c;
    c.open({source, TestFolder::kPassword});
    run(c, QStringLiteral("delete from 流水记录"));
}

void TestLongWork::backupRefusesAFileInTheWay()
{
    TestFolder folder(false);
    const QString source = folder.file("source.mdb");
    fillDatabase(source, 10);
    const QString target = folder.file("copy.bak");
    writeAll(target, "earlier");
    QVERIFY_THROWS_EXCEPTION(DbError, dbcopy::copyFile({source, TestFolder::kPassword, dbformat::kPageSize}, target, nullptr));
    QCOMPARE(readAll(target), QByteArray("earlier"));
}

void TestLongWork::quickCheckFindsEveryDamagedPage_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("one byte of each page") << "byte";
    QTest::newRow("each page zeroed") << "zero";
    QTest::newRow("each page swapped with the next") << "swap";
    QTest::newRow("each page a copy of another") << "copy";
    QTest::newRow("cut short at each page") << "cut";
}

void TestLongWork::quickCheckFindsEveryDamagedPage()
{
    // The file's pages carry their own authentication code, so any change to
    // a page's bytes fails its read; the quick check reads every page in use.
    QFETCH(QString, damage);
    TestFolder folder(false);
    const QString good = folder.file("good.mdb");
    fillDatabase(good, 100);
    const QByteArray pristine = readAll(good);
    const int page = dbformat::kPageSize;
    const int pages = int(pristine.size() / page);
    QVERIFY(pages > 30);
    QVERIFY(taken(good, dbcopy::Check::Quick));
    const QString damaged = folder.file("damaged.mdb");
    QRandomGenerator random(20261216);
    for (int p = 0; p < pages; ++p) {
        QByteArray bytes = pristine;
        char *at = bytes.data() + qsizetype(p) * page;
        if (damage == "byte") {
            at[random.bounded(page)] ^= char(1 + random.bounded(255));
        } else if (damage == "zero") {
            std::fill(at, at + page, '\0');
        } else if (damage == "swap") {
            if (p + 1 == pages)
                break;
            std::swap_ranges(at, at + page, at + page);
        } else if (damage == "copy") {
            const int other = (p + 1 + random.bounded(pages - 1)) % pages;
            std::copy(bytes.constData() + qsizetype(other) * page, bytes.constData() + qsizetype(other + 1) * page, at);
        } else if (damage == "cut") {
            bytes.truncate(qsizetype(p) * page);
        }
        writeAll(damaged, bytes);
        QVERIFY2(!taken(damaged, dbcopy::Check::Quick), qPrintable(QStringLiteral("page %1 of %2").arg(p + 1).arg(pages)));
    }
}

void TestLongWork::checkIsCancelled()
{
    TestFolder folder(false);
    const QString path = folder.file("good.mdb");
    fillDatabase(path, 2000);
    Connection c;
    c.open({path, TestFolder::kPassword});
    Progress progress;
    progress.setCancellable(true);
    Progress::setCheckHookForTests([&] { progress.requestCancel(); });
    QVERIFY_THROWS_EXCEPTION(Cancelled, dbcopy::passes(c, dbcopy::Check::Full, &progress));
    Progress::setCheckHookForTests({});
    // The connection goes on.
    QVERIFY(dbcopy::passes(c, dbcopy::Check::Quick, nullptr));
    QVERIFY(c.hasTable(QStringLiteral("会员卡信息")));
}

void TestLongWork::quickCheckIsCancelledDuringItsWalk()
{
    // The restore's check of a large backup: 取消 is taken while the engine
    // walks the b-trees, not only once the walk is over.
    TestFolder folder(false);
    const QString path = folder.file("good.mdb");
    fillDatabase(path, 2000);
    Connection c;
    c.open({path, TestFolder::kPassword});
    c.exec(QStringLiteral("PRAGMA cache_size=-64"));
    Progress progress;
    progress.setCancellable(true);
    bool askedDuringTheWalk = false;
    Progress::setCheckHookForTests([&] {
        if (progress.cancelRequested())
            return;
        // The check's statement is still running.
        for (sqlite3_stmt *s = sqlite3_next_stmt(c.handle(), nullptr); s; s = sqlite3_next_stmt(c.handle(), s))
            askedDuringTheWalk = askedDuringTheWalk || sqlite3_stmt_busy(s);
        progress.requestCancel();
    });
    QVERIFY_THROWS_EXCEPTION(Cancelled, dbcopy::passes(c, dbcopy::Check::Quick, &progress));
    Progress::setCheckHookForTests({});
    QVERIFY(askedDuringTheWalk);
    // The connection goes on, and the file is whole.
    QVERIFY(dbcopy::passes(c, dbcopy::Check::Quick, nullptr));
    QVERIFY(c.hasTable(QStringLiteral("会员卡信息")));
}

void TestLongWork::closingAConnectionKeepsTheOthersLocks()
{
    // A worker's connection to the file the desk has open comes and goes
    // while the desk's is inside a save: the engine's write lock of the
    // desk's must hold for every other program.
    TestFolder folder(false);
    const QString path = folder.file("shared.mdb");
    fillDatabase(path, 10);
    Connection desk;
    desk.open({path, TestFolder::kPassword});
    desk.beginTrans();
    run(desk, QStringLiteral("update 会员卡信息 set 积分 = 1"));
    {
        Connection worker;
        worker.open({path, TestFolder::kPassword});
        QVERIFY(!worker.lockExclusive());
        worker.close();
    }
    // An open-file-description lock is refused by this process's own
    // record locks, as another program's would be. The probe stays open to
    // the end: closing it would drop the locks itself.
    const int probe = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(probe >= 0);
    constexpr off_t kReservedByte = 0x40000001; // the engine's write lock
    struct flock want = {};
    want.l_type = F_RDLCK;
    want.l_whence = SEEK_SET;
    want.l_start = kReservedByte;
    want.l_len = 1;
    QVERIFY(::fcntl(probe, F_OFD_GETLK, &want) == 0);
    const bool held = want.l_type != F_UNLCK;
    desk.rollbackTrans();
    // The desk's advisory lock is there too: nothing replaces the file.
    Connection other;
    ConnectionSettings exclusive{path, TestFolder::kPassword};
    exclusive.exclusive = true;
    QVERIFY_THROWS_EXCEPTION(DbError, other.open(exclusive));
    desk.close();
    ::close(probe);
    QVERIFY(held);
}

HOTEL_TEST_MAIN(TestLongWork)
#include "tst_longwork.moc"
