// Windows on full-size databases: the member grid (sort, export), the ledger
// grid (open, scroll), the Excel import, the consumption save, the reversal
// in the points log and the consumption records; the data-layer figures of the
// ledger grid, the import and the consumption save beside bare sqlite3 doing
// the same statements, with the program's settings and on a copy in the old
// format.

#include "core/ProgramFolder.h"
#include "data/Schema.h"
#include "data/DatabaseFile.h"
#include "db/DatabaseFormat.h"
#include "data/DataModule.h"
#include "db/Statement.h"
#include "xls/Biff8Writer.h"
#include "grid/DataGrid.h"
#include "grid/ExportSource.h"
#include "grid/ExportWriters.h"
#include "members/ExcelSheet.h"
#include "loss/FormalLossWindow.h"
#include "members/ImportMembersDialog.h"
#include "login/Session.h"
#include "members/AllMembersWindow.h"
#include "admin/Maintenance.h"
#include "points/Ledger.h"
#include "points/ConsumptionWindow.h"
#include "points/PointsHistoryWindow.h"
#include "points/ConsumptionRecordsWindow.h"
#include "text/DelphiText.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui_ConsumptionWindow.h"
#include "ui_FormalLossWindow.h"
#include "ui_ImportMembersDialog.h"
#include "ui_PointsHistoryWindow.h"

#include "BenchDatabase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// Where valgrind's callgrind header is found, each use flips whether callgrind counts events;
// otherwise it expands to nothing, so the same benchmarks build and run without valgrind. Uses
// come in pairs around the measured work, so a lone use would leave counting flipped for
// everything after it.
#define BENCH_TOGGLE_COLLECT CALLGRIND_TOGGLE_COLLECT
#else
#define BENCH_TOGGLE_COLLECT
#endif

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCollator>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string_view>
#include <unordered_map>
#include <string>
#include <vector>

namespace {

using namespace bench;

// Bump when the generated rows change, so a cached file is not reused.
constexpr int kFillVersion = 3;
// Member rows in every filled file. It is part of the cache key, bounds the random card numbers
// the saves pick (10000001 plus a value below it), and fixes the count the import checks, 100,000
// + 10,000 = 110,000.
constexpr int kMembers = 100000;
// The ledger's rows (BENCH_LEDGER, 1,000,000 unless set) and as many item rows.
int ledgerRowsFromEnvironment()
{
    // A set but empty variable falls back to the default as well; std::atoi turns a value with no
    // leading digits into 0, so BENCH_LEDGER=abc asks for a file with no ledger rows.
    const char *v = std::getenv("BENCH_LEDGER");
    return v && *v ? std::atoi(v) : 1000000;
}
// Initialised before main runs, so BENCH_LEDGER must be in the environment at start. kItemRows
// below is defined after it in this file and is initialised after it, so it sees the value read
// here.
const int kLedgerRows = ledgerRowsFromEnvironment();
// Loss reports in every filled file; part of the cache key.
constexpr int kLostRows = 300;
// Item rows equal ledger rows in the ledger file; cachedFill uses 0 for a file filled without
// ledger rows.
const int kItemRows = kLedgerRows; // with the ledger
// Rows in the generated workbook; the import benchmarks expect kMembers plus this many members
// afterwards.
constexpr int kImportRows = 10000;
// Jumps per iteration in ledgerScroll, also the per-iteration count its per_scroll_s counter
// divides the time by.
constexpr int kScrolls = 200;
// Decimal megabytes: 2,500,000 bytes report as 2.5.
constexpr double kMB = 1e6;


// A filled file in the temp folder, keyed by schema, page size, sizes and fill version.
QString cachedFill(int ledgerRows)
{
    // The schema text, the page size and the sizes all go into the hash, so changing any of them
    // names a different file and the old one is left unused rather than read with the wrong
    // contents.
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray(schema::kSql));
    h.addData("page size " + QByteArray::number(dbformat::kPageSize));
    // A file filled without ledger rows gets no item rows either, so the members-only file has its
    // own key and contents.
    const int items = ledgerRows > 0 ? kItemRows : 0;
    h.addData(QStringLiteral("%1/%2/%3/%4/%5")
                  .arg(kFillVersion)
                  .arg(kMembers)
                  .arg(ledgerRows)
                  .arg(kLostRows)
                  .arg(items)
                  .toUtf8());
    // The first 16 hex digits of the SHA-1, that is 64 bits, name the file in the temp folder,
    // where it outlives this run's temporary program folder.
    const QString cache = QDir::tempPath() + QStringLiteral("/hotel_bench_win_")
                          + QString::fromLatin1(h.result().toHex().left(16)) + QStringLiteral(".mdb");
    // BENCH_REFILL forces a new fill whenever it is set at all, even to an empty value, since only
    // the presence of the variable is tested.
    if (QFileInfo::exists(cache) && !std::getenv("BENCH_REFILL"))
        return cache;
    // The fill goes to a file named with this process's id and is renamed only when complete, so
    // an interrupted fill never leaves a partial file under the cache name, and two runs filling
    // at once write different files.
    const QString part = cache + QStringLiteral(".part%1").arg(getpid());
    QFile::remove(part);
    // QFile::rename does not overwrite an existing file, so the cache name is cleared first,
    // including when BENCH_REFILL asked for a new fill.
    QFile::remove(cache);
    std::fprintf(stderr, "bench_windows: filling %d members, %d ledger rows ...\n", kMembers, ledgerRows);
    const auto t0 = std::chrono::steady_clock::now();
    // The database is created through the program's own code with the benchmark password, then
    // filled over a bare connection and closed before the rename, so no handle is open on the file
    // when it moves.
    createMemberDatabase(part, QString::fromUtf8(kPassword));
    sqlite3 *db = openBare(part);
    bench::fillDatabase(db, kMembers, ledgerRows, kLostRows, items);
    sqlite3_close(db);
    if (!QFile::rename(part, cache)) {
        std::fprintf(stderr, "bench_windows: cannot cache %s\n", qPrintable(cache));
        std::exit(1);
    }
    std::fprintf(stderr, "bench_windows: filled in %.1f s, cached as %s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), qPrintable(cache));
    return cache;
}

// ---- the program folder and its database -----------------------------------------

enum class Db { None, Ledger, Members };

// One imported member as the bare import binds it.
struct ImportRow {
    std::string text[11];
    double points = 0;
};

// The state every benchmark shares, owned by main and reached through g. dir is the program folder
// for the whole run and is removed when the fixture goes.
struct Fixture {
    QTemporaryDir dir;
    std::vector<ImportRow> importRows;
    // The consumption save twin's copies, kept open across repetitions as the
    // program's connection is, so both go on with the pages they cached.
    std::map<Format, sqlite3 *> saveTwins;
    // The data module behind the global dataModule; replacing it closes the previous connection.
    std::unique_ptr<DataModule> dm;
    // Which cached file the data module has open. Benchmarks that write to their copy set it to
    // Db::None, so the next useDatabase copies the cached file again.
    Db current = Db::None;
    // Filled by the message handler set in main: the last message's text and how many messages
    // came since a benchmark cleared the count.
    QString lastMessage;
    int messages = 0;
};
// Set in main before any benchmark runs; every function here dereferences it without a check.
Fixture *g = nullptr;

// Puts a copy of the cached file in the program folder and connects the data
// module to it; `fresh` copies again even when that kind is open already.
void useDatabase(Db kind, bool fresh = false)
{
    // Reusing an open copy keeps the connection and its page cache warm between benchmarks that
    // only read.
    if (g->current == kind && !fresh)
        return;
    // The old connection is closed before its file is removed and replaced.
    g->dm.reset();
    const QString db = databasePath();
    QFile::remove(db);
    // Db::Ledger copies the file filled with kLedgerRows ledger rows; Db::Members copies the file
    // filled with members and loss reports but no ledger or item rows.
    if (!QFile::copy(cachedFill(kind == Db::Ledger ? kLedgerRows : 0), db)) {
        std::fprintf(stderr, "bench_windows: cannot copy the database\n");
        std::exit(1);
    }
    g->dm = std::make_unique<DataModule>();
    g->dm->connectDatabase(QString::fromUtf8(kPassword));
    // The ledger copy gets two consumption categories, one of them 餐饮, which the consumption
    // benchmarks select; the bare save twin inserts the same two rows into its own copy.
    if (kind == Db::Ledger)
        Statement(dataModule->connection, QStringLiteral("insert into 消费类别 values ('餐饮', 3), ('客房', 0)")).exec();
    g->current = kind;
}

int countRows(const QString &table)
{
    // count(*) read through the column's float value and truncated to int.
    Statement s(dataModule->connection, QStringLiteral("select count(*) from %1").arg(table));
    s.step();
    return int(s.column(0).asFloat());
}

std::unique_ptr<DataGrid> shownGrid(ListModel &q, const QVector<GridColumn> &columns)
{
    // With no columns given, the grid gets no footer and keeps whatever columns it derives itself.
    auto grid = std::make_unique<DataGrid>();
    grid->setColumns(columns);
    if (!columns.isEmpty()) {
        grid->setFooterVisible(true);
        grid->setFooterColor(QColor(Qt::yellow));
    }
    grid->setList(&q);
    grid->resize(1000, 640);
    grid->show();
    // Processing events lets the show and first layout finish before any timing begins.
    QApplication::processEvents();
    return grid;
}

// The member grid opens on the ledger copy, which holds all 100,000 members; fetchAll loads every
// row, so sorts and exports cover all of them.
std::unique_ptr<DataGrid> memberGrid()
{
    useDatabase(Db::Ledger);
    dataModule->membersList.close();
    dataModule->membersList.open(QStringLiteral("会员卡信息"));
    dataModule->membersList.fetchAll();
    return shownGrid(dataModule->membersList, AllMembersWindow::gridColumns());
}

// ---- member grid: sort and export -------------------------------------------------

constexpr int kNameColumn = 1, kPointsColumn = 6;

void gridSort(benchmark::State &state, std::vector<int> columns)
{
    auto grid = memberGrid();
    ListTableModel *model = grid->tableModel();
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing the sort outside the timing makes each iteration sort from the unsorted order
        // rather than re-sort rows already in order.
        model->clearSort();
        state.ResumeTiming();
        // Only the first column is passed false; the rest are passed true, which is how the
        // name-then-points run is asked for.
        model->sortBy(columns[0], false);
        for (size_t i = 1; i < columns.size(); ++i)
            model->sortBy(columns[i], true);
        // Grabbing the viewport forces a paint of the visible rows, so the time includes showing
        // the sorted result.
        grid->viewport()->grab();
    }
    state.counters["rows"] = model->rowCount();
    // The sort is cleared and the list closed, so the next benchmark that opens the member list
    // starts unsorted.
    model->clearSort();
    grid.reset();
    dataModule->membersList.close();
}

// The first rows of a source: an .xls sheet takes 65,535 rows under its title.
class FirstRows : public ExportSource {
public:
    FirstRows(const ExportSource &s, int rows) : s_(s), rows_(std::min(rows, s.rowCount())) {}
    int columnCount() const override { return s_.columnCount(); }
    QString title(int column) const override { return s_.title(column); }
    int columnWidth(int column) const override { return s_.columnWidth(column); }
    Qt::Alignment alignment(int column) const override { return s_.alignment(column); }
    int rowCount() const override { return rows_; }
    QString text(int row, int column) const override { return s_.text(row, column); }
    bool isNumber(int row, int column) const override { return s_.isNumber(row, column); }
    double number(int row, int column) const override { return s_.number(row, column); }

private:
    const ExportSource &s_;
    int rows_;
};

void gridExport(benchmark::State &state, ExportKind kind)
{
    auto grid = memberGrid();
    const QString path = g->dir.filePath(QStringLiteral("export.out"));
    // For .xls the rows stop one short of kMaxRows, leaving a sheet row for the titles; csv and
    // text take every row of the grid.
    FirstRows source(grid->rows(), kind == ExportKind::Xls ? Biff8Writer::kMaxRows - 1 : grid->rows().rowCount());
    for (auto _ : state)
        writeExport(source, kind, path);
    state.counters["rows"] = source.rowCount();
    state.counters["file_MB"] = double(QFileInfo(path).size()) / kMB;
    QFile::remove(path);
    grid.reset();
    dataModule->membersList.close();
}

// ---- ledger grid: open and scroll ------------------------------------------------

void ledgerOpen(benchmark::State &state)
{
    useDatabase(Db::Ledger);
    ListModel &q = dataModule->ledgerList;
    q.close();
    // The grid is made once with no columns and stays attached while the list is closed and
    // reopened in each iteration.
    auto grid = shownGrid(q, {});
    long maxGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Closing the list and processing events lets the grid drop its rows; malloc_trim returns
        // freed heap to the system, so the resident size read next holds only what stays
        // allocated.
        q.close();
        QApplication::processEvents();
        malloc_trim(0);
        const long before = rssBytes();
        state.ResumeTiming();

        // Timed: the open, loading every row, and the first paint.
        q.open(QStringLiteral("流水记录"));
        q.fetchAll();
        grid->viewport()->grab();

        state.PauseTiming();
        // Growth is the largest over all iterations, not the last one.
        maxGrowth = std::max(maxGrowth, rssBytes() - before);
        state.ResumeTiming();
    }
    state.counters["rows"] = grid->model()->rowCount();
    state.counters["rss_growth_MB"] = double(maxGrowth) / kMB;
    // memoryUsed is the list's own figure, reported next to the resident-size growth.
    state.counters["memoryUsed_MB"] = double(q.memoryUsed()) / kMB;
    state.counters["rss_MB"] = double(rssBytes()) / kMB;
    grid.reset();
    q.close();
    malloc_trim(0);
}

void ledgerScroll(benchmark::State &state)
{
    useDatabase(Db::Ledger);
    ListModel &q = dataModule->ledgerList;
    q.close();
    auto grid = shownGrid(q, {});
    q.open(QStringLiteral("流水记录"));
    q.fetchAll();
    grid->viewport()->grab();
    const int rows = grid->model()->rowCount();
    // A fixed seed gives the same row sequence on every run, so runs compare; each jump puts a
    // random row at the top and paints it.
    std::mt19937 rng(11);
    for (auto _ : state) {
        for (int i = 0; i < kScrolls; ++i) {
            grid->scrollTo(grid->model()->index(int(rng() % unsigned(rows)), 0), QAbstractItemView::PositionAtTop);
            grid->viewport()->grab();
        }
    }
    state.counters["rows"] = rows;
    // kIsIterationInvariantRate multiplies the count by the iterations and divides by the time,
    // and kInvert turns that into seconds per scroll: one iteration of 200 scrolls in 1 s reads
    // 0.005.
    state.counters["per_scroll_s"] =
        benchmark::Counter(kScrolls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rss_MB"] = double(rssBytes()) / kMB;
    grid.reset();
    q.close();
    malloc_trim(0);
}

// ---- Excel import --------------------------------------------------------------
// Under callgrind --collect-atstart=no only the work the import and the save
// time, and their twins', is counted (BENCH_TOGGLE_COLLECT on either side).

QString importWorkbook()
{
    // The workbook is reused only when it exists and its rows are in memory, because the bare twin
    // binds importRows rather than reading the file.
    const QString path = g->dir.filePath(QStringLiteral("会员档案 导入.xls"));
    if (QFileInfo::exists(path) && !g->importRows.empty())
        return path;
    static const char *const jobs[] = {"教师", "医生", "工程师", "会计", "司机"};
    static const char *const names[] = {"周九", "吴十", "郑一", "王二", "冯三", "陈四", "褚五", "卫六"};
    Biff8Writer book(QStringLiteral("sheet1"));
    const QStringList &columns = ImportMembersDialog::columns();
    for (int c = 0; c < columns.size(); ++c)
        book.setCell(0, c, columns.at(c));
    // A fixed seed makes the workbook the same in every run.
    std::mt19937 rng(5);
    g->importRows.clear();
    for (int r = 1; r <= kImportRows; ++r) {
        g->importRows.emplace_back();
        ImportRow &row = g->importRows.back();
        // Each text cell goes both into the sheet and into the row the bare twin binds, so both
        // sides insert the same values.
        const auto cell = [&](int column, const QString &text) {
            book.setCell(r, column, text);
            row.text[column] = text.toStdString();
        };
        // Birth dates lie within 55 × 365 days after 1950-1-1; a draw of 0 gives 1950-1-1 itself.
        const QDate birth = QDate(1950, 1, 1).addDays(rng() % (365 * 55));
        // The date is written without zero padding, for example 1950-1-1, unlike the identity
        // number's yyyyMMdd.
        const QString day = QStringLiteral("%1-%2-%3").arg(birth.year()).arg(birth.month()).arg(birth.day());
        // Imported cards are 20000001 upward; the bare twin stops with an error if one is already
        // held by a member or a loss report.
        cell(0, QString::fromStdString(card8(20000000 + r)));
        cell(1, QString::fromUtf8(jobs[rng() % 5]));
        cell(2, QString::fromUtf8(names[rng() % 8]) + QString::number(r));
        cell(3, rng() % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        cell(4, QStringLiteral("330102") + birth.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0026"));
        cell(5, day);
        // The points cell is written as a number, not text, and its text entry is left empty.
        row.points = double(rng() % 5000);
        book.setCell(r, 6, row.points);
        cell(7, QStringLiteral("宁波市海曙区中山路%1号").arg(r));
        cell(8, QStringLiteral("0574-%1").arg(1000000 + r));
        cell(9, QStringLiteral("2026-1-5"));
        // The phone is written as a number cell, while the twin's text holds the digits of the
        // integer, for example 13900000001, not a floating-point form.
        book.setCell(r, 10, 13900000000.0 + r);
        row.text[10] = QString::number(13900000000LL + r).toStdString();
    }
    book.save(path);
    return path;
}

// Each iteration imports into a fresh members-only copy, made outside the timing, so every run
// starts from 100,000 members.
void excelImport(benchmark::State &state)
{
    const QString path = importWorkbook();
    const QString success = QStringLiteral("从EXCEL批量导入会员档案成功!");
    int failures = 0, members = 0;
    for (auto _ : state) {
        state.PauseTiming();
        useDatabase(Db::Members, true);
        auto dialog = std::make_unique<ImportMembersDialog>();
        // The global importMembersDialog points at this dialog only while it lives and is cleared
        // before the dialog is gone from the next iteration.
        importMembersDialog = dialog.get();
        dialog->show();
        dialog->ui->pathEdit->setText(path);
        dialog->ui->sheetEdit->setText(QStringLiteral("sheet1"));
        g->lastMessage.clear();
        state.ResumeTiming();

        BENCH_TOGGLE_COLLECT;
        // Only the button click is timed and counted under callgrind; the message handler answers
        // Yes to any question, so the import runs through.
        dialog->ui->importButton->click();
        BENCH_TOGGLE_COLLECT;

        state.PauseTiming();
        // Success is read from the last message shown; any other text counts a failure, reported
        // after the loop with that text.
        if (g->lastMessage != success)
            ++failures;
        // Counted outside the timing after every iteration; each iteration starts from a fresh
        // copy, so it should read 110,000.
        members = countRows(QStringLiteral("会员卡信息"));
        dialog.reset();
        importMembersDialog = nullptr;
        state.ResumeTiming();
    }
    state.counters["members_after"] = members;
    if (failures)
        state.SkipWithError(qPrintable(QStringLiteral("import failed: ") + g->lastMessage));
    else if (members != kMembers + kImportRows)
        state.SkipWithError("wrong member count after the import");
    g->current = Db::None; // this copy holds the imported members
}

// ---- consumption save -----------------------------------------------------------

void consumptionSave(benchmark::State &state)
{
    // The same ledger copy is kept across iterations, so each save adds to the ledger and before
    // anchors the count.
    useDatabase(Db::Ledger);
    auto w = std::make_unique<ConsumptionWindow>();
    w->resize(900, 640);
    w->show();
    QApplication::processEvents();
    const QString success = QStringLiteral("增加积分成功！");
    // The bare save twin uses the same seed, so both sides save for the same sequence of cards.
    std::mt19937 rng(3);
    int failures = 0;
    const int before = countRows(QStringLiteral("流水记录"));
    for (auto _ : state) {
        // The whole fill-in and the save are timed; under callgrind only these, between the two
        // toggles, are counted.
        BENCH_TOGGLE_COLLECT;
        g->lastMessage.clear();
        w->ui->categoryCombo->setCurrentIndex(w->ui->categoryCombo->findText(QStringLiteral("餐饮")));
        w->ui->cardEdit->setText(QString::fromStdString(card8(10000001 + int(rng() % kMembers))));
        w->lookupPanel->lookUpCard();
        w->setCell(1, 1, QStringLiteral("套餐A"));
        w->setCell(1, 2, QStringLiteral("88"));
        w->setCell(2, 1, QStringLiteral("啤酒"));
        w->setCell(2, 2, QStringLiteral("12.5"));
        w->sumItems();
        w->ui->reasonCombo->setEditText(QStringLiteral("生日宴"));
        w->ui->saveButton->click();
        BENCH_TOGGLE_COLLECT;
        if (g->lastMessage != success)
            ++failures;
    }
    // Each successful save adds exactly one ledger row; any other difference from the iteration
    // count is reported as an error.
    const int added = countRows(QStringLiteral("流水记录")) - before;
    state.counters["ledger_rows"] = before + added;
    if (failures)
        state.SkipWithError(qPrintable(QStringLiteral("save failed: ") + g->lastMessage));
    else if (added != int(state.iterations()))
        state.SkipWithError("wrong number of ledger rows added");
    w.reset();
}

// The grid column index that the during-load sort and ledgerSortName sort by.
constexpr int kLedgerName = 1; // 会员姓名 in the points log's columns

// A consumption saved through its window, or a sort asked for in the points
// log, while the points log of the whole ledger is still loading: neither
// waits for the list, which goes on loading afterwards. A sort asked for so
// is only noted (it is made once the rows are in), so a few iterations tell
// its time; the list's open between them is not timed.
void duringLoad(benchmark::State &state, bool sort)
{
    useDatabase(Db::Ledger);
    ListModel &q = dataModule->ledgerList;
    q.close();
    // The grid uses the points log's columns, so its footer and sort behave as in the points log.
    auto grid = shownGrid(q, PointsHistoryWindow::gridColumns());
    auto w = std::make_unique<ConsumptionWindow>();
    w->resize(900, 640);
    w->show();
    QApplication::processEvents();
    std::mt19937 rng(5);
    int finished = 0, failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Opening starts the load and returns; no events are processed in the timed part, so the
        // load can only have finished if the action itself finished it.
        q.open(QStringLiteral("流水记录"));
        if (!sort) {
            g->lastMessage.clear();
            w->ui->categoryCombo->setCurrentIndex(w->ui->categoryCombo->findText(QStringLiteral("餐饮")));
            w->ui->cardEdit->setText(QString::fromStdString(card8(10000001 + int(rng() % kMembers))));
            w->lookupPanel->lookUpCard();
            w->setCell(1, 1, QStringLiteral("套餐A"));
            w->setCell(1, 2, QStringLiteral("88"));
            w->sumItems();
            w->ui->reasonCombo->setEditText(QStringLiteral("生日宴"));
        }
        state.ResumeTiming();

        if (sort)
            grid->tableModel()->sortBy(kLedgerName, false);
        else
            w->ui->saveButton->click();

        state.PauseTiming();
        // A list still loading after the action means the action did not wait for it; any
        // iteration where it finished is reported as an error.
        if (!q.isFetching())
            ++finished;
        if (!sort && g->lastMessage != QStringLiteral("增加积分成功！"))
            ++failures;
        // Closing the list ends its load before the next iteration opens it again.
        q.close();
        state.ResumeTiming();
    }
    if (finished)
        state.SkipWithError("the list was finished by the action");
    if (failures)
        state.SkipWithError(qPrintable(QStringLiteral("save failed: ") + g->lastMessage));
    w.reset();
    grid.reset();
}

// ---- card replacement ----------------------------------------------------------

// A member moves to a new card: the ledger rows follow and the references of
// the members and rows that name the old card as referrer are pointed at it.
void cardReplacement(benchmark::State &state)
{
    // A fresh copy, since every iteration replaces a card in it.
    useDatabase(Db::Ledger, true);
    auto w = std::make_unique<FormalLossWindow>();
    w->resize(620, 560);
    w->show();
    QApplication::processEvents();
    const QString success = QStringLiteral("会员卡挂失、补发新卡成功!");
    int failures = 0;
    int i = 0;
    for (auto _ : state) {
        g->lastMessage.clear();
        // Old cards step by 7: iterations 0, 1, 2 replace 10000001, 10000008, 10000015. New cards
        // are 70000001, 70000002 and so on, one per iteration, so no new card is used twice.
        w->ui->cardEdit->setText(QString::fromStdString(card8(10000001 + i * 7)));
        w->lookupPanel->lookUpCard();
        w->ui->newCardEdit->setText(QString::fromStdString(card8(70000001 + i)));
        w->ui->saveButton->click();
        if (g->lastMessage != success)
            ++failures;
        ++i;
    }
    state.counters["ledger_rows"] = countRows(QStringLiteral("流水记录"));
    if (failures)
        state.SkipWithError(qPrintable(QStringLiteral("replacement failed: ") + g->lastMessage));
    w.reset();
    g->current = Db::None; // this copy holds the replaced cards
}

// The statement the window runs after each save to refill its reasons list.
void reasonsList(benchmark::State &state)
{
    // Each iteration asks for the distinct 增减原因 values of the whole ledger; the counter keeps how
    // many came back the last time.
    useDatabase(Db::Ledger);
    qsizetype reasons = 0;
    for (auto _ : state)
        reasons = distinctValues(dataModule->connection, QStringLiteral("流水记录"), QStringLiteral("增减原因")).size();
    state.counters["reasons"] = double(reasons);
}

// ---- bare twins ------------------------------------------------------------------
// The same statements on bare sqlite3, on a copy of the same file: with the
// program's settings (Format::Program) or in the old format (Format::Old).

// A fresh copy of a cached file for a bare connection, named `name` (with
// "_old" for the old format) in the program folder.
sqlite3 *bareCopy(Db kind, Format format, const QString &name = QStringLiteral("bare"))
{
    // Every call replaces the copy, so each bare benchmark starts from the unchanged filled file;
    // the old format copies from the file oldFormatOf gives for the cache.
    const QString cache = cachedFill(kind == Db::Ledger ? kLedgerRows : 0);
    const QString path = g->dir.filePath(name + (format == Format::Old ? QStringLiteral("_old.mdb") : QStringLiteral(".mdb")));
    QFile::remove(path);
    if (!QFile::copy(format == Format::Old ? oldFormatOf(cache) : cache, path)) {
        std::fprintf(stderr, "bench_windows: cannot copy the database\n");
        std::exit(1);
    }
    // The caller owns the connection and closes it.
    return openBare(path, format);
}

// A copy of the filled ledger file made once, for twins that only read
// (the program's side also reads one copy all along).
QString bareReadCopyPath()
{
    // One copy per run, shared by the twins that only read; the growth tables listBare adds to it
    // stay for later reads.
    return g->dir.filePath(QStringLiteral("bare_read.mdb"));
}

sqlite3 *bareReadCopy()
{
    const QString path = bareReadCopyPath();
    // Copied only when absent, so later callers reuse the same file; each call opens a new
    // connection that the caller must close.
    if (!QFileInfo::exists(path) && !QFile::copy(cachedFill(kLedgerRows), path)) {
        std::fprintf(stderr, "bench_windows: cannot copy the database\n");
        std::exit(1);
    }
    return openBare(path, Format::Program);
}

void bindText(sqlite3_stmt *s, int i, const std::string &v)
{
    // SQLITE_TRANSIENT makes sqlite copy the bytes at once, so temporaries such as the result of
    // monthDay can be bound; the length is passed, so no terminator is read.
    sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
}

void stepDone(sqlite3 *db, sqlite3_stmt *s)
{
    // Any result other than SQLITE_DONE stops the run through die; the reset keeps the bindings,
    // and the statement can be stepped again after new ones are bound.
    if (sqlite3_step(s) != SQLITE_DONE)
        die(db, "step");
    sqlite3_reset(s);
}

std::string columnText(sqlite3_stmt *s, int i)
{
    // A NULL column gives an empty string; the length comes from sqlite, so text holding zero
    // bytes is kept whole.
    const unsigned char *t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char *>(t), size_t(sqlite3_column_bytes(s, i))) : std::string();
}

// Every row stepped and every column read in its storage class.
size_t readRow(sqlite3_stmt *s)
{
    // The sum only keeps the reads from being dropped by the compiler: text adds its length and
    // first byte, and other non-NULL values add their value read as a double and truncated.
    size_t sink = 0;
    for (int i = 0, n = sqlite3_column_count(s); i < n; ++i) {
        const int type = sqlite3_column_type(s, i);
        if (type == SQLITE_TEXT)
            sink += size_t(sqlite3_column_bytes(s, i)) + *sqlite3_column_text(s, i);
        else if (type != SQLITE_NULL)
            sink += size_t(sqlite3_column_double(s, i));
    }
    return sink;
}

void ledgerBare(benchmark::State &state, Format format)
{
    sqlite3 *db = bareCopy(Db::Ledger, format);
    int rows = 0;
    size_t sink = 0;
    for (auto _ : state) {
        // Prepared inside each iteration, so the time includes preparing, as each open of the list
        // does.
        sqlite3_stmt *s = prepare(db, "select * from 流水记录");
        rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            sink += readRow(s);
            ++rows;
        }
        sqlite3_finalize(s);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["rows"] = rows;
    sqlite3_close(db);
}

// "yyyy-M-d" to "M-d", as the import's date pass writes 生日; read and
// written by hand, as the program does (sscanf and snprintf cost several
// times as much).
std::string monthDay(const std::string &date)
{
    // "1975-3-9" reads as 1975, 3, 9 and gives "3-9"; "1975-03-09" also gives "3-9". A missing
    // number, or a separator other than '-' after the first two, gives an empty string.
    int numbers[3] = {0, 0, 0};
    const char *p = date.data(), *end = p + date.size();
    for (int i = 0; i < 3; ++i) {
        const auto [next, ec] = std::from_chars(p, end, numbers[i]);
        if (ec != std::errc() || (i < 2 && (next == end || *next != '-')))
            return {};
        // After the third number p can step past the end, but it is not read again.
        p = next + 1;
    }
    return std::to_string(numbers[1]) + '-' + std::to_string(numbers[2]);
}

// The import's statements: the workbook read as the program reads it, the
// inserts, every member read, each member's dates written back, one transaction.
void importBare(benchmark::State &state, Format format)
{
    const QString path = importWorkbook();
    const QStringList &columns = ImportMembersDialog::columns();
    QStringList params;
    // The insert takes one numbered parameter per dialog column, ?1 to ?11, in the same order as
    // ImportRow::text.
    for (int i = 1; i <= columns.size(); ++i)
        params << QStringLiteral("?%1").arg(i);
    const QByteArray insertSql = QStringLiteral("insert into 会员卡信息 (%1) values (%2)")
                                     .arg(columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")))
                                     .toUtf8();
    // Only the 积分 column is bound as a number; were it missing, indexOf gives -1 and every column
    // is bound as text.
    const int pointsColumn = int(columns.indexOf(QStringLiteral("积分")));
    int members = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration works on a fresh copy, made and closed outside the timing.
        sqlite3 *db = bareCopy(Db::Members, format);
        state.ResumeTiming();

        BENCH_TOGGLE_COLLECT;
        // The values bound below are those the workbook was written from.
        benchmark::DoNotOptimize(readExcelSheet(path, QStringLiteral("sheet1")).rows.size());
        // The checks, inserts and date pass share one transaction, committed once after the last
        // update.
        exec(db, "BEGIN");
        // Every card number checked against the members and the lost cards first.
        sqlite3_stmt *check = prepare(db, "select exists (select 1 from 会员卡信息 where 会员卡号 = ?1) as 会员, "
                                          "exists (select 1 from 挂失记录 where 旧卡号 = ?1) as 挂失");
        for (const ImportRow &row : g->importRows) {
            bindText(check, 1, row.text[0]);
            // One result row carries both exists flags; a card held as a member or as a lost card
            // stops the run.
            while (sqlite3_step(check) == SQLITE_ROW)
                if (sqlite3_column_double(check, 0) != 0 || sqlite3_column_double(check, 1) != 0)
                    die(db, "card held");
            sqlite3_reset(check);
        }
        sqlite3_finalize(check);
        sqlite3_stmt *insert = prepare(db, insertSql.constData());
        for (const ImportRow &row : g->importRows) {
            for (int i = 0; i < columns.size(); ++i) {
                if (i == pointsColumn)
                    sqlite3_bind_double(insert, i + 1, row.points);
                else
                    bindText(insert, i + 1, row.text[i]);
            }
            stepDone(db, insert);
        }
        sqlite3_finalize(insert);

        struct Dates {
            sqlite3_int64 row;
            std::string birthday, start;
        };
        std::vector<Dates> all;
        // The date pass reads every member, 110,000 rows after the import, not only the new ones,
        // and the read also goes through readRow.
        sqlite3_stmt *select = prepare(db, "select rowid as 行号, 会员生日, 起用日期 from 会员卡信息 ");
        const int birthday = 1, start = 2;
        size_t sink = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            sink += readRow(select);
            all.push_back({sqlite3_column_int64(select, 0), columnText(select, birthday), columnText(select, start)});
        }
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(sink);
        // Keyed by the row read, as the program's date pass is.
        sqlite3_stmt *update = prepare(db, "update 会员卡信息 set 会员生日 = ?1, 生日 = ?2, 起用日期 = ?3 where rowid = ?4");
        for (const Dates &d : all) {
            // An empty birthday or start date is written as 2026-1-5, so its 生日 becomes "1-5".
            const std::string b = d.birthday.empty() ? "2026-1-5" : d.birthday;
            bindText(update, 1, b);
            bindText(update, 2, monthDay(b));
            bindText(update, 3, d.start.empty() ? "2026-1-5" : d.start);
            sqlite3_bind_int64(update, 4, d.row);
            stepDone(db, update);
        }
        sqlite3_finalize(update);
        exec(db, "COMMIT");
        // The rows read by the date pass give the member count checked after the loop.
        members = int(all.size());
        BENCH_TOGGLE_COLLECT;

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["members_after"] = members;
    if (members != kMembers + kImportRows)
        state.SkipWithError("wrong member count after the import");
}

// The import's reading of the workbook alone, which both the import and its twin do.
void importReadWorkbook(benchmark::State &state)
{
    const QString path = importWorkbook();
    int rows = 0;
    for (auto _ : state)
        rows = int(readExcelSheet(path, QStringLiteral("sheet1")).rows.size());
    state.counters["rows"] = rows;
}

// A consumption save's statements: the card lookup, the category's rate,
// then in one transaction the member read again as the save reads it, the
// serial, the member's points, the ledger row and two item rows, and the
// reasons list read again along its index.
void consumptionBare(benchmark::State &state, Format format)
{
    // A reference into the map: the first run for a format stores its connection there, later
    // repetitions reuse it with its cached pages, and main closes it.
    sqlite3 *&db = g->saveTwins[format];
    if (!db) {
        db = bareCopy(Db::Ledger, format, QStringLiteral("bare_save"));
        // The categories go into the twin's copy once, as useDatabase adds them to the program's
        // copy.
        exec(db, "insert into 消费类别 values ('餐饮', 3), ('客房', 0)");
    }
    // All statements are prepared once per run and finalized together at its end, so preparing is
    // not timed.
    sqlite3_stmt *lost = prepare(db, "select * from 挂失记录 where 旧卡号 = ?1");
    sqlite3_stmt *member = prepare(db, "select * from 会员卡信息 where 会员卡号 = ?1");
    sqlite3_stmt *rate = prepare(db, "select 积分比例 from 消费类别 where 消费类别 = ?1");
    sqlite3_stmt *stored = prepare(db, "select 会员姓名, 积分, 引荐人卡号, 引荐人姓名, 口头挂失标志 from 会员卡信息 "
                                       "where 会员卡号 = ?1");
    sqlite3_stmt *serial = prepare(db, "select max(编号) as 最大编号 from 流水记录");
    // changePoints: the card's balances, then one update by case.
    sqlite3_stmt *balance = prepare(db, "select distinct 积分 from 会员卡信息 where 会员卡号 = ?1");
    sqlite3_stmt *points = prepare(db, "update 会员卡信息 set 积分 = case 积分 when ?1 then ?2 else 积分 end "
                                       "where 会员卡号 = ?3");
    sqlite3_stmt *ledger = prepare(db, "insert into 流水记录 (消费类型, 引荐人卡号, 引荐人姓名, 编号, 会员卡号, 会员姓名, "
                                       "消费项目, 增减积分, 增减原因, 日期, 时间, 经手人) "
                                       "values ('餐饮', ?1, ?2, ?3, ?4, ?5, ' 套餐A 啤酒', ?6, '生日宴', ?7, ?8, '0001')");
    sqlite3_stmt *item = prepare(db, "insert into 消费记录 (消费类型, 引荐人卡号, 引荐人姓名, 编号, 会员卡号, 会员姓名, "
                                     "消费项目, 消费金额, 增减原因, 日期, 时间, 经手人) "
                                     "values ('餐饮', ?1, ?2, ?3, ?4, ?5, ?6, ?7, '生日宴', ?8, ?9, '0001')");
    sqlite3_stmt *nullReason = prepare(db, "select 1 as x from 流水记录 where 增减原因 is null limit 1");
    sqlite3_stmt *firstReason = prepare(db, "select min(增减原因) as v from 流水记录");
    sqlite3_stmt *nextReason = prepare(db, "select min(增减原因) as v from 流水记录 where 增减原因 > ?1");
    std::mt19937 rng(3);
    const std::string day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const std::string time = "12:00:00";
    size_t sink = 0;
    int reasons = 0;
    for (auto _ : state) {
        BENCH_TOGGLE_COLLECT;
        const std::string card = card8(10000001 + int(rng() % kMembers));
        std::string name, refCard, refName;
        bindText(lost, 1, card);
        while (sqlite3_step(lost) == SQLITE_ROW)
            sink += readRow(lost);
        sqlite3_reset(lost);
        bindText(member, 1, card);
        while (sqlite3_step(member) == SQLITE_ROW) {
            sink += readRow(member);
            name = columnText(member, 1);
            // Positions in the member row read by select *: 1 for the name, 12 and 13 for the
            // referrer's card and name.
            refCard = columnText(member, 12);
            refName = columnText(member, 13);
        }
        sqlite3_reset(member);
        bindText(rate, 1, "餐饮");
        double r = 0;
        while (sqlite3_step(rate) == SQLITE_ROW)
            r = sqlite3_column_double(rate, 0);
        sqlite3_reset(rate);
        // The two item prices sum to 100.5, times the category's rate: a rate of 2 would add 201
        // points.
        const double added = (88 + 12.5) * r;

        exec(db, "BEGIN");
        bindText(stored, 1, card);
        while (sqlite3_step(stored) == SQLITE_ROW) {
            sink += readRow(stored);
            // The referrer is read again inside the transaction, and these values replace those of
            // the first lookup.
            refCard = columnText(stored, 2);
            refName = columnText(stored, 3);
        }
        sqlite3_reset(stored);
        std::string next;
        while (sqlite3_step(serial) == SQLITE_ROW)
            next = columnText(serial, 0);
        sqlite3_reset(serial);
        char b[24];
        // The highest serial is read as text and raised by one with ten digits: "0000001234"
        // becomes "0000001235". An empty ledger gives NULL, read as "", so atoll returns 0 and the
        // serial is "0000000001".
        std::snprintf(b, sizeof b, "%010lld", std::atoll(next.c_str()) + 1);
        next = b;
        // The member and then the referrer each get the same points; an empty referrer card is
        // skipped.
        for (const std::string &who : {card, refCard}) {
            if (who.empty())
                continue;
            bindText(balance, 1, who);
            double was = 0;
            while (sqlite3_step(balance) == SQLITE_ROW)
                was = sqlite3_column_double(balance, 0);
            sqlite3_reset(balance);
            sqlite3_bind_double(points, 1, was);
            sqlite3_bind_double(points, 2, roundTwoDecimals(was + added));
            bindText(points, 3, who);
            stepDone(db, points);
        }
        // Binds the five parameters the ledger row and the item rows have in common, at the same
        // positions.
        const auto shared = [&](sqlite3_stmt *s) {
            bindText(s, 1, refCard);
            bindText(s, 2, refName);
            bindText(s, 3, next);
            bindText(s, 4, card);
            bindText(s, 5, name);
        };
        shared(ledger);
        sqlite3_bind_double(ledger, 6, added);
        bindText(ledger, 7, day);
        bindText(ledger, 8, time);
        stepDone(db, ledger);
        // Two item rows with the same serial, 88 and 12.5, matching the total used for the points.
        for (const auto &[what, price] : {std::pair<const char *, double>{"套餐A", 88}, {"啤酒", 12.5}}) {
            shared(item);
            bindText(item, 6, what);
            sqlite3_bind_double(item, 7, price);
            bindText(item, 8, day);
            bindText(item, 9, time);
            stepDone(db, item);
        }
        exec(db, "COMMIT");

        // The reasons list is rebuilt as one entry for NULL, if any row has none, then each
        // distinct value walked in order: for reasons A and B, min gives A, then the min above A
        // gives B, then the min above B is NULL and the walk stops with 2.
        reasons = 0;
        while (sqlite3_step(nullReason) == SQLITE_ROW)
            ++reasons;
        sqlite3_reset(nullReason);
        sqlite3_stmt *s = firstReason;
        std::string value;
        while (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL) {
            value = columnText(s, 0);
            // The statement is reset before binding, since nextReason may be the one just stepped
            // and sqlite refuses new bindings while a statement is still active.
            sqlite3_reset(s);
            ++reasons;
            s = nextReason;
            bindText(s, 1, value);
        }
        sqlite3_reset(s);
        BENCH_TOGGLE_COLLECT;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["reasons"] = reasons;
    for (sqlite3_stmt *st : {lost, member, rate, stored, serial, balance, points, ledger, item, nullReason, firstReason, nextReason})
        sqlite3_finalize(st);
}

void reasonsBare(benchmark::State &state, Format format)
{
    sqlite3 *db = bareCopy(Db::Ledger, format);
    int reasons = 0;
    size_t sink = 0;
    for (auto _ : state) {
        // Prepared in every iteration, as each refill of the list prepares its statement.
        sqlite3_stmt *s = prepare(db, "select distinct 增减原因 from 流水记录");
        reasons = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            sink += readRow(s);
            ++reasons;
        }
        sqlite3_finalize(s);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["reasons"] = reasons;
    sqlite3_close(db);
}

// ---- reporting ------------------------------------------------------------------

class Recorder : public benchmark::ConsoleReporter {
public:
    // Keyed by function name. Both each iteration run and the min aggregate feed ns, and the
    // smaller time is kept.
    std::map<std::string, double> ns;     // fastest repetition of each
    std::map<std::string, double> median; // median of the repetitions

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            // The run's time is in its own unit, turned into seconds and then nanoseconds: 12.5 ms
            // gives 12.5 / 1e3 × 1e9 = 1.25e7.
            const double t = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            // A median aggregate always replaces the entry; without repetitions there is none, and
            // the first iteration run seen stands for the median.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                median[r.run_name.function_name] = t;
            if (r.run_type == Run::RT_Iteration && !median.count(r.run_name.function_name))
                median[r.run_name.function_name] = t;
            // Of the aggregates, only min reaches the fastest time; mean, stddev and median are
            // left out.
            if (r.run_type != Run::RT_Iteration && r.aggregate_name != "min")
                continue;
            const auto it = ns.find(r.run_name.function_name);
            if (it == ns.end() || t < it->second)
                ns[r.run_name.function_name] = t;
        }
        // The console output is printed as usual after recording.
        ConsoleReporter::ReportRuns(runs);
    }
};

void summary(const Recorder &rec)
{
    // The old-format column is printed before the program's, and each ratio is the data layer's
    // time over the bare time: 300 ms against 100 ms reads 3.00x.
    std::printf("\n%-22s %12s %14s %14s %9s %9s\n", "benchmark", "data layer", "bare old fmt", "bare program",
                "/program", "/old");
    const struct {
        const char *data, *bare, *old;
    } rows[] = {
        {"ledger_grid/open", "ledger_grid/bare", "ledger_grid/bare_old"},
        {"import/10000_into_100000", "import/bare", "import/bare_old"},
        {"consumption/save", "consumption/save_bare", "consumption/save_bare_old"},
        {"consumption/reasons_list", "consumption/reasons_bare", "consumption/reasons_bare_old"},
    };
    for (const auto &row : rows) {
        const auto d = rec.ns.find(row.data), b = rec.ns.find(row.bare), o = rec.ns.find(row.old);
        // A row is left out when any of its three benchmarks is missing, whether filtered out or
        // ended with an error.
        if (d == rec.ns.end() || b == rec.ns.end() || o == rec.ns.end())
            continue;
        std::printf("%-22s %9.1f ms %11.1f ms %11.1f ms %8.2fx %8.2fx\n", row.data, d->second / 1e6, o->second / 1e6,
                    b->second / 1e6, d->second / b->second, d->second / o->second);
    }

    // The lists against their bare twins: fastest and median of the repetitions.
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"points_log/first_rows", "points_log/bare_first"},
        {"points_log/full", "points_log/bare_full"},
        {"records_window/open", "records_window/bare_first"},
        {"records_window/full", "records_window/bare_full"},
    };
    // These sizes match those registered in main; a size added there and not here is left out of
    // the table.
    for (const char *n : {"10000", "100000", "1000000"}) {
        pairs.emplace_back(std::string("list/first_rows/") + n, std::string("list/first_rows_bare/") + n);
        pairs.emplace_back(std::string("list/full/") + n, std::string("list/full_bare/") + n);
        pairs.emplace_back(std::string("sort/ledger_name/") + n, std::string("sort/rank_bare/") + n);
    }
    std::printf("\n%-28s %11s %11s %11s %11s %7s %7s\n", "list", "fastest", "median", "bare fast", "bare med", "fast x",
                "med x");
    for (const auto &[data, bare] : pairs) {
        const auto d = rec.ns.find(data), b = rec.ns.find(bare);
        if (d == rec.ns.end() || b == rec.ns.end())
            continue;
        // Medians are looked up with at(), which throws if a name is absent from median.
        const double dm = rec.median.at(data), bm = rec.median.at(bare);
        std::printf("%-28s %8.1f ms %8.1f ms %8.1f ms %8.1f ms %6.2fx %6.2fx\n", data.c_str(), d->second / 1e6, dm / 1e6,
                    b->second / 1e6, bm / 1e6, d->second / b->second, dm / bm);
    }
}

void printPlan(const char *sql)
{
    // A separate bare connection on the program's database, opened while the data module's
    // connection is still open.
    sqlite3 *db = openBare(databasePath());
    sqlite3_stmt *s = prepare(db, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str());
    std::printf("EXPLAIN QUERY PLAN %s\n", sql);
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Only the last column, the plan's detail text, is printed for each plan row.
        const char *detail = reinterpret_cast<const char *>(sqlite3_column_text(s, sqlite3_column_count(s) - 1));
        std::printf("  %s\n", detail ? detail : "");
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// ---- record lists -------------------------------------------------------------------

// The consumption records window as the menu opens it: prepare lists every
// item row (2,000,000); then the first paint with the footer's count and sum.
void recordsWindowOpen(benchmark::State &state)
{
    useDatabase(Db::Ledger);
    long maxGrowth = 0;
    int rows = 0;
    // Once before, timed apart: the first open after the start reads the
    // footer's index from the file.
    {
        // The list is closed first so the window makes its own query.
        dataModule->recordsList.close();
        const auto t0 = std::chrono::steady_clock::now();
        auto w = std::make_unique<ConsumptionRecordsWindow>();
        w->resize(980, 560);
        w->show();
        w->grab();
        state.counters["first_after_start_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration opens a new window on a closed list and then destroys it.
        dataModule->recordsList.close();
        malloc_trim(0);
        const long before = rssBytes();
        state.ResumeTiming();

        auto w = std::make_unique<ConsumptionRecordsWindow>();
        w->resize(980, 560);
        w->show();
        w->grab();

        state.PauseTiming();
        maxGrowth = std::max(maxGrowth, rssBytes() - before);
        // Read before the window is destroyed.
        rows = dataModule->recordsList.rowCount();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["rss_growth_MB"] = double(maxGrowth) / kMB;
    dataModule->recordsList.close();
    malloc_trim(0);
}

// Declared ahead of its definition because pointsLogReverse uses it.
double footerMatchesRows(const DataGrid &grid, int footer, int column);

// "删除记录" in the points log showing the whole ledger: one transaction with
// both balances, the item rows and the ledger row, and the row taken out of
// the loaded million. Each iteration reverses the next consumption row.
void pointsLogReverse(benchmark::State &state)
{
    useDatabase(Db::Ledger, true);
    // The reversal runs as operator 0001; the session is cleared again after the loop.
    currentSession().operatorNumber = QStringLiteral("0001");
    auto w = std::make_unique<PointsHistoryWindow>();
    w->setWindowTitle(PointsHistoryWindow::kHistoryCaption);
    w->resize(1000, 560);
    w->show();
    ListModel &q = dataModule->ledgerList;
    // Every ledger row is loaded before the first reversal.
    q.fetchAll();
    const int points = q.columnIndex(QStringLiteral("增减积分"));
    int row = 0;
    const int before = q.rowCount();
    for (auto _ : state) {
        state.PauseTiming();
        // Moves to the next row with positive points. A reversed row leaves the list, so the rows
        // after it move up and the same index is examined again.
        while (row < q.rowCount() && q.number(row, points) <= 0)
            ++row;
        q.setCurrentRow(row);
        g->messages = 0;
        state.ResumeTiming();

        w->ui->deleteButton->click();

        state.PauseTiming();
        // A reversal shows exactly two messages, the question answered Yes by the handler and the
        // success text last; anything else marks the run as failed.
        if (g->messages != 2 || g->lastMessage != QStringLiteral("删除成功！如果是错误录入，请重新录入！"))
            state.SkipWithError("the reversal did not succeed");
        state.ResumeTiming();
    }
    state.counters["rows_removed"] = before - q.rowCount();
    // Sum footer 8 over the points column is checked against the rows left after the reversals.
    state.counters["footer_exact"] = footerMatchesRows(*w->findChild<DataGrid *>(), 8, points);
    w.reset();
    currentSession() = {};
    q.close();
    // The copy changed: the next user of the ledger copies it again.
    g->current = Db::None;
}


// ---- lists: first rows, whole load, text sort, memory --------------------------------

// Whether a grid's sum footer in `footer` equals the rows' own sum of `column`.
double footerMatchesRows(const DataGrid &grid, int footer, int column)
{
    // Sums the non-NULL values of the column over the loaded rows and compares the footer's text
    // with that sum turned into text the same way, so the match must be exact; the result is 1 or
    // 0 for a counter.
    const ListModel &q = *grid.list();
    double sum = 0;
    for (int r = 0; r < q.rowCount(); ++r)
        if (!q.isNull(r, column))
            sum += q.number(r, column);
    return grid.footerText(footer) == dtext::floatToText(sum) ? 1 : 0;
}

// Statement of a ledger or item list of the first n rows.
QString firstRowsSql(const char *table, int n)
{
    // For 流水记录 and 10000 this gives select * from 流水记录 where rowid <= 10000.
    return QStringLiteral("select * from %1 where rowid <= %2").arg(QString::fromUtf8(table)).arg(n);
}

// A ledger of the first n rows for the growth lists: a table of its own with
// the ledger's columns and its amount index, so its footer is summed as the
// whole ledger's is (a rowid range would be summed over its rows). The whole ledger for n at its
// size. Made outside the timing, once per copy of the file.
QString growthTable(sqlite3 *db, int n)
{
    // A size at or above the ledger's row count uses the ledger itself, with no copy.
    if (n >= kLedgerRows)
        return QStringLiteral("流水记录");
    const QString name = QStringLiteral("流水记录前%1").arg(n);
    const QByteArray nameUtf8 = name.toUtf8();
    // name = ?1 is 0 for the ledger and 1 for the copy, so the ledger's create text comes first,
    // and a second row means the copy already exists.
    sqlite3_stmt *s = prepare(db, "select sql from sqlite_master where type = 'table' and name in ('流水记录', ?1) order by name = ?1");
    sqlite3_bind_text(s, 1, nameUtf8.constData(), nameUtf8.size(), SQLITE_TRANSIENT);
    QString create;
    bool present = false;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        if (create.isEmpty())
            create = sql;
        else
            present = true;
    }
    sqlite3_finalize(s);
    if (present)
        return name;
    // The copy's create text is the ledger's stored text with the table name swapped; its rows are
    // those with rowid up to n, and it gets an index on 增减积分 like the ledger's amount index.
    create.replace(QStringLiteral("CREATE TABLE 流水记录"), QStringLiteral("CREATE TABLE ") + name);
    exec(db, (create + QStringLiteral(";insert into %1 select * from 流水记录 where rowid <= %2;"
                                      "create index %1_增减积分 on %1 (增减积分);")
                           .arg(name)
                           .arg(n))
                 .toUtf8()
                 .constData());
    return name;
}


// Only listBare uses it here, to step as many rows as a streamed open steps first.
constexpr int kFirstSlice = 2048; // rows a streamed open steps before it returns

// The points log as "查询" fills it: every row of every day; the timing ends
// with the window painted, footer included (first) or after the last row
// came in from the event loop (full).
void pointsLogOpen(benchmark::State &state, bool full)
{
    useDatabase(Db::Ledger);
    auto w = std::make_unique<PointsHistoryWindow>();
    w->setWindowTitle(PointsHistoryWindow::kHistoryCaption);
    w->resize(1000, 560);
    w->show();
    ListModel &q = dataModule->ledgerList;
    QString footer;
    int shown = 0;
    {
        q.close();
        const auto t0 = std::chrono::steady_clock::now();
        // The first query after start is timed apart into a counter, not into the benchmark's
        // iterations.
        w->ui->queryButton->click();
        w->grab();
        state.counters["first_after_start_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    for (auto _ : state) {
        state.PauseTiming();
        q.close();
        QApplication::processEvents();
        malloc_trim(0);
        state.ResumeTiming();

        w->ui->queryButton->click();
        // For full, events are processed until the load ends; otherwise only the first slice is in
        // when the window is painted.
        if (full)
            while (q.isFetching())
                QApplication::processEvents();
        w->grab();

        state.PauseTiming();
        // Rows fetched when the last iteration's timing ended, next to the list's row count
        // reported after the loop.
        shown = q.fetchedRowCount();
        footer = w->findChild<DataGrid *>()->footerText(8);
        state.ResumeTiming();
    }
    state.counters["rows_shown"] = shown;
    state.counters["rows"] = q.rowCount();
    state.counters["footer_exact"] = footerMatchesRows(*w->findChild<DataGrid *>(), 8, q.columnIndex(QStringLiteral("增减积分")));
    w.reset();
    q.close();
    malloc_trim(0);
}

// The member list and the two loss lists as their windows show them first
// (100,000 members, 300 loss reports): the first rows, painted with the
// footer, a count the engine takes from the table's pages.
void listWindowOpen(benchmark::State &state, const char *table)
{
    useDatabase(Db::Ledger);
    // The table's name picks the list: the member list, the loss-report list for 挂失记录, and the
    // verbal-loss list for any other name.
    const bool members = std::strcmp(table, "会员卡信息") == 0;
    ListModel &q = members ? dataModule->membersList
                   : std::strcmp(table, "挂失记录") == 0 ? dataModule->lossReportsList
                                                          : dataModule->verbalLossList;
    q.close();
    // Only the member list gets its window's columns; the loss lists get a grid without columns or
    // footer.
    auto grid = shownGrid(q, members ? AllMembersWindow::gridColumns() : QVector<GridColumn>{});
    q.open(QString::fromUtf8(table)); // once before, so the page cache holds what a second open reads
    for (auto _ : state) {
        state.PauseTiming();
        q.close();
        QApplication::processEvents();
        state.ResumeTiming();

        q.open(QString::fromUtf8(table));
        grid->grab();
    }
    // The count comes from totalRowCount, after the last iteration's open.
    state.counters["rows"] = q.totalRowCount();
    grid.reset();
    q.close();
}

// 数据初始化 on a fresh copy of the filled file, against the engine's own
// deletes of the same tables on bare sqlite3 (bare), in one transaction each.
void initialisation(benchmark::State &state, bool bare)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration starts from a fresh ledger copy, made outside the timing.
        useDatabase(Db::Ledger, true);
        sqlite3 *db = nullptr;
        if (bare) {
            // For the bare run the data module's connection is closed, so the bare connection
            // works on the file alone.
            dataModule->connection.close();
            db = openBare(databasePath());
        }
        state.ResumeTiming();
        if (bare)
            exec(db, "BEGIN IMMEDIATE; delete from 挂失记录; delete from 口头挂失记录; delete from 流水记录; delete from 会员卡信息;"
                     "delete from 消费记录; delete from 消费类别; delete from 团队; update 自动变卡 set 自动变卡='否';"
                     "delete from 操作员; insert into 操作员 (操作员) values ('0001'); COMMIT;");
        else
            maintenance::initialise(dataModule->connection);
        state.PauseTiming();
        if (db)
            sqlite3_close(db);
        state.ResumeTiming();
    }
    // The copy is emptied, so the next ledger user copies again.
    g->current = Db::None;
}

// 历史数据清除 on a fresh copy: the loss reports and ledger rows dated
// before 2023-01-01 (half of the ledger) deleted in one transaction.
void purgeHistory(benchmark::State &state)
{
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        useDatabase(Db::Ledger, true);
        state.ResumeTiming();
        // Only the purge is timed; the fresh copy and the count of remaining ledger rows are
        // outside it.
        maintenance::purgeBefore(dataModule->connection, QDate(2023, 1, 1));
        state.PauseTiming();
        left = countRows(QStringLiteral("流水记录"));
        state.ResumeTiming();
    }
    state.counters["ledger_rows_left"] = left;
    g->current = Db::None;
}

// The consumption records window until every row is in.
void recordsWindowFull(benchmark::State &state)
{
    useDatabase(Db::Ledger);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dataModule->recordsList.close();
        malloc_trim(0);
        state.ResumeTiming();

        auto w = std::make_unique<ConsumptionRecordsWindow>();
        w->resize(980, 560);
        w->show();
        // Events are processed until the list stops loading, so the time covers every row coming
        // in and the paint after it.
        while (dataModule->recordsList.isFetching())
            QApplication::processEvents();
        w->grab();

        state.PauseTiming();
        rows = dataModule->recordsList.fetchedRowCount();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    dataModule->recordsList.close();
    malloc_trim(0);
}

// A grid with the points log's columns and footer over the first n ledger rows.
void listOpen(benchmark::State &state, bool full)
{
    useDatabase(Db::Ledger);
    // n comes from the benchmark's argument: 10,000, 100,000 or 1,000,000.
    const int n = int(state.range(0));
    ListModel &q = dataModule->ledgerList;
    q.close();
    // The growth table is made in the program's copy before timing; it stays there while that copy
    // is in use, so later runs find it and reuse it.
    const QString table = growthTable(dataModule->connection.handle(), n);
    auto grid = shownGrid(q, PointsHistoryWindow::gridColumns());
    for (auto _ : state) {
        state.PauseTiming();
        q.close();
        QApplication::processEvents();
        malloc_trim(0);
        state.ResumeTiming();

        // A list opened on a whole table, either the growth copy or the ledger itself for the
        // largest size.
        q.open(table);
        if (full)
            while (q.isFetching())
                QApplication::processEvents();
        grid->viewport()->grab();
        grid->grab();
    }
    state.counters["rows"] = q.rowCount();
    grid.reset();
    q.close();
    malloc_trim(0);
}

// Bare twin of a streamed list: the count and total of its table's footer,
// and the first slice of rows (first) or every row (full), every column
// read; statements prepared once.
void listBare(benchmark::State &state, const char *table, int n, bool full)
{
    sqlite3 *db = bareReadCopy();
    // With n > 0 the growth table goes into the shared read copy, so it is made once for each size
    // in the run; with n of 0 the named table is read whole.
    const QString listed = n > 0 ? growthTable(db, n) : QString::fromUtf8(table);
    const std::string rowsSql = QStringLiteral("select * from %1").arg(listed).toStdString();
    sqlite3_stmt *rows = prepare(db, rowsSql.c_str());
    // The footer's total is over 消费金额 for the records and over 增减积分 for anything else.
    const std::string amount = std::strcmp(table, "消费记录") == 0 ? "total(消费金额)" : "total(增减积分)";
    sqlite3_stmt *footer = prepare(db, ("select count(*), " + amount + " from " + listed.toStdString()).c_str());
    size_t sink = 0;
    int count = 0;
    for (auto _ : state) {
        int k = 0;
        // The first case stops after 2,048 rows, the full case reads to the end; the reset
        // restarts the statement from the first row on the next iteration.
        while ((full || k < kFirstSlice) && sqlite3_step(rows) == SQLITE_ROW) {
            sink += readRow(rows);
            ++k;
        }
        sqlite3_reset(rows);
        // The footer count reported in rows comes from count(*) over the table.
        if (sqlite3_step(footer) == SQLITE_ROW) {
            count = sqlite3_column_int(footer, 0);
            sink += size_t(sqlite3_column_double(footer, 1));
        }
        sqlite3_reset(footer);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["rows"] = count;
    sqlite3_finalize(rows);
    sqlite3_finalize(footer);
    sqlite3_close(db);
}

// Sorting the points log's grid over the first n ledger rows by 会员姓名.
void ledgerSortName(benchmark::State &state)
{
    useDatabase(Db::Ledger);
    const int n = int(state.range(0));
    ListModel &q = dataModule->ledgerList;
    q.close();
    auto grid = shownGrid(q, PointsHistoryWindow::gridColumns());
    // Unlike listOpen, the first n rows are taken through a rowid filter on the ledger rather than
    // a growth table.
    q.open(QStringLiteral("流水记录"), QStringLiteral("rowid <= %1").arg(n));
    q.fetchAll();
    ListTableModel *model = grid->tableModel();
    // Growth is measured from one reading before the loop, keeping the largest across iterations.
    const long before = rssBytes();
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model->clearSort();
        state.ResumeTiming();
        model->sortBy(kLedgerName, false);
        grid->viewport()->grab();
        state.PauseTiming();
        growth = std::max(growth, rssBytes() - before);
        state.ResumeTiming();
    }
    state.counters["rows"] = model->rowCount();
    state.counters["rss_growth_MB"] = double(growth) / kMB;
    grid.reset();
    q.close();
    malloc_trim(0);
}

// Bare twin: the same names held as plain strings; one collation key per
// distinct name, the distinct names ranked, the rows sorted by rank.
void rankSortBare(benchmark::State &state)
{
    const int n = int(state.range(0));
    sqlite3 *db = bareReadCopy();
    // Only 会员姓名 is read, outside the timing, with the same rowid limit as the program's sort.
    sqlite3_stmt *s = prepare(db, firstRowsSql("流水记录", n).replace(QStringLiteral("*"), QStringLiteral("会员姓名")).toUtf8().constData());
    std::vector<std::string> names;
    while (sqlite3_step(s) == SQLITE_ROW)
        names.push_back(columnText(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::vector<int> order;
    for (auto _ : state) {
        // Each row gets the id of its distinct name in order of first appearance; the map's keys
        // view into names, which outlives it.
        std::unordered_map<std::string_view, uint32_t> seen;
        std::vector<uint32_t> ids(names.size());
        std::vector<QString> values;
        for (size_t i = 0; i < names.size(); ++i) {
            const auto [it, added] = seen.emplace(names[i], uint32_t(values.size()));
            if (added)
                values.push_back(QString::fromUtf8(names[i].data(), qsizetype(names[i].size())));
            ids[i] = it->second;
        }
        // A Chinese collator is made in every iteration, so its cost counts as the grid's does.
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        collator.setNumericMode(false);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(values.size());
        for (const QString &v : values)
            keys.push_back(collator.sortKey(v));
        std::vector<uint32_t> byKey(values.size());
        std::iota(byKey.begin(), byKey.end(), 0u);
        // Distinct names are ordered by their sort keys.
        std::sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
        std::vector<uint32_t> rank(values.size());
        // Names whose keys compare equal share a rank: keys in order a, a, b give ranks 0, 0, 1.
        for (size_t i = 0, r = 0; i < byKey.size(); ++i) {
            if (i > 0 && keys[byKey[i - 1]].compare(keys[byKey[i]]) != 0)
                ++r;
            rank[byKey[i]] = uint32_t(r);
        }
        // Counting sort of the rows on their ranks, as the grid sorts.
        for (uint32_t &id : ids)
            id = rank[id];
        // A stable counting sort: rows with ranks 1, 0, 1 give counts [0, 1, 2], offsets [0, 1, 3]
        // and order [1, 0, 2], with rows of equal rank kept in their original order.
        std::vector<int> start(values.size() + 1, 0);
        for (const uint32_t r : ids)
            ++start[r + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        order.resize(names.size());
        for (size_t i = 0; i < ids.size(); ++i)
            order[size_t(start[ids[i]]++)] = int(i);
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["rows"] = double(names.size());
}

// Bytes of the values of a table's rows, as the engine gives them: text
// bytes, 8 a number.
double payloadBytes(sqlite3 *db, const char *sql)
{
    // A row holding text "abc", a number and a NULL counts 3 + 8 = 11 bytes.
    sqlite3_stmt *s = prepare(db, sql);
    double bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0, n = sqlite3_column_count(s); i < n; ++i) {
            const int type = sqlite3_column_type(s, i);
            if (type == SQLITE_TEXT)
                bytes += sqlite3_column_bytes(s, i);
            else if (type != SQLITE_NULL)
                bytes += 8;
        }
    sqlite3_finalize(s);
    return bytes;
}

// Every list window's query open with its whole result, each under a shown
// grid: all members, the points log, the consumption records.
void everyListOpen(benchmark::State &state)
{
    useDatabase(Db::Ledger);
    // Kept static, so the payload of the three tables is measured once per process, the first time
    // this benchmark runs.
    static double payload = 0;
    if (payload == 0) {
        sqlite3 *db = bareReadCopy();
        payload = payloadBytes(db, "select * from 会员卡信息") + payloadBytes(db, "select * from 流水记录")
                  + payloadBytes(db, "select * from 消费记录");
        sqlite3_close(db);
    }
    ListModel *lists[] = {&dataModule->membersList, &dataModule->ledgerList, &dataModule->recordsList};
    const QString tables[] = {QStringLiteral("会员卡信息"), QStringLiteral("流水记录"), QStringLiteral("消费记录")};
    std::vector<std::unique_ptr<DataGrid>> grids;
    grids.push_back(shownGrid(dataModule->membersList, AllMembersWindow::gridColumns()));
    grids.push_back(shownGrid(dataModule->ledgerList, PointsHistoryWindow::gridColumns()));
    grids.push_back(shownGrid(dataModule->recordsList, ConsumptionRecordsWindow::gridColumns()));
    // Once before, so the connection's page cache is full on every count.
    for (int i = 0; i < 3; ++i) {
        lists[i]->open(tables[i]);
        lists[i]->fetchAll();
        lists[i]->close();
    }
    long growth = 0;
    double used = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (ListModel *q : lists)
            q->close();
        QApplication::processEvents();
        malloc_trim(0);
        const long before = rssBytes();
        state.ResumeTiming();

        for (int i = 0; i < 3; ++i) {
            lists[i]->open(tables[i]);
            lists[i]->fetchAll();
        }
        for (auto &grid : grids)
            grid->grab();

        state.PauseTiming();
        growth = std::max(growth, rssBytes() - before);
        used = 0;
        for (ListModel *q : lists)
            used += double(q->memoryUsed());
        state.ResumeTiming();
    }
    state.counters["payload_MB"] = payload / kMB;
    state.counters["memoryUsed_MB"] = used / kMB;
    state.counters["rss_growth_MB"] = double(growth) / kMB;
    // The ratios relate memory to the values' own bytes: 300 MB used for a 150 MB payload reads 2.
    state.counters["memoryUsed_x"] = used / payload;
    state.counters["rss_growth_x"] = double(growth) / payload;
    grids.clear();
    for (ListModel *q : lists)
        q->close();
    malloc_trim(0);
}

} // namespace

int main(int argc, char **argv)
{
    // Takes out the benchmark library's own flags before Qt sees the arguments.
    benchmark::Initialize(&argc, argv);
    // Windows are shown offscreen unless the environment names a platform, so the run needs no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::HotelApplication app(argc, argv);
    // A fixed 96 DPI keeps grid sizes and paint work the same on any screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);

    Fixture fixture;
    // Set before anything that dereferences it; the fixture lives on main's stack until main
    // returns.
    g = &fixture;
    if (!fixture.dir.isValid())
        return 1;
    // Every database path the program builds now lies in the temporary folder; its database
    // directory is made before any copy.
    programfolder::setOverride(fixture.dir.path());
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    // Records each message and its count, and answers Yes to yes/no questions and Ok to the rest,
    // so no dialog waits for a click.
    ui::setMessageHandler([](const ui::MessageRequest &r) {
        g->lastMessage = r.text;
        ++g->messages;
        return r.buttons == ui::Buttons::YesNo ? ui::Answer::Yes : ui::Answer::Ok;
    });

    // Opening the ledger copy first fills or finds the cached file and puts it where printPlan's
    // bare connection reads it.
    useDatabase(Db::Ledger);
    std::printf("database %s (%.1f MB)\n", qPrintable(databasePath()), QFileInfo(databasePath()).size() / kMB);
    printPlan("select max(编号) as 最大编号 from 流水记录");
    printPlan("select distinct 增减原因 from 流水记录");
    printPlan("select count(*), total(增减积分) from (select * from 流水记录)");
    printPlan("select distinct 积分 from 会员卡信息 where 会员卡号 = '10000001'");
    printPlan("delete from 消费记录 where 编号 = '0000000001'");
    printPlan("delete from 流水记录 where 编号 = '0000000001' and 会员卡号 = '10000001'");
    std::printf("\n");
    std::fflush(stdout);

    using benchmark::kMillisecond;
    // The min statistic is computed over repetitions; it feeds Recorder's fastest times when
    // repetitions are asked for.
    const auto fastest = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    benchmark::RegisterBenchmark("grid/sort_name", gridSort, std::vector<int>{kNameColumn})->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("grid/sort_points", gridSort, std::vector<int>{kPointsColumn})->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("grid/sort_name_points", gridSort, std::vector<int>{kNameColumn, kPointsColumn})
        ->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("grid/export_xls", gridExport, ExportKind::Xls)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("grid/export_csv", gridExport, ExportKind::Csv)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("grid/export_txt", gridExport, ExportKind::Text)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    // Fixed iteration counts keep the heavy benchmarks to a few runs each.
    benchmark::RegisterBenchmark("ledger_grid/open", ledgerOpen)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("ledger_grid/bare", ledgerBare, Format::Program)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("ledger_grid/bare_old", ledgerBare, Format::Old)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("ledger_grid/scroll_200", ledgerScroll)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("import/10000_into_100000", excelImport)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("import/bare", importBare, Format::Program)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("import/read_workbook", importReadWorkbook)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("import/bare_old", importBare, Format::Old)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("consumption/save", consumptionSave)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("points_log/save_during_load", duringLoad, false)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(20);
    benchmark::RegisterBenchmark("points_log/sort_during_load", duringLoad, true)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(20);
    benchmark::RegisterBenchmark("consumption/save_bare", consumptionBare, Format::Program)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("consumption/save_bare_old", consumptionBare, Format::Old)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("consumption/reasons_list", reasonsList)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("consumption/reasons_bare", reasonsBare, Format::Program)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("consumption/reasons_bare_old", reasonsBare, Format::Old)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("loss/card_replacement", cardReplacement)->ComputeStatistics("min", fastest)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("records_window/open", recordsWindowOpen)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("records_window/full", recordsWindowFull)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("records_window/bare_first", listBare, "消费记录", 0, false)
        ->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("records_window/bare_full", listBare, "消费记录", 0, true)
        ->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("points_log/first_rows", pointsLogOpen, false)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("points_log/full", pointsLogOpen, true)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("points_log/bare_first", listBare, "流水记录", 0, false)
        ->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("points_log/bare_full", listBare, "流水记录", 0, true)
        ->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    // These sizes must agree with those summary pairs up.
    for (const int n : {10000, 100000, 1000000}) {
        const std::string suffix = "/" + std::to_string(n);
        benchmark::RegisterBenchmark(("list/first_rows" + suffix).c_str(), listOpen, false)->Arg(n)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark(("list/first_rows_bare" + suffix).c_str(), listBare, "流水记录", n, false)
            ->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark(("list/full" + suffix).c_str(), listOpen, true)->Arg(n)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
        benchmark::RegisterBenchmark(("list/full_bare" + suffix).c_str(), listBare, "流水记录", n, true)
            ->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
        benchmark::RegisterBenchmark(("sort/ledger_name" + suffix).c_str(), ledgerSortName)->Arg(n)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark(("sort/rank_bare" + suffix).c_str(), rankSortBare)->Arg(n)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(3);
    }
    for (const char *table : {"会员卡信息", "挂失记录", "口头挂失记录"})
        benchmark::RegisterBenchmark((std::string("lists/first_rows/") + table).c_str(), listWindowOpen, table)
            ->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("lists/every_list_open", everyListOpen)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("maintenance/initialise", initialisation, false)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("maintenance/initialise_bare", initialisation, true)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("maintenance/purge_history", purgeHistory)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("points_log/reverse", pointsLogReverse)->ComputeStatistics("min", fastest)->Unit(kMillisecond)->Iterations(20);

    Recorder recorder;
    // All output goes through the recorder, whose maps the summary tables read afterwards.
    benchmark::RunSpecifiedBenchmarks(&recorder);
    summary(recorder);
    benchmark::Shutdown();

    // The data module's connection is closed and the save twins' connections too, before the
    // fixture's folder is removed on return.
    fixture.dm.reset();
    for (const auto &[format, db] : fixture.saveTwins)
        sqlite3_close(db);
    // The message handler is cleared and the folder override reset while the fixture still exists.
    ui::setMessageHandler({});
    programfolder::setOverride(QString());
    return 0;
}
