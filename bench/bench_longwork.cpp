// The long operations of the desk on databases of 10,000, 100,000 and
// 1,000,000 ledger rows, side by side with what the disk and the engine
// allow: backup against cp + sync and sqlcipher_export, restore against a
// copy plus the engine's check, the import of 10,000 members, dbcompact, the
// first start on a copied file and on a file of the version before against
// an ordinary start, the initialisation and the purge of the history, a save
// and a sort while the points log loads.

#include "Compaction.h"
#include "admin/Maintenance.h"
#include "core/ProgramFolder.h"
#include "data/DatabaseFile.h"
#include "data/DataModule.h"
#include "db/Connection.h"
#include "db/DatabaseCopy.h"
#include "db/DatabaseFormat.h"
#include "grid/DataGrid.h"
#include "members/ImportMembersDialog.h"
#include "points/PointsHistoryWindow.h"
#include "db/Statement.h"
#include "ui/MessageBox.h"
#include "ui_ImportMembersDialog.h"
#include "xls/Biff8Writer.h"

#include "BenchDatabase.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace schema {
// Times the desk program's long operations on generated encrypted databases of several ledger
// sizes, and prints them beside what plain file copies and the engine's own tools take. For each
// size from BENCH_SIZES, main copies a cached filled file into a temporary program folder. It then
// runs each figure through measure, which does an untimed set-up before each repetition, and keeps
// the fastest and median seconds under a short key in a Row. The cached files come from cachedFill
// and cachedEarlierFill, named by a hash of the schema and the fill's numbers, so later runs skip
// the fill. The data module dm is reset before each replacement of the file, so the file is not
// open while it is copied over.
extern const char *const kSql;
}

namespace {

using namespace bench;

// Bump when the generated rows change, so a cached file is not reused.
constexpr int kFillVersion = 1;

// Reads an integer setting from the environment. Unset or empty gives the fallback; text that atoi
// cannot read gives 0.
int envInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Three repetitions by default; with three, the median is the second fastest.
const int kReps = envInt("BENCH_REPS", 3);
// Rows of the import's workbook (at most 65,535, an .xls sheet's limit).
const int kImportRows = envInt("BENCH_IMPORT_ROWS", 10000);

// Parses BENCH_SIZES as comma-separated ledger sizes, and a part that is not a number becomes 0.
// Without the variable, the three default sizes are used.
std::vector<int> sizes()
{
    std::vector<int> list;
    const char *v = std::getenv("BENCH_SIZES");
    const QString text = v && *v ? QString::fromLatin1(v) : QStringLiteral("10000,100000,1000000");
    for (const QString &part : text.split(u','))
        list.push_back(part.toInt());
    return list;
}

// The database of a size: `ledger` rows in 流水记录, a tenth as many members,
// twice as many item rows, a few hundred replaced cards; cached in the temp
// folder, keyed by schema, page size, sizes and fill version.
QString cachedFill(int ledger)
{
    // Derived counts: a ledger of 10,000 gives 1,000 members, 20,000 items and 100 lost. A ledger
    // of 1,000,000 gives 100,000 members, 2,000,000 items and 300 lost, which is the cap.
    const int members = std::max(1000, ledger / 10), items = 2 * ledger, lost = std::min(300, members / 10);
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray(schema::kSql));
    // A change to the schema text or to any of these numbers gives another hash, and so another
    // cache file name.
    h.addData(QStringLiteral("long/%1/%2/%3/%4/%5/%6")
                  .arg(kFillVersion)
                  .arg(dbformat::kPageSize)
                  .arg(members)
                  .arg(ledger)
                  .arg(lost)
                  .arg(items)
                  .toUtf8());
    // The first 16 hex digits of the SHA-1 name the file.
    const QString cache = QDir::tempPath() + QStringLiteral("/hotel_bench_long_")
                          + QString::fromLatin1(h.result().toHex().left(16)) + QStringLiteral(".mdb");
    // BENCH_REFILL set to anything non-empty forces a new fill.
    if (QFileInfo::exists(cache) && !std::getenv("BENCH_REFILL"))
        return cache;
    // The fill writes into a file named by the process id. A run that stops half way, or a second
    // run at the same time, therefore never leaves a partial file under the cache name.
    const QString part = cache + QStringLiteral(".part%1").arg(getpid());
    QFile::remove(part);
    std::fprintf(stderr, "bench_longwork: filling %d members, %d ledger rows, %d items ...\n", members, ledger, items);
    createMemberDatabase(part, QString::fromUtf8(kPassword));
    sqlite3 *db = openBare(part);
    fillDatabase(db, members, ledger, lost, items);
    sqlite3_close(db);
    // Opened once as the program opens it, so that every copy starts as a
    // file the program has used.
    QTemporaryDir dir;
    // The program folder is pointed at a temporary folder, so that databasePath() lands there; the
    // override is cleared again before returning.
    programfolder::setOverride(dir.path());
    QDir().mkpath(dir.filePath(QStringLiteral("database")));
    // Moves the filled file to where the data module expects its database.
    QFile::rename(part, databasePath());
    {
        // The block ends the data module before the copy below, so the file is no longer open when
        // it is copied.
        DataModule dm;
        dm.connectDatabase(QString::fromUtf8(kPassword));
    }
    // QFile::copy does not overwrite an existing file, so an old cache file is removed first.
    QFile::remove(cache);
    QFile::copy(databasePath(), cache);
    programfolder::setOverride(QString());
    return cache;
}

// The file of a size as the version before left it: the same rows, the
// member table without its key column, the amount totals kept in 列合计 by
// triggers, no amount indexes. Cached beside the current one.
QString cachedEarlierFill(int ledger)
{
    // Making sure the current file exists also gives the name this one sits beside, with _earlier
    // before the extension.
    const QString current = cachedFill(ledger);
    const QString cache = current.chopped(4) + QStringLiteral("_earlier.mdb");
    if (QFileInfo::exists(cache) && !std::getenv("BENCH_REFILL"))
        return cache;
    const int members = std::max(1000, ledger / 10), items = 2 * ledger, lost = std::min(300, members / 10);
    const QString part = cache + QStringLiteral(".part%1").arg(getpid());
    QFile::remove(part);
    {
        // An empty file with owner-only permissions is created first, so the engine then writes
        // into a file that has those permissions.
        QFile f(part);
        f.open(QIODevice::WriteOnly);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    std::fprintf(stderr, "bench_longwork: filling the version before's file, %d ledger rows ...\n", ledger);
    sqlite3 *db = openBare(part);
    // The current schema, with the two amount indexes dropped before the fill.
    exec(db, schema::kSql);
    exec(db, "DROP INDEX 流水记录_增减积分; DROP INDEX 消费记录_消费金额;");
    fillDatabase(db, members, ledger, lost, items);
    // The counter table and its insert triggers are added after the fill, so the fill's own
    // inserts run without them.
    exec(db, "CREATE TABLE 列合计 (表名 TEXT NOT NULL, 列名 TEXT NOT NULL, 至行 INTEGER NOT NULL, 合计 REAL, 误差 REAL,"
             " PRIMARY KEY (表名, 列名));"
             "INSERT INTO 列合计 VALUES ('流水记录', '*', 0, 0, 0), ('消费记录', '*', 0, 0, 0);"
             "CREATE TRIGGER 流水记录_列合计_增 AFTER INSERT ON 流水记录 BEGIN "
             "UPDATE 列合计 SET 合计 = 合计 + 1 WHERE 表名 = '流水记录'; END;"
             "CREATE TRIGGER 消费记录_列合计_增 AFTER INSERT ON 消费记录 BEGIN "
             "UPDATE 列合计 SET 合计 = 合计 + 1 WHERE 表名 = '消费记录'; END;");
    sqlite3_close(db);
    // Unlike the current file, this one is never opened by the data module. Whatever the program
    // does to such a file on its first open therefore happens inside the timed start.
    QFile::rename(part, cache);
    return cache;
}

// The import's workbook: 10,000 members (BENCH_IMPORT_ROWS) with every column filled.
QString importWorkbook(const QString &folder)
{
    const QString path = folder + QStringLiteral("/会员档案 导入 %1.xls").arg(kImportRows);
    if (QFileInfo::exists(path))
        return path;
    // Row 0 holds the dialog's column titles, and rows 1 to kImportRows hold the members.
    Biff8Writer book(QStringLiteral("sheet1"));
    const QStringList &columns = ImportMembersDialog::columns();
    for (int c = 0; c < columns.size(); ++c)
        book.setCell(0, c, columns.at(c));
    // A fixed seed gives the same workbook on every run; once the file exists it is reused anyway.
    std::mt19937 rng(5);
    for (int r = 1; r <= kImportRows; ++r) {
        // Birth dates fall within 55 years of 365 days from 1 January 1950, and the same date
        // feeds columns 4 and 5.
        const QDate birth = QDate(1950, 1, 1).addDays(rng() % (365 * 55));
        book.setCell(r, 0, QString::fromStdString(card8(20000000 + r)));
        book.setCell(r, 1, QStringLiteral("教师"));
        book.setCell(r, 2, QStringLiteral("会员%1").arg(r));
        book.setCell(r, 3, rng() % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        book.setCell(r, 4, QStringLiteral("330102") + birth.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0026"));
        // Month and day are written without leading zeros, for example 1961-3-7.
        book.setCell(r, 5, QStringLiteral("%1-%2-%3").arg(birth.year()).arg(birth.month()).arg(birth.day()));
        book.setCell(r, 6, double(rng() % 5000));
        book.setCell(r, 7, QStringLiteral("宁波市海曙区中山路%1号").arg(r));
        book.setCell(r, 8, QStringLiteral("0574-%1").arg(1000000 + r));
        book.setCell(r, 9, QStringLiteral("2026-1-5"));
        // The phone is written as a number, distinct for each row.
        book.setCell(r, 10, 13900000000.0 + r);
    }
    book.save(path);
    return path;
}

void copyFile(const QString &from, const QString &to)
{
    // Removed first because QFile::copy will not replace an existing file. A failed copy ends the
    // run, since every later figure would then time a missing file.
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        std::fprintf(stderr, "bench_longwork: cannot copy %s\n", qPrintable(from));
        std::exit(1);
    }
    // Each copy gets owner read and write, whatever the source's permissions.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// `cp` and `sync` of the file, as a shell does them.
void cpSync(const QString &from, const QString &to)
{
    QFile::remove(to);
    // Both paths go into single quotes on one shell line. The sync of the target makes the time
    // include getting the bytes to disk.
    const QByteArray command = "cp '" + from.toLocal8Bit() + "' '" + to.toLocal8Bit() + "' && sync '" + to.toLocal8Bit() + "'";
    if (std::system(command.constData()) != 0) {
        std::fprintf(stderr, "bench_longwork: %s failed\n", command.constData());
        std::exit(1);
    }
}

// The engine's online backup, page by page into a file of the same key and
// page size: every page decrypted and encrypted again.
void onlineBackup(const QString &from, const QString &to)
{
    const QByteArray key = QByteArray(kPassword);
    sqlite3 *src = openBare(from);
    sqlite3 *dest = nullptr;
    // The destination is opened without a key and keyed right after. It is then given the same
    // page size before the first page is written.
    sqlite3_open_v2(to.toLocal8Bit().constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_key(dest, key.constData(), key.size());
    // No journal and no synchronous writes on the destination, so the step loop times only the
    // copying of pages; the fsync at the end brings it to disk.
    exec(dest, ("PRAGMA cipher_page_size=" + std::to_string(dbformat::kPageSize)
                + ";PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF;").c_str());
    // A read transaction on the source keeps one snapshot across all steps, and the SELECT makes
    // the transaction actually take its read lock.
    exec(src, "BEGIN; SELECT count(*) FROM sqlite_master;");
    sqlite3_backup *backup = sqlite3_backup_init(dest, "main", src, "main");
    if (!backup)
        die(dest, "backup_init");
    int rc;
    // 256 pages are copied per step. The loop ends on the first code other than SQLITE_OK, and
    // only SQLITE_DONE counts as finished.
    while ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK) {
    }
    if (rc != SQLITE_DONE || sqlite3_backup_finish(backup) != SQLITE_OK)
        die(dest, "backup_step");
    // The destination is closed before the source's transaction ends.
    sqlite3_close(dest);
    exec(src, "COMMIT");
    sqlite3_close(src);
    // The file is flushed to disk after closing, so this figure is comparable with cp + sync.
    const int fd = ::open(to.toLocal8Bit().constData(), O_RDWR);
    ::fsync(fd);
    ::close(fd);
}

bool engineCheck(const QString &path, dbcopy::Check check)
{
    // Opens with the bench password. The callers here ignore the returned result and time only the
    // check.
    Connection c;
    c.open({path, QString::fromUtf8(kPassword)});
    return dbcopy::passes(c, check, nullptr);
}

// Both fields stay zero when BENCH_ONLY skips a figure, and the tables read that as nothing
// measured.
struct Timing {
    double fastest = 0, median = 0; // seconds
};

// BENCH_ONLY=a,b: only the figures whose names contain one of these.
bool wanted(const char *name)
{
    // Matches by substring: BENCH_ONLY=start picks every figure with start in its name, for
    // example ordinary start and first start.
    const char *v = std::getenv("BENCH_ONLY");
    if (!v || !*v)
        return true;
    for (const QString &part : QString::fromUtf8(v).split(u','))
        if (QString::fromUtf8(name).contains(part))
            return true;
    return false;
}

// Runs `work` kReps times, `setUp` untimed before each.
Timing measure(const char *name, int size, const std::function<void()> &setUp, const std::function<void()> &work)
{
    // A skipped figure returns a zero Timing without running set-up or work.
    if (!wanted(name))
        return {};
    std::vector<double> seconds;
    for (int i = 0; i < kReps; ++i) {
        if (setUp)
            setUp();
        ::sync();
        // The sync() above writes out what set-up left unwritten, such as a fresh copy, so that
        // writing is not counted in the work's time.
        QElapsedTimer t;
        t.start();
        work();
        seconds.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    // The median is the element at size/2. With 3 reps that is index 1; with 4 reps it is index 2,
    // the upper of the middle pair.
    const Timing timing{seconds.front(), seconds[seconds.size() / 2]};
    std::fprintf(stderr, "  %-34s %9d rows  fastest %8.3f s  median %8.3f s\n", name, size, timing.fastest, timing.median);
    return timing;
}

// Text of the last message the program showed. The handler in main sets it, and it is read after
// each import.
QString lastMessage;

} // namespace

int main(int argc, char **argv)
{
    // Without a display, the offscreen platform still lets dialogs and the grid be built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every message is answered at once, Yes for yes/no questions and Ok otherwise, so no dialog
    // waits for a person. Its text is kept in lastMessage.
    ui::setMessageHandler([](const ui::MessageRequest &r) {
        lastMessage = r.text;
        return r.buttons == ui::Buttons::YesNo ? ui::Answer::Yes : ui::Answer::Ok;
    });
    const QString password = QString::fromUtf8(kPassword);

    // One size's results: the file size in MB and each figure's Timing, under a short key that the
    // tables at the end look up.
    struct Row {
        int size;
        double megabytes;
        std::map<std::string, Timing> t;
    };
    std::vector<Row> rows;
    for (const int size : sizes()) {
        const QString cache = cachedFill(size);
        QTemporaryDir dir;
        programfolder::setOverride(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("database")));
        const QString db = databasePath();
        const QString target = dir.filePath(QStringLiteral("target.bak"));
        // Each size works on its own copy of the cache inside a temporary program folder.
        copyFile(cache, db);
        // The size in bytes divided by 1e6.
        Row row{size, QFileInfo(db).size() / 1e6, {}};
        std::fprintf(stderr, "%d ledger rows, %.1f MB\n", size, row.megabytes);

        // The data module opens the file once here, and the backup and restore figures use its
        // connection.
        auto dm = std::make_unique<DataModule>();
        dm->connectDatabase(password);
        // Set-up for the backup figures: the copies refuse to overwrite, so the previous
        // repetition's target is removed first.
        const auto removeTarget = [&] { QFile::remove(target); };

        // Backup.
        row.t["cp+sync"] = measure("cp + sync", size, removeTarget, [&] { cpSync(db, target); });
        row.t["export"] = measure("sqlcipher_export", size, removeTarget, [&] {
            Connection c;
            c.open({db, password});
            c.exportCopy(target);
        });
        row.t["backup_pages"] = measure("online backup (pages)", size, removeTarget,
                                        [&] { onlineBackup(db, target); });
        row.t["copy_file"] = measure("copyFile (bytes in one read)", size, removeTarget,
                                     [&] { dbcopy::copyFile({db, password, dbformat::kPageSize}, target, nullptr); });
        // The program's own backup, run on the open connection, against the plain copies above.
        row.t["backup"] = measure("program: backupDatabase", size, removeTarget,
                                  [&] { maintenance::backupDatabase(dm->connection, target); });

        // Restore: the source is a backup of the file.
        const QString bak = dir.filePath(QStringLiteral("source.bak"));
        // The restore source is made once with the program's copy routine and is shared by all
        // restore figures.
        dbcopy::copyFile({db, password, dbformat::kPageSize}, bak, nullptr);
        const QString copied = dir.filePath(QStringLiteral("database/copied.mdb"));
        const auto removeCopy = [&] { QFile::remove(copied); };
        // A copy plus the full engine check, the baseline the program's restore is compared with
        // at an aim of 1.5 times.
        row.t["copy+integrity"] = measure("cp + sync + integrity_check", size, removeCopy, [&] {
            cpSync(bak, copied);
            engineCheck(copied, dbcopy::Check::Full);
        });
        row.t["copy+quick"] = measure("cp + sync + quick_check", size, removeCopy, [&] {
            cpSync(bak, copied);
            engineCheck(copied, dbcopy::Check::Quick);
        });
        QFile::remove(copied);
        row.t["integrity"] = measure("integrity_check alone", size, {}, [&] { engineCheck(bak, dbcopy::Check::Full); });
        row.t["quick"] = measure("quick_check alone", size, {}, [&] { engineCheck(bak, dbcopy::Check::Quick); });
        // Restores the same backup over the open database on every repetition, so no set-up is
        // needed.
        row.t["restore"] = measure("program: restoreDatabase", size, {},
                                   [&] { maintenance::restoreDatabase(dm->connection, bak, {}); });

        // Import of 10,000 members into a fresh copy each time.
        const QString workbook = importWorkbook(QDir::tempPath());
        bool imported = true;
        // Each repetition starts from the cache file with nothing imported, so every import adds
        // the same members to the same file.
        row.t["import"] = measure("import of 10,000 members", size,
                                  [&] {
                                      // The data module goes first, so the database is not open
                                      // while the copy replaces it.
                                      dm.reset();
                                      copyFile(cache, db);
                                      dm = std::make_unique<DataModule>();
                                      dm->connectDatabase(password);
                                  },
                                  [&] {
                                      ImportMembersDialog dialog;
                                      // The global pointer is set while the dialog lives and
                                      // cleared before the dialog is destroyed.
                                      importMembersDialog = &dialog;
                                      dialog.show();
                                      dialog.ui->pathEdit->setText(workbook);
                                      dialog.ui->sheetEdit->setText(QStringLiteral("sheet1"));
                                      lastMessage.clear();
                                      dialog.ui->importButton->click();
                                      // An import counts as successful only when the last message
                                      // is the program's success text; any other message is
                                      // printed below.
                                      imported = imported && lastMessage == QStringLiteral("从EXCEL批量导入会员档案成功!");
                                      importMembersDialog = nullptr;
                                  });
        if (!imported)
            std::fprintf(stderr, "  WARNING: an import failed: %s\n", qPrintable(lastMessage));
        dm.reset();

        // The program's start: the data module's open of its file.
        const auto reopenDesk = [&] {
            // Builds a new data module and applies showUpdatesAtOpen to its connection without
            // connecting, so the timed part is connectDatabase alone.
            dm.reset();
            dm = std::make_unique<DataModule>();
            showUpdatesAtOpen(dm->connection);
        };
        copyFile(cache, db);
        reopenDesk();
        // One untimed connect, so the program has opened the file once before the ordinary starts
        // are timed.
        dm->connectDatabase(password);
        row.t["start"] = measure("ordinary start", size, reopenDesk, [&] { dm->connectDatabase(password); });
        // Each repetition copies the cache afresh, so every start meets a file the program has not
        // opened in this folder.
        row.t["first_start"] = measure("first start on a copied file", size,
                                       [&] {
                                           dm.reset();
                                           copyFile(cache, db);
                                           reopenDesk();
                                       },
                                       [&] { dm->connectDatabase(password); });
        // The engine alone reading the key and the schema, on a copy just
        // made and on a file read before: what the disk's cache gives.
        const auto bareOpen = [&] {
            // Opens the file with the engine alone and reads sqlite_master, which needs the key
            // and the whole schema.
            sqlite3 *bare = openBare(db);
            exec(bare, "SELECT count(*) FROM sqlite_master");
            sqlite3_close(bare);
        };
        row.t["bare_open"] = measure("engine's open of a file read before", size, {}, bareOpen);
        // The data module is dropped before the copy and not rebuilt, since only the engine opens
        // the file here.
        row.t["bare_first_open"] = measure("engine's open of a copied file", size,
                                           [&] {
                                               dm.reset();
                                               copyFile(cache, db);
                                           },
                                           bareOpen);
        // The desk is rebuilt so that dm is set again for the figures after this one.
        reopenDesk();
        // The earlier file is filled only when its figure is wanted. Otherwise measure skips the
        // figure by the same name, so the empty path is never copied.
        const QString earlier = wanted("first start, version before's file") ? cachedEarlierFill(size) : QString();
        row.t["earlier_start"] = measure("first start, version before's file", size,
                                         [&] {
                                             dm.reset();
                                             copyFile(earlier, db);
                                             reopenDesk();
                                         },
                                         [&] { dm->connectDatabase(password); });

        // 数据初始化 and 历史数据清除 on a fresh copy each time, as the menu runs them.
        const auto freshDesk = [&] {
            // A fresh, connected desk on an unused copy: reset, copy, rebuild and connect, in that
            // order.
            dm.reset();
            copyFile(cache, db);
            reopenDesk();
            dm->connectDatabase(password);
        };
        // runInitialisation takes no argument, so it works on the desk as the menu runs it.
        row.t["initialise"] = measure("数据初始化", size, freshDesk, [&] { maintenance::runInitialisation(); });
        QDate middle;
        row.t["purge"] = measure("历史数据清除 (half the ledger)", size,
                                 [&] {
                                     freshDesk();
                                     // Reads the date at offset size/2 in date order, for example
                                     // the 5,001st of 10,000 rows, which is about half way through
                                     // the ledger by date.
                                     Statement day(dm->connection,
                                                   QStringLiteral("select 日期 from 流水记录 order by 日期 limit 1 offset :n"),
                                                   {{QStringLiteral("n"), size / 2}});
                                     // With no row, the date stays invalid and a warning is
                                     // printed; the purge then runs with that invalid date.
                                     middle = day.step() ? day.column(0).asDate() : QDate();
                                     if (!middle.isValid())
                                         std::fprintf(stderr, "  WARNING: no day to purge before\n");
                                 },
                                 [&] { maintenance::runPurge(middle); });
        // Counts what the last repetition's purge left, but only when the purge figure was wanted
        // and a desk exists.
        if (dm && wanted("历史数据清除")) {
            Statement left(dm->connection, QStringLiteral("select count(*) from 流水记录"));
            std::fprintf(stderr, "  ledger rows left after the purge: %.0f\n", left.step() ? left.column(0).asFloat() : -1.0);
        }

        // A save and a sort while the points log of the whole ledger loads.
        freshDesk();
        std::unique_ptr<DataGrid> grid;
        // Set-up for both figures: the ledger list is reopened on 流水记录 and shown in a grid with
        // the points log's columns. One round of events starts the load, which the timed action
        // then overlaps.
        const auto loading = [&] {
            grid.reset();
            dm->ledgerList.close();
            dm->ledgerList.open(QStringLiteral("流水记录"));
            grid = std::make_unique<DataGrid>();
            grid->setColumns(PointsHistoryWindow::gridColumns());
            grid->setList(&dm->ledgerList);
            grid->resize(1000, 640);
            grid->show();
            QApplication::processEvents();
        };
        // serial grows across repetitions, so each inserted 编号 differs, for example B000000001 and
        // then B000000002.
        int serial = 0;
        bool loadingThrough = true;
        row.t["save_during_load"] = measure("a save while the log loads", size, loading, [&] {
            // The insert runs inside the save callback, in its own transaction, which is committed
            // before the callback returns.
            dm->save(
                [&] {
                    Transaction t(dm->connection);
                    Statement(dm->connection,
                              QStringLiteral("insert into 流水记录 (编号, 会员卡号, 增减积分, 增减原因, 日期) "
                                             "values (:s, '10000001', 1, '测试', '2026-12-16')"),
                              {{QStringLiteral("s"), QStringLiteral("B%1").arg(++serial, 9, 10, QLatin1Char('0'))}})
                        .exec();
                    t.commit();
                },
                {});
            // Stays true only if the list was still fetching after every save and every sort;
            // otherwise a note is printed.
            loadingThrough = loadingThrough && dm->ledgerList.isFetching();
        });
        row.t["sort_during_load"] = measure("a sort while the log loads", size, loading, [&] {
            grid->tableModel()->sortBy(1, false);
            loadingThrough = loadingThrough && dm->ledgerList.isFetching();
        });
        if (!loadingThrough)
            std::fprintf(stderr, "  note: the log had finished loading by the end of an action\n");
        // The grid goes first because it holds a pointer to the data module's list. The desk
        // follows, so the program is closed for dbcompact.
        grid.reset();
        dm.reset();

        // dbcompact, with the program closed, on a fresh copy each time.
        compaction::Plan plan{db, dir.filePath(QStringLiteral("database/aa.mdb")), password};
        // The plan names the database and aa.mdb in the same folder, and each repetition puts back
        // the uncompacted cache first.
        row.t["compact"] = measure("dbcompact", size, [&] { copyFile(cache, db); }, [&] { compaction::run(plan); });

        // The target and the restore source are removed before the override is cleared; the
        // temporary folder itself goes at the end of the loop body.
        QFile::remove(target);
        QFile::remove(bak);
        programfolder::setOverride(QString());
        rows.push_back(std::move(row));
    }

    // Side by side: the fastest of the repetitions.
    const auto cell = [](const Row &r, const char *key) { return r.t.at(key).fastest; };
    // The header row has one column per size, then the growth column.
    std::printf("\nfastest of %d, seconds            ", kReps);
    for (const Row &r : rows)
        std::printf(" %12d", r.size);
    std::printf("   growth\n%-34s", "file (MB)");
    for (const Row &r : rows)
        std::printf(" %12.1f", r.megabytes);
    // Growth is the last size over the first; for example, 20 MB growing to 1,800 MB prints 90.0x.
    std::printf("   %6.1fx\n", rows.back().megabytes / rows.front().megabytes);
    // The display title and Row key of each figure. Every key here is set for every size, so the
    // at() lookups below find them.
    const std::vector<std::pair<const char *, const char *>> lines = {
        {"cp + sync", "cp+sync"},
        {"sqlcipher_export", "export"},
        {"online backup (pages)", "backup_pages"},
        {"copyFile (bytes in one read)", "copy_file"},
        {"backup (program)", "backup"},
        {"cp + sync + integrity_check", "copy+integrity"},
        {"cp + sync + quick_check", "copy+quick"},
        {"integrity_check alone", "integrity"},
        {"quick_check alone", "quick"},
        {"restore (program)", "restore"},
        {"import of 10,000 members", "import"},
        {"dbcompact", "compact"},
        {"ordinary start", "start"},
        {"first start on a copied file", "first_start"},
        {"engine's open of a file read before", "bare_open"},
        {"engine's open of a copied file", "bare_first_open"},
        {"first start, version before's file", "earlier_start"},
        {"数据初始化", "initialise"},
        {"历史数据清除 (half the ledger)", "purge"},
        {"a save while the log loads", "save_during_load"},
        {"a sort while the log loads", "sort_during_load"},
    };
    for (const auto &[title, key] : lines) {
        std::printf("%-34s", title);
        for (const Row &r : rows)
            std::printf(" %12.3f", cell(r, key));
        // When the first size reads zero, as it does for a skipped figure, no growth is printed.
        if (cell(rows.front(), key) > 0)
            std::printf("   %6.1fx", cell(rows.back(), key) / cell(rows.front(), key));
        std::printf("\n");
    }
    // Each entry holds a numerator key, a denominator key and an aim; an aim of 0 prints the
    // ratios without judging them.
    const std::vector<std::tuple<const char *, const char *, const char *, double>> ratios = {
        {"backup / cp + sync", "backup", "cp+sync", 1.5},
        {"backup / sqlcipher_export", "backup", "export", 0},
        {"online backup / cp + sync", "backup_pages", "cp+sync", 0},
        {"restore / cp + sync + integrity", "restore", "copy+integrity", 1.5},
        {"restore / cp + sync + quick", "restore", "copy+quick", 0},
        {"first start / ordinary start", "first_start", "start", 1.3},
        {"version before's start / ordinary", "earlier_start", "start", 0},
    };
    for (const auto &[title, a, b, aim] : ratios) {
        std::printf("%-34s", title);
        bool met = true;
        for (const Row &r : rows) {
            // The ratio for each size: backup 3.0 s over cp + sync 2.5 s gives 1.20x, under the
            // 1.5 aim. A zero denominator prints 0.
            const double ratio = cell(r, b) > 0 ? cell(r, a) / cell(r, b) : 0;
            met = met && (aim == 0 || ratio <= aim);
            std::printf(" %11.2fx", ratio);
        }
        // An aim counts as met only if every size's ratio is at or below it.
        if (aim > 0)
            std::printf("   aim <= %.1fx: %s", aim, met ? "met" : "NOT MET");
        std::printf("\n");
    }
    ui::setMessageHandler({});
    return 0;
}
