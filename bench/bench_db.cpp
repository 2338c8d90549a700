// Data layer (platform/db through the data module) against bare sqlite3 on the
// same encrypted member database (with the program's settings) and on a copy
// in the old format: card lookup, next serial, whole ledger.

#include "core/ProgramFolder.h"
#include "data/DatabaseFile.h"
#include "db/DatabaseFormat.h"
#include "data/dm1frm.h"
#include "points/RecordQuery.h"

#include "BenchDatabase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace schema {
extern const char *const kSql;
}

namespace {

using namespace bench;

// Bump when the generated rows change, so a cached file is not reused.
constexpr int kFillVersion = 2;

const char kLostLookup[] = "select * from 挂失记录 where 旧卡号=:c";
const char kMemberLookup[] = "select * from 会员卡信息 where 会员卡号=:c";
const char kMaxSerial[] = "select max(编号) as m from 流水记录";
const char kLedger[] = "select * from 流水记录";
// The statements QueryByFieldAndDate makes for a card, for a month and for
// the whole consumption records.
const char kLedgerByCard[] = "select * from 流水记录 where 会员卡号 = :value";
const char kLedgerByDays[] = "select * from 流水记录 where 日期 >= :from and 日期 <= :to";
const char kAllItems[] = "select * from 消费记录";
const QDate kMonthFrom(2023, 3, 1), kMonthTo(2023, 3, 31);

int envInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Sizes; smaller fills (for callgrind) through the environment.
const int kMembers = envInt("BENCH_MEMBERS", 100000);
const int kLedgerRows = envInt("BENCH_LEDGER", 1000000);
const int kLostRows = envInt("BENCH_LOST", 300);
const int kItemRows = envInt("BENCH_ITEMS", 2000000);


void fill(const QString &path)
{
    createMemberDatabase(path, QString::fromUtf8(kPassword));
    sqlite3 *db = openBare(path);
    bench::fillDatabase(db, kMembers, kLedgerRows, kLostRows, kItemRows);
    sqlite3_close(db);
}

// A filled file in the temp folder, keyed by schema, page size, sizes and fill version.
QString cachedFill()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray(schema::kSql));
    h.addData("page size " + QByteArray::number(dbformat::kPageSize));
    h.addData(QStringLiteral("%1/%2/%3/%4/%5")
                  .arg(kFillVersion)
                  .arg(kMembers)
                  .arg(kLedgerRows)
                  .arg(kLostRows)
                  .arg(kItemRows)
                  .toUtf8());
    const QString cache = QDir::tempPath() + QStringLiteral("/hotel_bench_db_") + QString::fromLatin1(h.result().toHex().left(16))
                          + QStringLiteral(".mdb");
    if (QFileInfo::exists(cache) && !std::getenv("BENCH_REFILL"))
        return cache;
    const QString part = cache + QStringLiteral(".part%1").arg(getpid());
    QFile::remove(part);
    QFile::remove(cache);
    std::fprintf(stderr, "bench_db: filling %d members, %d ledger rows, %d lost cards, %d items ...\n", kMembers,
                 kLedgerRows, kLostRows, kItemRows);
    const auto t0 = std::chrono::steady_clock::now();
    fill(part);
    if (!QFile::rename(part, cache)) {
        QFile::remove(part);
        return QString();
    }
    std::fprintf(stderr, "bench_db: filled in %.1f s, cached as %s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), qPrintable(cache));
    return cache;
}

// ---- fixture ---------------------------------------------------------------

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TDM1> dm;
    sqlite3 *bare = nullptr;    // the program's format and settings
    sqlite3 *bareOld = nullptr; // a copy in the old format, library defaults
    std::vector<std::string> cards;
    std::vector<QString> qcards;
    std::vector<uint32_t> order; // random member indexes, power-of-two length
};
Fixture *g = nullptr;

// Reads every column in its own storage class; payload counts text bytes and 8 per number.
void readColumns(sqlite3_stmt *s, size_t &sink, size_t *payload = nullptr)
{
    const int n = sqlite3_column_count(s);
    size_t bytes = 0;
    for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            sink += size_t(sqlite3_column_int64(s, i));
            bytes += 8;
            break;
        case SQLITE_FLOAT:
            sink += size_t(sqlite3_column_double(s, i));
            bytes += 8;
            break;
        default: {
            sink += size_t(*sqlite3_column_text(s, i));
            const size_t len = size_t(sqlite3_column_bytes(s, i));
            sink += len;
            bytes += len;
            break;
        }
        }
    }
    if (payload)
        *payload += bytes;
}

void bareLookup(sqlite3 *db, const char *sql, const std::string &card, size_t &sink)
{
    sqlite3_stmt *s = prepare(db, sql);
    sqlite3_bind_text(s, 1, card.data(), int(card.size()), SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW)
        readColumns(s, sink);
    sqlite3_finalize(s);
}

void readAllFields(const Query &q, size_t &sink)
{
    for (int c = 0; c < q.columnCount(); ++c)
        sink += size_t(q.field(q.columnName(c)).asString().size());
}

// ---- card lookup -------------------------------------------------------

void cardLookupDataLayer(benchmark::State &state)
{
    Query &q = g->dm->ADOall;
    const QString lostSql = QString::fromUtf8(kLostLookup), memberSql = QString::fromUtf8(kMemberLookup);
    const QString c = QStringLiteral("c");
    const size_t mask = g->order.size() - 1;
    size_t i = 0, sink = 0, found = 0;
    for (auto _ : state) {
        const QString &card = g->qcards[g->order[i++ & mask]];
        q.prepareStatement(lostSql, {{c, card}});
        q.open();
        if (!q.isEmpty())
            readAllFields(q, sink);
        q.prepareStatement(memberSql, {{c, card}});
        q.open();
        if (!q.isEmpty()) {
            readAllFields(q, sink);
            ++found;
        }
    }
    q.close();
    benchmark::DoNotOptimize(sink);
    if (found != size_t(state.iterations()))
        state.SkipWithError("a card was not found");
}

void cardLookupBare(benchmark::State &state, sqlite3 *const *db)
{
    const size_t mask = g->order.size() - 1;
    size_t i = 0, sink = 0;
    for (auto _ : state) {
        const std::string &card = g->cards[g->order[i++ & mask]];
        bareLookup(*db, kLostLookup, card, sink);
        bareLookup(*db, kMemberLookup, card, sink);
    }
    benchmark::DoNotOptimize(sink);
}

// Statements prepared once and reset: what a statement cache could reach.
void cardLookupBareCached(benchmark::State &state)
{
    sqlite3_stmt *lost = prepare(g->bare, kLostLookup), *member = prepare(g->bare, kMemberLookup);
    const size_t mask = g->order.size() - 1;
    size_t i = 0, sink = 0;
    for (auto _ : state) {
        const std::string &card = g->cards[g->order[i++ & mask]];
        for (sqlite3_stmt *s : {lost, member}) {
            sqlite3_bind_text(s, 1, card.data(), int(card.size()), SQLITE_STATIC);
            while (sqlite3_step(s) == SQLITE_ROW)
                readColumns(s, sink);
            sqlite3_reset(s);
        }
    }
    sqlite3_finalize(lost);
    sqlite3_finalize(member);
    benchmark::DoNotOptimize(sink);
}

// ---- next serial -------------------------------------------------------

void nextSerialDataLayer(benchmark::State &state)
{
    Query &q = g->dm->ADOall;
    const QString sql = QString::fromUtf8(kMaxSerial), m = QStringLiteral("m");
    size_t sink = 0;
    for (auto _ : state) {
        q.prepareStatement(sql);
        q.open();
        sink += size_t(q.field(m).asString().size());
    }
    q.close();
    benchmark::DoNotOptimize(sink);
}

void nextSerialBare(benchmark::State &state, sqlite3 *const *db)
{
    size_t sink = 0;
    for (auto _ : state) {
        sqlite3_stmt *s = prepare(*db, kMaxSerial);
        while (sqlite3_step(s) == SQLITE_ROW)
            readColumns(s, sink);
        sqlite3_finalize(s);
    }
    benchmark::DoNotOptimize(sink);
}

// ---- whole ledger -------------------------------------------------------

constexpr double kMB = 1e6;

void ledgerDataLayer(benchmark::State &state)
{
    Query &q = g->dm->ADOQuery8;
    // The record-list benchmarks load other statements into it.
    q.setSql(QString::fromUtf8(kLedger));
    long growth = 0, maxGrowth = 0;
    size_t used = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        q.close();
        malloc_trim(0);
        const long before = rssBytes();
        state.ResumeTiming();

        q.open();

        state.PauseTiming();
        growth = rssBytes() - before;
        maxGrowth = std::max(maxGrowth, growth);
        used = q.memoryUsed();
        rows = q.rowCount();
        state.ResumeTiming();
    }
    q.close();
    malloc_trim(0);
    state.counters["rows"] = rows;
    state.counters["memoryUsed_MB"] = double(used) / kMB;
    state.counters["rss_growth_MB"] = double(maxGrowth) / kMB;
    int cacheUsed = 0, highwater = 0;
    sqlite3_db_status(g->dm->ADOConnection1.handle(), SQLITE_DBSTATUS_CACHE_USED, &cacheUsed, &highwater, 0);
    state.counters["page_cache_MB"] = double(cacheUsed) / kMB;
    if (rows != kLedgerRows)
        state.SkipWithError("wrong row count");
}

void ledgerBare(benchmark::State &state, sqlite3 *const *db)
{
    long maxGrowth = 0;
    size_t payload = 0, sink = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long before = rssBytes();
        state.ResumeTiming();

        sqlite3_stmt *s = prepare(*db, kLedger);
        rows = 0;
        payload = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            readColumns(s, sink, &payload);
            ++rows;
        }
        sqlite3_finalize(s);

        state.PauseTiming();
        maxGrowth = std::max(maxGrowth, rssBytes() - before);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["rows"] = rows;
    state.counters["payload_MB"] = double(payload) / kMB;
    state.counters["rss_growth_MB"] = double(maxGrowth) / kMB;
}

// ---- the one-time rewrite of an old-format file ---------------------------

// Connection::open on a fresh copy of the old-format file: the export in the
// current format, the check of every table, the rename and the reopen.
void rewriteOldFormat(benchmark::State &state, const QString *old)
{
    const QString path = g->dir.filePath(QStringLiteral("rewrite.mdb"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        if (!QFile::copy(*old, path))
            std::exit(1);
        Connection c;
        state.ResumeTiming();

        c.open({path, QString::fromUtf8(kPassword)});

        state.PauseTiming();
        c.close();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / kMB;
    QFile::remove(path);
}

// ---- record lists (QueryByFieldAndDate) ---------------------------------

// One card's ledger rows: the member query's "详细记录" and the log's field condition.
void byCardDataLayer(benchmark::State &state)
{
    Query &q = g->dm->ADOQuery8;
    FieldAndDate choice;
    choice.allOther = false;
    choice.field = QStringLiteral("会员卡号");
    const size_t mask = g->order.size() - 1;
    size_t i = 0, rows = 0;
    for (auto _ : state) {
        choice.value = g->qcards[g->order[i++ & mask]];
        QueryByFieldAndDate(q, recordlist::kLedger, choice);
        rows += size_t(q.rowCount());
    }
    q.close();
    state.counters["rows_per_card"] = double(rows) / double(state.iterations());
}

void byCardBare(benchmark::State &state, sqlite3 *const *db)
{
    const size_t mask = g->order.size() - 1;
    size_t i = 0, sink = 0;
    for (auto _ : state)
        bareLookup(*db, kLedgerByCard, g->cards[g->order[i++ & mask]], sink);
    benchmark::DoNotOptimize(sink);
}

// A month of the ledger by its day range.
void byMonthDataLayer(benchmark::State &state)
{
    Query &q = g->dm->ADOQuery8;
    FieldAndDate choice;
    choice.allDates = false;
    choice.from = kMonthFrom;
    choice.to = kMonthTo;
    int rows = 0;
    for (auto _ : state) {
        QueryByFieldAndDate(q, recordlist::kLedger, choice);
        rows = q.rowCount();
    }
    q.close();
    state.counters["rows"] = rows;
}

void byMonthBare(benchmark::State &state, sqlite3 *const *db)
{
    const std::string from = kMonthFrom.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const std::string to = kMonthTo.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    size_t sink = 0;
    int rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *s = prepare(*db, kLedgerByDays);
        sqlite3_bind_text(s, 1, from.data(), int(from.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 2, to.data(), int(to.size()), SQLITE_STATIC);
        rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            readColumns(s, sink);
            ++rows;
        }
        sqlite3_finalize(s);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["rows"] = rows;
}

// The consumption records window's first list: every item row.
void allItemsDataLayer(benchmark::State &state)
{
    Query &q = g->dm->ADOQuery12;
    const FieldAndDate everything;
    long maxGrowth = 0;
    size_t used = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        q.close();
        malloc_trim(0);
        const long before = rssBytes();
        state.ResumeTiming();

        QueryByFieldAndDate(q, recordlist::kConsumption, everything);

        state.PauseTiming();
        maxGrowth = std::max(maxGrowth, rssBytes() - before);
        used = q.memoryUsed();
        rows = q.rowCount();
        state.ResumeTiming();
    }
    q.close();
    malloc_trim(0);
    state.counters["rows"] = rows;
    state.counters["memoryUsed_MB"] = double(used) / kMB;
    state.counters["rss_growth_MB"] = double(maxGrowth) / kMB;
    if (rows != kItemRows)
        state.SkipWithError("wrong row count");
}

void allItemsBare(benchmark::State &state, sqlite3 *const *db)
{
    size_t payload = 0, sink = 0;
    int rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *s = prepare(*db, kAllItems);
        rows = 0;
        payload = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            readColumns(s, sink, &payload);
            ++rows;
        }
        sqlite3_finalize(s);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["rows"] = rows;
    state.counters["payload_MB"] = double(payload) / kMB;
}

// ---- reporting ---------------------------------------------------------

struct Result {
    double ns = 0;
    std::map<std::string, double> counters;
};

class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Result> results;

    static double ns(const Run &r)
    {
        return r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            // With repetitions the fastest is kept: load from other processes only adds time.
            if (r.run_type != Run::RT_Iteration && r.aggregate_name != "min")
                continue;
            const auto it = results.find(r.run_name.function_name);
            if (it != results.end() && it->second.ns <= ns(r))
                continue;
            Result &out = results[r.run_name.function_name];
            out.ns = ns(r);
            for (const auto &[name, counter] : r.counters)
                out.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

std::string human(double ns)
{
    char b[32];
    if (ns >= 1e6)
        std::snprintf(b, sizeof b, "%.1f ms", ns / 1e6);
    else if (ns >= 1e3)
        std::snprintf(b, sizeof b, "%.2f us", ns / 1e3);
    else
        std::snprintf(b, sizeof b, "%.0f ns", ns);
    return b;
}

void summary(const Recorder &rec)
{
    // Today's file: old page size, library defaults; the aims compare against both.
    std::printf("\n%-12s %12s %14s %14s %9s %9s\n", "benchmark", "data layer", "bare old fmt", "bare program",
                "/program", "/old");
    bool ok = true;
    for (const char *name : {"card_lookup", "next_serial", "ledger_open", "by_card", "by_month", "records_open"}) {
        const auto d = rec.results.find(std::string(name) + "/data_layer");
        const auto b = rec.results.find(std::string(name) + "/bare");
        const auto o = rec.results.find(std::string(name) + "/bare_old");
        if (d == rec.results.end() || b == rec.results.end() || o == rec.results.end())
            continue;
        const double ratio = d->second.ns / b->second.ns, old = d->second.ns / o->second.ns;
        const double aim = std::string(name) == "ledger_open" ? 1.15 : 1.5;
        ok = ok && ratio <= aim;
        std::printf("%-12s %12s %14s %14s %8.2fx %8.2fx%s\n", name, human(d->second.ns).c_str(),
                    human(o->second.ns).c_str(), human(b->second.ns).c_str(), ratio, old,
                    ratio <= aim ? "" : "  (over the aim against bare)");
    }
    const auto cached = rec.results.find("card_lookup/bare_cached");
    const auto lookup = rec.results.find("card_lookup/data_layer");
    if (cached != rec.results.end() && lookup != rec.results.end())
        std::printf("%-12s %12s %14s %14s %8.2fx  (bare with statements kept prepared)\n", "card_lookup",
                    human(lookup->second.ns).c_str(), "", human(cached->second.ns).c_str(),
                    lookup->second.ns / cached->second.ns);
    const auto items = rec.results.find("records_open/data_layer");
    if (items != rec.results.end())
        std::printf("records memory: Query::memoryUsed %.1f MB, RSS growth %.1f MB for %.0f rows\n",
                    items->second.counters.at("memoryUsed_MB"), items->second.counters.at("rss_growth_MB"),
                    items->second.counters.at("rows"));
    const auto l = rec.results.find("ledger_open/data_layer");
    if (l != rec.results.end()) {
        const double used = l->second.counters.at("memoryUsed_MB"), rss = l->second.counters.at("rss_growth_MB");
        std::printf("ledger memory: Query::memoryUsed %.1f MB, RSS growth %.1f MB, page cache %.1f MB", used, rss,
                    l->second.counters.at("page_cache_MB"));
        const auto b = rec.results.find("ledger_open/bare");
        if (b != rec.results.end())
            std::printf(" (column payload %.1f MB, bare RSS growth %.1f MB)", b->second.counters.at("payload_MB"),
                        b->second.counters.at("rss_growth_MB"));
        std::printf("%s\n", used <= 144e6 / kMB ? "" : "  (over 144 MB)");
        ok = ok && used <= 144e6 / kMB;
    }
    std::printf("%s\n", ok ? "all aims met" : "some aims missed");
}

bool printPlan(const char *sql, const char *mustContain)
{
    sqlite3_stmt *s = prepare(g->bare, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str());
    bool found = mustContain == nullptr;
    std::printf("EXPLAIN QUERY PLAN %s\n", sql);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int last = sqlite3_column_count(s) - 1; // the detail column
        const char *detail = reinterpret_cast<const char *>(sqlite3_column_text(s, last));
        std::printf("  %s\n", detail ? detail : "");
        if (mustContain && detail && std::strstr(detail, mustContain))
            found = true;
    }
    sqlite3_finalize(s);
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);

    Fixture fixture;
    g = &fixture;
    if (!fixture.dir.isValid())
        return 1;
    programfolder::setOverride(fixture.dir.path());
    const QString db = databasePath();
    QDir().mkpath(QFileInfo(db).absolutePath());
    const QString cache = std::getenv("BENCH_NO_CACHE") ? QString() : cachedFill();
    if (cache.isEmpty() || !QFile::copy(cache, db)) {
        std::fprintf(stderr, "bench_db: filling in place\n");
        QFile::remove(db);
        fill(db);
    }

    const QString old = fixture.dir.filePath(QStringLiteral("old.mdb"));
    if (cache.isEmpty()) {
        sqlite3 *filled = openBare(db);
        writeOldFormat(filled, old);
        sqlite3_close(filled);
    } else if (!QFile::copy(oldFormatOf(cache), old)) {
        std::fprintf(stderr, "bench_db: cannot copy the old-format file\n");
        return 1;
    }

    fixture.dm = std::make_unique<TDM1>();
    fixture.dm->connectDatabase(QString::fromUtf8(kPassword));
    fixture.bare = openBare(db);
    fixture.bareOld = openBare(old, Format::Old);

    {
        sqlite3_stmt *s = prepare(fixture.bare, "select 会员卡号 from 会员卡信息");
        while (sqlite3_step(s) == SQLITE_ROW)
            fixture.cards.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        for (const std::string &c : fixture.cards)
            fixture.qcards.push_back(QString::fromStdString(c));
        std::mt19937 rng(7);
        fixture.order.resize(1 << 16);
        for (uint32_t &o : fixture.order)
            o = uint32_t(rng() % fixture.cards.size());
    }

    std::printf("database %s (%.1f MB; old format %.1f MB), %zu members\n", qPrintable(db), QFileInfo(db).size() / kMB,
                QFileInfo(old).size() / kMB, fixture.cards.size());
    const bool maxIndexed = printPlan(kMaxSerial, "INDEX 流水记录_编号");
    printPlan("select * from 挂失记录 where 旧卡号='10000001'", nullptr);
    printPlan("select * from 会员卡信息 where 会员卡号='10000001'", nullptr);
    if (!maxIndexed)
        std::printf("WARNING: max(编号) is not answered from the index 流水记录_编号\n");
    if (!printPlan(kLedgerByCard, "INDEX 流水记录_会员卡号"))
        std::printf("WARNING: the card condition does not use 流水记录_会员卡号\n");
    if (!printPlan(kLedgerByDays, "INDEX 流水记录_日期"))
        std::printf("WARNING: the day range does not use 流水记录_日期\n");
    printPlan(kAllItems, nullptr);
    std::printf("\n");
    std::fflush(stdout);

    const auto fastest = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    using benchmark::RegisterBenchmark;
    const auto micro = [&](benchmark::internal::Benchmark *r) { r->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond); };
    const auto ledger = [&](benchmark::internal::Benchmark *r) {
        r->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)->Iterations(3);
    };
    micro(RegisterBenchmark("card_lookup/data_layer", cardLookupDataLayer));
    micro(RegisterBenchmark("card_lookup/bare", cardLookupBare, &fixture.bare));
    micro(RegisterBenchmark("card_lookup/bare_old", cardLookupBare, &fixture.bareOld));
    micro(RegisterBenchmark("card_lookup/bare_cached", cardLookupBareCached));
    micro(RegisterBenchmark("next_serial/data_layer", nextSerialDataLayer));
    micro(RegisterBenchmark("next_serial/bare", nextSerialBare, &fixture.bare));
    micro(RegisterBenchmark("next_serial/bare_old", nextSerialBare, &fixture.bareOld));
    ledger(RegisterBenchmark("ledger_open/data_layer", ledgerDataLayer));
    ledger(RegisterBenchmark("ledger_open/bare", ledgerBare, &fixture.bare));
    ledger(RegisterBenchmark("ledger_open/bare_old", ledgerBare, &fixture.bareOld));
    micro(RegisterBenchmark("by_card/data_layer", byCardDataLayer));
    micro(RegisterBenchmark("by_card/bare", byCardBare, &fixture.bare));
    micro(RegisterBenchmark("by_card/bare_old", byCardBare, &fixture.bareOld));
    micro(RegisterBenchmark("by_month/data_layer", byMonthDataLayer));
    micro(RegisterBenchmark("by_month/bare", byMonthBare, &fixture.bare));
    micro(RegisterBenchmark("by_month/bare_old", byMonthBare, &fixture.bareOld));
    ledger(RegisterBenchmark("records_open/data_layer", allItemsDataLayer));
    ledger(RegisterBenchmark("records_open/bare", allItemsBare, &fixture.bare));
    ledger(RegisterBenchmark("records_open/bare_old", allItemsBare, &fixture.bareOld));
    RegisterBenchmark("rewrite/old_format", rewriteOldFormat, &old)->Unit(benchmark::kMillisecond)->Iterations(1);

    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    summary(recorder);
    benchmark::Shutdown();

    fixture.dm.reset();
    sqlite3_close(fixture.bare);
    sqlite3_close(fixture.bareOld);
    programfolder::setOverride(QString());
    return 0;
}
