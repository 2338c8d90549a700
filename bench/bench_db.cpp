// Data layer (platform/db through the data module) against bare sqlite3 on the
// same encrypted member database (with the program's settings) and on a copy
// in the old format: card lookup, next serial, whole ledger.

#include "core/ProgramFolder.h"
#include "data/Schema.h"
#include "data/DatabaseFile.h"
#include "db/DatabaseFormat.h"
#include "data/DataModule.h"
#include "db/Statement.h"
#include "loss/CardLoss.h"
#include "members/CardLookup.h"
#include "points/Ledger.h"
#include "points/RecordQuery.h"
#include "text/DelphiText.h"

#include "BenchDatabase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QTime>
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

namespace {

using namespace bench;

// Bump when the generated rows change, so a cached file is not reused.
constexpr int kFillVersion = 3;

// The parameter :c is bound by name through Statement and as index 1 on the bare connections.
const char kLostLookup[] = "select * from 挂失记录 where 旧卡号=:c";
const char kMemberLookup[] = "select * from 会员卡信息 where 会员卡号=:c";
// Serials are ten-digit text with leading zeros, so the text maximum is also the highest number.
const char kMaxSerial[] = "select max(编号) as m from 流水记录";
const char kLedger[] = "select * from 流水记录";
// The statements openByFieldAndDate makes for a card, for a month and for
// the whole consumption records.
const char kLedgerByCard[] = "select * from 流水记录 where 会员卡号 = :value";
const char kLedgerByDays[] = "select * from 流水记录 where 日期 >= :from and 日期 <= :to";
const char kAllItems[] = "select * from 消费记录";
// March 2023 lies inside the 2021–2024 span of the fill, so the month range finds rows.
const QDate kMonthFrom(2023, 3, 1), kMonthTo(2023, 3, 31);

// An unset or empty variable gives the fallback; atoi turns text that is not a number into 0.
int envInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Sizes; smaller fills (for callgrind) through the environment.
const int kMembers = envInt("BENCH_MEMBERS", 100000);
// The ledger and item counts are also the row counts that the whole-ledger and whole-records
// figures check against.
const int kLedgerRows = envInt("BENCH_LEDGER", 1000000);
const int kLostRows = envInt("BENCH_LOST", 300);
const int kItemRows = envInt("BENCH_ITEMS", 2000000);


// createMemberDatabase makes the file with the benchmark password; the rows then go in over a bare
// connection in the program's format.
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
    // Any change to the schema text, page size, fill version or a size gives a different hash, so
    // a stale cache is never picked up; the name takes 16 hex digits of it.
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
    // BENCH_REFILL forces a new fill even when the cache exists.
    if (QFileInfo::exists(cache) && !std::getenv("BENCH_REFILL"))
        return cache;
    // The fill goes to a part file named with the process id and is renamed into place, so the
    // cache name only ever holds a finished fill. A failed rename returns an empty path, and main
    // then fills in place.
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
    // The temporary folder that main makes the program folder for the run; the database and its
    // copies live in it.
    QTemporaryDir dir;
    std::unique_ptr<DataModule> dm;
    sqlite3 *bare = nullptr;    // the program's format and settings
    sqlite3 *bareOld = nullptr; // a copy in the old format, library defaults
    // Card numbers in ascending order, as the setup query sorts them; referrers and qcards share
    // these indexes.
    std::vector<std::string> cards;
    std::vector<std::string> referrers; // each card's 引荐人卡号, empty for most
    // The same cards as QStrings, made once so the data-layer loops convert nothing.
    std::vector<QString> qcards;
    std::vector<uint32_t> order; // random member indexes, power-of-two length
    // Cards the replacements take, never looked up; ledger rows the reversals take.
    std::vector<std::string> replaceable;
    // The next replaceable card to use; it only grows, so a card is replaced at most once per
    // process, in data-layer and bare runs alike.
    size_t nextReplaced = 0;
    // One ledger row as the bare reversal reads it back; all fields must match for that row to be
    // found.
    struct Entry {
        std::string serial, card, referrer;
        double points;
        std::string name, day, time, operatorNo;
    };
    std::vector<Entry> reversible;
    size_t nextReversed = 0;
    // Counter behind newCard; it gives every replacement a card number not used before.
    int newCards = 0;
    // A copy of the file without the referrer indexes, for their cost to a save.
    std::unique_ptr<DataModule> dmPlain;
    sqlite3 *barePlain = nullptr;
};
// Set in main before any benchmark is registered; the benchmark functions reach the fixture only
// through it.
Fixture *g = nullptr;

// Reads every column in its own storage class; payload counts text bytes and 8 per number.
void readColumns(sqlite3_stmt *s, size_t &sink, size_t *payload = nullptr)
{
    // Every value is added to sink, so the reads cannot be optimized away. For text, the first
    // byte and the length are added; blobs take the text branch too.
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

// Prepares and finalizes on every call, so the figure includes the cost of preparing. The card's
// bytes outlive the statement, which SQLITE_STATIC needs.
void bareLookup(sqlite3 *db, const char *sql, const std::string &card, size_t &sink)
{
    sqlite3_stmt *s = prepare(db, sql);
    sqlite3_bind_text(s, 1, card.data(), int(card.size()), SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW)
        readColumns(s, sink);
    sqlite3_finalize(s);
}

// Reads every column as text through Statement, as the windows do.
void readAllFields(const Statement &s, size_t &sink)
{
    for (int c = 0; c < s.columnCount(); ++c)
        sink += size_t(s.column(c).asString().size());
}

// ---- card lookup -------------------------------------------------------

void cardLookupDataLayer(benchmark::State &state)
{
    // The SQL is converted once, outside the timed loop.
    const QString lostSql = QString::fromUtf8(kLostLookup), memberSql = QString::fromUtf8(kMemberLookup);
    const QString c = QStringLiteral("c");
    // order has a power-of-two length, so i++ & mask walks it cyclically: 65536 entries before it
    // repeats.
    const size_t mask = g->order.size() - 1;
    size_t i = 0, sink = 0, found = 0;
    for (auto _ : state) {
        const QString &card = g->qcards[g->order[i++ & mask]];
        // Both statements are made anew on each iteration, the lost-card check first, just as
        // cardLookupBare prepares both per card.
        Statement lost(g->dm->connection, lostSql, {{c, card}});
        if (lost.step())
            readAllFields(lost, sink);
        Statement member(g->dm->connection, memberSql, {{c, card}});
        if (member.step()) {
            readAllFields(member, sink);
            ++found;
        }
    }
    benchmark::DoNotOptimize(sink);
    // Every card in order is a member, so a miss means the lookup went wrong, and the figure is
    // marked as failed.
    if (found != size_t(state.iterations()))
        state.SkipWithError("a card was not found");
}

// db is a pointer to the fixture's handle, read when the benchmark runs; one function serves the
// program-format and old-format connections.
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

// Two lookup statements prepared once and reset, every column read.
void lookupKeptPrepared(benchmark::State &state, const char *lostSql, const char *memberSql)
{
    // Preparing happens before the loop; only bind, step and reset are timed. Rebinding index 1
    // replaces the previous card.
    sqlite3_stmt *lost = prepare(g->bare, lostSql), *member = prepare(g->bare, memberSql);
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

// Statements prepared once and reset: what a statement cache could reach.
void cardLookupBareCached(benchmark::State &state)
{
    lookupKeptPrepared(state, kLostLookup, kMemberLookup);
}

// The program's own lookup (checkedMember: the lost-card check, then the member
// row with its verbal-loss flag), the fields the windows fill their boxes
// with read by name.
void cardLookupProgram(benchmark::State &state)
{
    const size_t mask = g->order.size() - 1;
    size_t i = 0, sink = 0, found = 0;
    for (auto _ : state) {
        const QString &card = g->qcards[g->order[i++ & mask]];
        if (const std::optional<FoundMember> m = checkedMember(card, lookup::kModifyMember)) {
            sink += size_t(m->name.size() + m->points.size());
            ++found;
        }
    }
    benchmark::DoNotOptimize(sink);
    if (found != size_t(state.iterations()))
        state.SkipWithError("a card was not found");
}

// checkedMember's two statements, kept prepared, every column read.
void cardLookupProgramBare(benchmark::State &state)
{
    // Positional ?1 in place of :c, and the lost-card check selects only 旧卡号.
    lookupKeptPrepared(state, "select 旧卡号 from 挂失记录 where 旧卡号 = ?1", "select * from 会员卡信息 where 会员卡号 = ?1");
}

// The same, and each column of the member row made into the text its box
// shows, as checkedMember hands it to the windows.
void cardLookupProgramBareTexts(benchmark::State &state)
{
    sqlite3_stmt *lost = prepare(g->bare, "select 旧卡号 from 挂失记录 where 旧卡号 = ?1");
    sqlite3_stmt *member = prepare(g->bare, "select * from 会员卡信息 where 会员卡号 = ?1");
    const size_t mask = g->order.size() - 1;
    size_t i = 0, sink = 0;
    // Declared outside the loop and cleared per row, so the vector's storage is reused.
    std::vector<QString> texts;
    for (auto _ : state) {
        const std::string &card = g->cards[g->order[i++ & mask]];
        sqlite3_bind_text(lost, 1, card.data(), int(card.size()), SQLITE_STATIC);
        while (sqlite3_step(lost) == SQLITE_ROW)
            readColumns(lost, sink);
        sqlite3_reset(lost);
        sqlite3_bind_text(member, 1, card.data(), int(card.size()), SQLITE_STATIC);
        while (sqlite3_step(member) == SQLITE_ROW) {
            texts.clear();
            const int n = sqlite3_column_count(member);
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(member, c)) {
                case SQLITE_NULL:
                    texts.emplace_back();
                    break;
                case SQLITE_INTEGER: // the verbal-loss flag, read as a Boolean
                    texts.emplace_back();
                    sink += size_t(sqlite3_column_int64(member, c));
                    break;
                case SQLITE_FLOAT:
                    // Floats are turned into text by the same function the program uses.
                    texts.push_back(dtext::floatToText(sqlite3_column_double(member, c)));
                    break;
                default:
                    texts.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(member, c)),
                                                      sqlite3_column_bytes(member, c)));
                }
            }
            // Adds the length of one made text, so the conversion cannot be dropped as unused.
            sink += size_t(texts[1].size());
        }
        sqlite3_reset(member);
    }
    sqlite3_finalize(lost);
    sqlite3_finalize(member);
    benchmark::DoNotOptimize(sink);
}

// ---- next serial -------------------------------------------------------

void nextSerialDataLayer(benchmark::State &state)
{
    const QString sql = QString::fromUtf8(kMaxSerial), m = QStringLiteral("m");
    size_t sink = 0;
    for (auto _ : state) {
        Statement s(g->dm->connection, sql);
        s.step();
        // The maximum is read by its alias m, as the program reads it.
        sink += size_t(s.column(m).asString().size());
    }
    benchmark::DoNotOptimize(sink);
}

void nextSerialBare(benchmark::State &state, sqlite3 *const *db)
{
    size_t sink = 0;
    for (auto _ : state) {
        // Prepared anew on each iteration, like the data layer's Statement.
        sqlite3_stmt *s = prepare(*db, kMaxSerial);
        while (sqlite3_step(s) == SQLITE_ROW)
            readColumns(s, sink);
        sqlite3_finalize(s);
    }
    benchmark::DoNotOptimize(sink);
}

// ---- whole ledger -------------------------------------------------------

constexpr double kMB = 1e6;

// Before each open the list is closed and freed memory is trimmed back to the system, with timing
// paused. rssBytes then starts low, so the growth is that of one open alone.
void ledgerDataLayer(benchmark::State &state)
{
    ListModel &q = g->dm->ledgerList;
    long growth = 0, maxGrowth = 0;
    size_t used = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        q.close();
        malloc_trim(0);
        const long before = rssBytes();
        state.ResumeTiming();

        // Only the open itself is timed.
        q.open(QStringLiteral("流水记录"));

        state.PauseTiming();
        growth = rssBytes() - before;
        maxGrowth = std::max(maxGrowth, growth);
        // memoryUsed and rowCount come from the last iteration; the reported RSS growth is the
        // largest of all iterations.
        used = q.memoryUsed();
        rows = q.rowCount();
        state.ResumeTiming();
    }
    // Closing and trimming afterwards keeps this list's memory out of the RSS of the benchmarks
    // that follow.
    q.close();
    malloc_trim(0);
    state.counters["rows"] = rows;
    state.counters["memoryUsed_MB"] = double(used) / kMB;
    state.counters["rss_growth_MB"] = double(maxGrowth) / kMB;
    int cacheUsed = 0, highwater = 0;
    // SQLITE_DBSTATUS_CACHE_USED gives the bytes of page cache the data module's connection holds
    // now; it is reported in millions of bytes.
    sqlite3_db_status(g->dm->connection.handle(), SQLITE_DBSTATUS_CACHE_USED, &cacheUsed, &highwater, 0);
    state.counters["page_cache_MB"] = double(cacheUsed) / kMB;
    // The ledger must come back whole, as many rows as the fill wrote.
    if (rows != kLedgerRows)
        state.SkipWithError("wrong row count");
}

// Measured like ledgerDataLayer, but rows are only read and not kept. rows and payload restart on
// each iteration, so the counters describe one full read.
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
    // The copy and the construction of the Connection run with timing paused, so only open is
    // measured, on a file that has not been rewritten yet.
    const QString path = g->dir.filePath(QStringLiteral("rewrite.mdb"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        // A failed copy ends the whole run, since no later iteration could measure anything.
        if (!QFile::copy(*old, path))
            std::exit(1);
        Connection c;
        state.ResumeTiming();

        c.open({path, QString::fromUtf8(kPassword)});

        state.PauseTiming();
        c.close();
        state.ResumeTiming();
    }
    // Size of the file that the last open left behind; it is then removed.
    state.counters["file_MB"] = double(QFileInfo(path).size()) / kMB;
    QFile::remove(path);
}

// ---- record lists (openByFieldAndDate) ---------------------------------

// One card's ledger rows: the member query's "详细记录" and the log's field condition.
void byCardDataLayer(benchmark::State &state)
{
    ListModel &q = g->dm->ledgerList;
    FieldAndDate choice;
    choice.allOther = false;
    // The list is opened on the 会员卡号 field with the card as its value.
    choice.field = QStringLiteral("会员卡号");
    const size_t mask = g->order.size() - 1;
    size_t i = 0, rows = 0;
    for (auto _ : state) {
        choice.value = g->qcards[g->order[i++ & mask]];
        openByFieldAndDate(q, recordlist::kLedger, choice);
        rows += size_t(q.rowCount());
    }
    q.close();
    // Average rows per card: with 1,000,000 ledger rows spread over 100,000 members this is about
    // 10.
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
    ListModel &q = g->dm->ledgerList;
    FieldAndDate choice;
    // Only the day range restricts the list here.
    choice.allDates = false;
    choice.from = kMonthFrom;
    choice.to = kMonthTo;
    int rows = 0;
    for (auto _ : state) {
        openByFieldAndDate(q, recordlist::kLedger, choice);
        rows = q.rowCount();
    }
    q.close();
    state.counters["rows"] = rows;
}

void byMonthBare(benchmark::State &state, sqlite3 *const *db)
{
    // Ledger days are ISO text, so the string comparison from "2023-03-01" to "2023-03-31" selects
    // by date.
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
    ListModel &q = g->dm->recordsList;
    // Default-constructed: no field and no day condition.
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

        openByFieldAndDate(q, recordlist::kConsumption, everything);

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
    // Every item row of the fill must come back.
    if (rows != kItemRows)
        state.SkipWithError("wrong row count");
}

// The bare twin reads every row without keeping it and takes no memory measure.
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


// ---- card replacement, reversal, consumption save ----------------------------
// Each data-layer figure runs the program's own functions in one transaction
// on a query of its own, as the windows do; its bare twin the same statements,
// prepared once and reset, on a second connection to the same file.

// The replacement's statements, in the order cardloss::replaceCard runs them.
const char *const kReplaceSql[] = {
    "update 会员卡信息 set 口头挂失标志 = 0, 会员卡号 = ?1 where 会员卡号 = ?2",
    "update 流水记录 set 会员卡号 = ?1 where 会员卡号 = ?2",
    "update 消费记录 set 会员卡号 = ?1 where 会员卡号 = ?2",
    "insert into 挂失记录 (旧卡号, 新卡号, 会员姓名, 原有积分, 日期, 时间, 经手人) values (?2, ?1, ?3, ?4, ?5, ?6, ?7)",
    "update 口头挂失记录 set 取消挂失日期 = ?5, 取消挂失时间 = ?6, 取消挂失经手人 = ?7 where 会员卡号 = ?2 and "
    "取消挂失日期 is null and 取消挂失时间 is null and 取消挂失经手人 is null",
    "update 会员卡信息 set 引荐人卡号 = ?1 where 引荐人卡号 = ?2 and 引荐人卡号 <> ''",
    "update 团队 set 卡号 = ?1 where 卡号 = ?2 and 卡号 <> ''",
    "update 团队 set 团队成员卡号 = ?1 where 团队成员卡号 = ?2 and 团队成员卡号 <> ''",
    "update 流水记录 set 引荐人卡号 = ?1 where 引荐人卡号 = ?2 and 引荐人卡号 <> ''",
    "update 消费记录 set 引荐人卡号 = ?1 where 引荐人卡号 = ?2 and 引荐人卡号 <> ''",
};

// Statements kept prepared on a bare connection, made on first use.
struct Kept {
    // Statements are keyed by the address of their SQL text, not its content: the same literal
    // reuses its statement, while equal text at another address is prepared again.
    explicit Kept(sqlite3 *connection) : db(connection) {}
    // Copies are forbidden, so no two destructors finalize the same statements.
    Kept(const Kept &) = delete;
    Kept &operator=(const Kept &) = delete;
    sqlite3 *db;
    std::map<const char *, sqlite3_stmt *> stmts;
    // stmts[sql] adds a null entry on first use, and that entry is then prepared.
    sqlite3_stmt *operator()(const char *sql)
    {
        sqlite3_stmt *&s = stmts[sql];
        if (!s)
            s = prepare(db, sql);
        return s;
    }
    ~Kept()
    {
        for (auto &[sql, s] : stmts)
            sqlite3_finalize(s);
    }
};

// SQLITE_STATIC: the string must live until the statement has stepped. Every caller binds values
// that outlive its run or step.
void bindStd(sqlite3_stmt *s, int i, const std::string &v)
{
    sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_STATIC);
}

// Steps to the end and discards any rows. Any end other than SQLITE_DONE stops the process. The
// reset keeps the bindings for the next use.
void run(sqlite3 *db, sqlite3_stmt *s)
{
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        die(db, "step");
    sqlite3_reset(s);
}

// Day and time in the text forms the ledger stores.
std::string today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }
std::string now() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString(); }

// Hands out the cards of the last tenth, each once. When none are left the caller skips with an
// error.
bool takeReplaceable(std::string *card)
{
    if (g->nextReplaced >= g->replaceable.size())
        return false;
    *card = g->replaceable[g->nextReplaced++];
    return true;
}

// Numbers from 70000001 upward, apart from the fill's member cards and lost-card numbers.
std::string newCard() { return card8(70000001 + g->newCards++); }

void replacementDataLayer(benchmark::State &state)
{
    std::string old;
    for (auto _ : state) {
        if (!takeReplaceable(&old)) {
            state.SkipWithError("no cards left to replace");
            break;
        }
        cardloss::Replacement r;
        // The card being replaced is loaded as the replacement window would have it.
        r.old = loadedCard(QString::fromStdString(old));
        r.newCard = QString::fromStdString(newCard());
        r.name = QStringLiteral("王芳");
        r.points = QStringLiteral("125.5");
        r.operatorNo = QStringLiteral("0001");
        cardloss::replaceCard(r);
    }
}

void replacementBare(benchmark::State &state)
{
    Kept kept(g->bare);
    std::string old;
    for (auto _ : state) {
        if (!takeReplaceable(&old)) {
            state.SkipWithError("no cards left to replace");
            break;
        }
        const std::string card = newCard(), name = "王芳", day = today(), time = now(), op = "0001";
        // IMMEDIATE takes the write lock at the start, so the statements below never wait for it
        // midway.
        exec(g->bare, "BEGIN IMMEDIATE");
        // The member looked up, read again inside the save.
        sqlite3_stmt *member =
            kept("select 会员姓名, 积分, 引荐人卡号, 引荐人姓名, 口头挂失标志 from 会员卡信息 where 会员卡号 = ?1");
        // Read inside the transaction, as the program reads the member again while saving.
        bindStd(member, 1, old);
        if (sqlite3_step(member) != SQLITE_ROW)
            die(g->bare, "no member to replace");
        sqlite3_reset(member);
        bool first = true;
        // sqlite3_bind_parameter_count gives the largest index: 7 for the insert and the
        // verbal-loss update, 2 for the rest. Only those two get the name, points, day, time and
        // operator.
        for (const char *sql : kReplaceSql) {
            sqlite3_stmt *s = kept(sql);
            const int n = sqlite3_bind_parameter_count(s);
            bindStd(s, 1, card);
            bindStd(s, 2, old);
            if (n >= 3) {
                bindStd(s, 3, name);
                sqlite3_bind_double(s, 4, 125.5);
                bindStd(s, 5, day);
                bindStd(s, 6, time);
                bindStd(s, 7, op);
            }
            run(g->bare, s);
            // The first statement renames the member itself; if no row changed, the card was not a
            // member and the run stops.
            if (first && sqlite3_changes(g->bare) == 0)
                die(g->bare, "no member to replace");
            first = false;
        }
        exec(g->bare, "COMMIT");
    }
}

// Hands out the shuffled ledger rows, each once. Reversed rows are deleted, so reusing one would
// find nothing.
bool takeReversible(Fixture::Entry *e)
{
    if (g->nextReversed >= g->reversible.size())
        return false;
    *e = g->reversible[g->nextReversed++];
    return true;
}

void reversalDataLayer(benchmark::State &state)
{
    // The global data module points at the fixture's for the benchmark and is restored afterwards.
    DataModule *const saved = dataModule;
    dataModule = g->dm.get();
    Fixture::Entry e;
    for (auto _ : state) {
        if (!takeReversible(&e)) {
            state.SkipWithError("no ledger rows left to reverse");
            break;
        }
        // The permission check runs inside the timed loop, as the program checks it before each
        // reversal.
        if (!mayReverseEntries(QStringLiteral("0001")))
            state.SkipWithError("operator may not reverse");
        LedgerEntry entry;
        entry.serial = QString::fromStdString(e.serial);
        entry.card = QString::fromStdString(e.card);
        entry.points = e.points;
        entry.name = QString::fromStdString(e.name);
        // As a list shows them.
        entry.day = dtext::shortDateText(QDate::fromString(QString::fromStdString(e.day), Qt::ISODate));
        entry.time = dtext::longTimeText(QTime::fromString(QString::fromStdString(e.time), QStringLiteral("HH:mm:ss")));
        entry.operatorNo = QString::fromStdString(e.operatorNo);
        reverseLedgerEntry(entry);
    }
    dataModule = saved;
}

// changePoints: the card's distinct balances, then one update by case.
void changePointsBare(Kept &kept, const std::string &card, double delta)
{
    // Reads the card's distinct non-null balances; exactly one leads to a single update.
    sqlite3_stmt *balances = kept("select distinct 积分 from 会员卡信息 where 会员卡号 = ?1");
    bindStd(balances, 1, card);
    std::vector<double> found;
    while (sqlite3_step(balances) == SQLITE_ROW)
        if (sqlite3_column_type(balances, 0) != SQLITE_NULL)
            found.push_back(sqlite3_column_double(balances, 0));
    sqlite3_reset(balances);
    // With none or several balances only the count runs and no balance changes.
    if (found.size() != 1) {
        // No member, or a card held twice: the program counts, or cases each balance.
        sqlite3_stmt *count = kept("select count(*) as n from 会员卡信息 where 会员卡号 = ?1");
        bindStd(count, 1, card);
        run(kept.db, count);
        return;
    }
    // The case writes only where the balance is still the one just read. A balance of 120 read
    // with delta 33.5 becomes 153.5, rounded by roundTwoDecimals.
    sqlite3_stmt *update = kept("update 会员卡信息 set 积分 = case 积分 when ?1 then ?2 else 积分 end where 会员卡号 = ?3");
    sqlite3_bind_double(update, 1, found[0]);
    sqlite3_bind_double(update, 2, roundTwoDecimals(found[0] + delta));
    bindStd(update, 3, card);
    run(kept.db, update);
}

void reversalBare(benchmark::State &state)
{
    Kept kept(g->bare);
    Fixture::Entry e;
    const std::string op = "0001";
    for (auto _ : state) {
        if (!takeReversible(&e)) {
            state.SkipWithError("no ledger rows left to reverse");
            break;
        }
        // The operator counts as allowed when a row's value reads as a nonzero integer; the last
        // row decides.
        sqlite3_stmt *may = kept("select \"15\" as 删除权限 from 操作员 where 操作员 = ?1");
        bindStd(may, 1, op);
        bool allowed = false;
        while (sqlite3_step(may) == SQLITE_ROW)
            allowed = sqlite3_column_int(may, 0) != 0;
        sqlite3_reset(may);
        // The figure is marked as failed, but the iteration still runs.
        if (!allowed)
            state.SkipWithError("operator may not reverse");
        exec(g->bare, "BEGIN IMMEDIATE");
        // The cards the listed one was replaced by (none here), then the row by its serial.
        sqlite3_stmt *chain = kept("select 新卡号 from 挂失记录 where 旧卡号 = ?1");
        bindStd(chain, 1, e.card);
        while (sqlite3_step(chain) == SQLITE_ROW) {
        }
        sqlite3_reset(chain);
        // A serial may be shared by several rows, so each row found is matched on all remaining
        // fields. The first full match gives the rowid and the referrer.
        sqlite3_stmt *find = kept("select rowid as 行号, 会员卡号, 引荐人卡号, 增减积分, 会员姓名, 日期, 时间, 经手人 "
                                  "from 流水记录 where 编号 = ?1");
        bindStd(find, 1, e.serial);
        sqlite3_int64 rowId = 0;
        std::string referrer;
        const auto text = [&](int i) {
            const unsigned char *t = sqlite3_column_text(find, i);
            return t ? std::string(reinterpret_cast<const char *>(t)) : std::string();
        };
        while (sqlite3_step(find) == SQLITE_ROW) {
            if (text(1) != e.card || sqlite3_column_double(find, 3) != e.points || text(4) != e.name
                || text(5) != e.day || text(6) != e.time || text(7) != e.operatorNo)
                continue;
            rowId = sqlite3_column_int64(find, 0);
            referrer = text(2);
            break;
        }
        sqlite3_reset(find);
        // rowid 0 means no row matched the entry, and the run stops.
        if (rowId == 0)
            die(g->bare, "no ledger row to reverse");
        // The entry's points are taken back from the card. The referrer gives them back only for
        // entries that added points.
        changePointsBare(kept, e.card, -e.points);
        if (e.points > 0 && !referrer.empty())
            changePointsBare(kept, referrer, -e.points);
        // The item rows go by serial, the ledger row by its exact rowid.
        sqlite3_stmt *items = kept("delete from 消费记录 where 编号 = ?1");
        bindStd(items, 1, e.serial);
        run(g->bare, items);
        sqlite3_stmt *row = kept("delete from 流水记录 where rowid = ?1");
        sqlite3_bind_int64(row, 1, rowId);
        run(g->bare, row);
        exec(g->bare, "COMMIT");
    }
}

// SQLite numbers named parameters in order of first appearance, :type as 1 through :op as 12;
// consumptionSaveBare binds them by those indexes.
const char kSaveLedgerSql[] = "insert into 流水记录 (消费类型, 引荐人卡号, 引荐人姓名, 编号, 会员卡号, 会员姓名, 消费项目, 增减积分, "
                              "增减原因, 日期, 时间, 经手人) values (:type, :rc, :rn, :serial, :card, :name, :items, "
                              ":points, :reason, :day, :time, :op)";
const char kSaveItemSql[] = "insert into 消费记录 (消费类型, 引荐人卡号, 引荐人姓名, 编号, 会员卡号, 会员姓名, 消费项目, 消费金额, "
                            "增减原因, 日期, 时间, 经手人) values (:type, :rc, :rn, :serial, :card, :name, :item, :price, "
                            ":reason, :day, :time, :op)";

// A member and its referrer (empty for most), as the consumption window saves for them.
struct Saver {
    std::string card, referrer;
};
// The i-th entry of order, masked, so each variant, starting at i = 0, credits the same members in
// the same sequence.
Saver saver(size_t i)
{
    const uint32_t m = g->order[i & (g->order.size() - 1)];
    return {g->cards[m], g->referrers[m]};
}

// The consumption save's transaction as ConsumptionWindow::saveConsumption runs it:
// both balances, the serial, the ledger row and two item rows, the commit.
void consumptionSaveDataLayer(benchmark::State &state, bool plain)
{
    DataModule *dm = plain ? g->dmPlain.get() : g->dm.get();
    DataModule *const saved = dataModule;
    dataModule = dm; // nextSerialNumber reads through the data module
    size_t i = 0;
    for (auto _ : state) {
        const Saver who = saver(i++);
        Consumption c;
        c.member = loadedCard(QString::fromStdString(who.card));
        c.name = QStringLiteral("王芳");
        c.category = QStringLiteral("餐饮");
        c.reason = QStringLiteral("生日宴");
        c.operatorNo = QStringLiteral("0001");
        // The item names each start with a space, as the fill writes them.
        c.itemNames = QStringLiteral(" 套餐A 啤酒");
        c.items = {{QStringLiteral("套餐A"), 88}, {QStringLiteral("啤酒"), 12.5}};
        c.points = 33.5;
        c.day = QDate::currentDate();
        c.time = QTime::currentTime();
        recordConsumption(c);
    }
    dataModule = saved;
}

void consumptionSaveBare(benchmark::State &state, bool plain)
{
    // plain selects the copy without the referrer and amount indexes, opened on its own bare
    // connection.
    sqlite3 *db = plain ? g->barePlain : g->bare;
    Kept kept(db);
    const double points = 33.5;
    size_t i = 0;
    for (auto _ : state) {
        const Saver who = saver(i++);
        const std::string day = today(), time = now();
        exec(db, "BEGIN IMMEDIATE");
        sqlite3_stmt *member =
            kept("select 会员姓名, 积分, 引荐人卡号, 引荐人姓名, 口头挂失标志 from 会员卡信息 where 会员卡号 = ?1");
        bindStd(member, 1, who.card);
        if (sqlite3_step(member) != SQLITE_ROW)
            die(db, "no member to credit");
        sqlite3_reset(member);
        changePointsBare(kept, who.card, points);
        if (!who.referrer.empty())
            changePointsBare(kept, who.referrer, points);
        // The next serial is the text maximum plus one, padded to ten digits: "0001000000" gives
        // "0001000001". An empty ledger gives "" and then "0000000001".
        sqlite3_stmt *max = kept("select max(编号) as 最大编号 from 流水记录");
        std::string serial;
        if (sqlite3_step(max) == SQLITE_ROW && sqlite3_column_type(max, 0) != SQLITE_NULL)
            serial = reinterpret_cast<const char *>(sqlite3_column_text(max, 0));
        sqlite3_reset(max);
        char next[24];
        std::snprintf(next, sizeof next, "%010lld", std::atoll(serial.c_str()) + 1);
        serial = next;
        // Binds the ten parameters both inserts share; 7 and 8 are bound per statement.
        const auto shared = [&](sqlite3_stmt *s) {
            sqlite3_bind_text(s, 1, "餐饮", -1, SQLITE_STATIC);
            bindStd(s, 2, who.referrer);
            sqlite3_bind_text(s, 3, "李四", -1, SQLITE_STATIC);
            bindStd(s, 4, serial);
            bindStd(s, 5, who.card);
            sqlite3_bind_text(s, 6, "王芳", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 9, "生日宴", -1, SQLITE_STATIC);
            bindStd(s, 10, day);
            bindStd(s, 11, time);
            sqlite3_bind_text(s, 12, "0001", -1, SQLITE_STATIC);
        };
        sqlite3_stmt *ledger = kept(kSaveLedgerSql);
        shared(ledger);
        sqlite3_bind_text(ledger, 7, " 套餐A 啤酒", -1, SQLITE_STATIC);
        sqlite3_bind_double(ledger, 8, points);
        run(db, ledger);
        sqlite3_stmt *item = kept(kSaveItemSql);
        // Two item rows, 88 and 12.5, under the serial of the ledger row just written.
        for (const auto &[what, price] : {std::pair<const char *, double>{"套餐A", 88}, {"啤酒", 12.5}}) {
            shared(item);
            sqlite3_bind_text(item, 7, what, -1, SQLITE_STATIC);
            sqlite3_bind_double(item, 8, price);
            run(db, item);
        }
        exec(db, "COMMIT");
    }
}

// ---- reporting ---------------------------------------------------------

struct Result {
    // The fastest time kept for a benchmark, in ns, with the counters of that same run.
    double ns = 0;
    std::map<std::string, double> counters;
};

// Prints like the console reporter while collecting, for each benchmark, the fastest run and the
// median time that summary compares.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Result> results;
    std::map<std::string, double> medians; // median repetition, ns

    // Dividing by the unit's multiplier gives seconds: 12.5 in microseconds is 12.5 / 1e6 s, which
    // is 12500 ns.
    static double ns(const Run &r)
    {
        return r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            // Without repetitions the single iteration run serves as the median; with repetitions
            // only the "median" aggregate does.
            if (r.run_type == Run::RT_Iteration ? runs.size() == 1 : r.aggregate_name == "median")
                medians[r.run_name.function_name] = ns(r);
            // With repetitions the fastest is kept: load from other processes only adds time.
            if (r.run_type != Run::RT_Iteration && r.aggregate_name != "min")
                continue;
            const auto it = results.find(r.run_name.function_name);
            // If the name has a result already, the run replaces it only when it is faster.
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

// Picks the unit by size: 2,500,000 gives "2.5 ms", 12,345 gives "12.35 us", 800 gives "800 ns".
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
    // A group is printed only when its data-layer, bare and bare_old results all exist;
    // filtered-out groups are left out.
    for (const char *name : {"card_lookup", "next_serial", "ledger_open", "by_card", "by_month", "records_open"}) {
        const auto d = rec.results.find(std::string(name) + "/data_layer");
        const auto b = rec.results.find(std::string(name) + "/bare");
        const auto o = rec.results.find(std::string(name) + "/bare_old");
        if (d == rec.results.end() || b == rec.results.end() || o == rec.results.end())
            continue;
        // A data layer at 30 us against 20 us bare gives 1.50x, which still meets the aim of 1.5
        // because the test is <=.
        const double ratio = d->second.ns / b->second.ns, old = d->second.ns / o->second.ns;
        // The whole-ledger read gets the tighter aim of 1.15; the other groups get 1.5.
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
        std::printf("records memory: ListModel::memoryUsed %.1f MB, RSS growth %.1f MB for %.0f rows\n",
                    items->second.counters.at("memoryUsed_MB"), items->second.counters.at("rss_growth_MB"),
                    items->second.counters.at("rows"));
    const auto l = rec.results.find("ledger_open/data_layer");
    if (l != rec.results.end()) {
        const double used = l->second.counters.at("memoryUsed_MB"), rss = l->second.counters.at("rss_growth_MB");
        std::printf("ledger memory: ListModel::memoryUsed %.1f MB, RSS growth %.1f MB, page cache %.1f MB", used, rss,
                    l->second.counters.at("page_cache_MB"));
        const auto b = rec.results.find("ledger_open/bare");
        if (b != rec.results.end())
            std::printf(" (column payload %.1f MB, bare RSS growth %.1f MB)", b->second.counters.at("payload_MB"),
                        b->second.counters.at("rss_growth_MB"));
        // 144e6 / kMB is 144, compared with memoryUsed in the same MB.
        std::printf("%s\n", used <= 144e6 / kMB ? "" : "  (over 144 MB)");
        ok = ok && used <= 144e6 / kMB;
    }
    std::printf("%s\n", ok ? "all aims met" : "some aims missed");

    // Each against its twin with statements kept prepared: fastest / median.
    std::printf("\n%-38s %21s %21s %13s %6s\n", "operation", "program fast/median", "bare fast/median", "ratio",
                "aim");
    // A pair with aim 0 prints no aim. This table only reports and never changes ok.
    const struct {
        const char *label, *program, *bare;
        double aim;
    } pairs[] = {
        {"card lookup (select * twice)", "card_lookup/data_layer", "card_lookup/bare_cached", 1.1},
        {"card lookup (checkedMember)", "card_lookup/checkedMember", "card_lookup/LookUpCard_bare", 1.1},
        {"card lookup (checkedMember), twin makes the texts", "card_lookup/checkedMember", "card_lookup/LookUpCard_bare_texts", 1.1},
        {"card replacement", "replacement/data_layer", "replacement/bare", 0},
        {"reversal", "reversal/data_layer", "reversal/bare", 0},
        {"consumption save", "consumption_save/data_layer", "consumption_save/bare", 1.1},
        {"consumption save, without the additions", "consumption_save/data_layer_plain", "consumption_save/bare_plain", 1.1},
        {"indexes' and totals' cost, program", "consumption_save/data_layer", "consumption_save/data_layer_plain", 1.05},
        {"indexes' and totals' cost, bare", "consumption_save/bare", "consumption_save/bare_plain", 1.05},
    };
    for (const auto &p : pairs) {
        const auto d = rec.results.find(p.program), b = rec.results.find(p.bare);
        if (d == rec.results.end() || b == rec.results.end())
            continue;
        // Without a recorded median the fastest time stands in for it.
        const auto median = [&](const char *name, double fallback) {
            const auto m = rec.medians.find(name);
            return m == rec.medians.end() ? fallback : m->second;
        };
        const double dm = median(p.program, d->second.ns), bm = median(p.bare, b->second.ns);
        char aim[16] = "";
        if (p.aim > 0)
            std::snprintf(aim, sizeof aim, "%.2fx", p.aim);
        std::printf("%-38s %10s/%-10s %10s/%-10s %5.2fx/%5.2fx %6s\n", p.label, human(d->second.ns).c_str(),
                    human(dm).c_str(), human(b->second.ns).c_str(), human(bm).c_str(), d->second.ns / b->second.ns,
                    dm / bm, aim);
    }
}

// Prints the plan's detail lines. It returns true when mustContain is null or some detail line
// contains it.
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
    // Initialize takes the benchmark flags out of argv before QCoreApplication sees the arguments.
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);

    Fixture fixture;
    g = &fixture;
    if (!fixture.dir.isValid())
        return 1;
    // With the program folder set to the temporary folder, databasePath and the data module
    // resolve inside it.
    programfolder::setOverride(fixture.dir.path());
    const QString db = databasePath();
    QDir().mkpath(QFileInfo(db).absolutePath());
    // BENCH_NO_CACHE skips the cache; the empty path then makes the code below fill in place.
    const QString cache = std::getenv("BENCH_NO_CACHE") ? QString() : cachedFill();
    // Without a cache, or when the copy fails, the database is filled directly at its path.
    if (cache.isEmpty() || !QFile::copy(cache, db)) {
        std::fprintf(stderr, "bench_db: filling in place\n");
        QFile::remove(db);
        fill(db);
    }

    const QString old = fixture.dir.filePath(QStringLiteral("old.mdb"));
    // Without a cache the old-format file is exported from the new database; otherwise the copy
    // cached beside the cache file is reused.
    if (cache.isEmpty()) {
        sqlite3 *filled = openBare(db);
        writeOldFormat(filled, old);
        sqlite3_close(filled);
    } else if (!QFile::copy(oldFormatOf(cache), old)) {
        std::fprintf(stderr, "bench_db: cannot copy the old-format file\n");
        return 1;
    }

    fixture.dm = std::make_unique<DataModule>();
    fixture.dm->connectDatabase(QString::fromUtf8(kPassword));
    // Adds the 餐饮 category with value 3 that the consumption saves use.
    Statement(fixture.dm->connection, QStringLiteral("insert into 消费类别 values ('餐饮', 3)")).exec();
    fixture.bare = openBare(db);
    fixture.bareOld = openBare(old, Format::Old);

    {
        // Sorted by card, so the card strings compare in the same order as their numbers; coalesce
        // makes every referrer a text value, never NULL.
        sqlite3_stmt *s = prepare(fixture.bare, "select 会员卡号, coalesce(引荐人卡号, '') from 会员卡信息 order by 会员卡号");
        while (sqlite3_step(s) == SQLITE_ROW) {
            fixture.cards.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
            fixture.referrers.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        }
        sqlite3_finalize(s);
        for (const std::string &c : fixture.cards)
            fixture.qcards.push_back(QString::fromStdString(c));
        // The last tenth of the members is kept for the replacements.
        const size_t looked = std::max<size_t>(1, fixture.cards.size() * 9 / 10);
        fixture.replaceable.assign(fixture.cards.begin() + ptrdiff_t(looked), fixture.cards.end());
        std::mt19937 rng(7);
        // 1 << 16 = 65536 entries, a power of two, so the loops' masks wrap.
        fixture.order.resize(1 << 16);
        for (uint32_t &o : fixture.order)
            o = uint32_t(rng() % looked);
        // Ledger rows of those members, spread over the ledger, for the reversals.
        s = prepare(fixture.bare, "select 编号, 会员卡号, 引荐人卡号, 增减积分, 会员姓名, 日期, 时间, 经手人 from 流水记录 "
                                  "where rowid % 7 = 3");
        // Cards are sorted, so the first replaceable card is the smallest; "99999999" lets every
        // row through when nothing is replaceable.
        const std::string firstKept = fixture.replaceable.empty() ? std::string("99999999") : fixture.replaceable.front();
        while (sqlite3_step(s) == SQLITE_ROW) {
            const auto text = [&](int i) {
                const unsigned char *t = sqlite3_column_text(s, i);
                return t ? std::string(reinterpret_cast<const char *>(t)) : std::string();
            };
            Fixture::Entry e{text(0), text(1), text(2), sqlite3_column_double(s, 3), text(4), text(5), text(6), text(7)};
            // Keeps only rows whose card and referrer lie below the replaceable cards, so no
            // replacement renames them before a reversal looks for them. Equal-length digit
            // strings compare like numbers.
            if (e.card < firstKept && (e.referrer.empty() || e.referrer < firstKept))
                fixture.reversible.push_back(std::move(e));
        }
        sqlite3_finalize(s);
        // The shuffle continues the generator seeded with 7, so the reversal order is the same on
        // every run.
        std::shuffle(fixture.reversible.begin(), fixture.reversible.end(), rng);
    }
    {
        // The same rows without the referrer and amount indexes.
        const QString plain = fixture.dir.filePath(QStringLiteral("plain.mdb"));
        QFile::copy(db, plain);
        fixture.barePlain = openBare(plain);
        // Drops the referrer indexes and the points and amount indexes, so the _plain figures show
        // what these indexes cost a save.
        exec(fixture.barePlain, "drop index 会员卡信息_引荐人卡号; drop index 流水记录_引荐人卡号; drop index 消费记录_引荐人卡号;"
                                "drop index 流水记录_增减积分; drop index 消费记录_消费金额;");
        fixture.dmPlain = std::make_unique<DataModule>();
        // The plain copy is opened straight on the data module's connection, not through
        // connectDatabase.
        fixture.dmPlain->connection.open({plain, QString::fromUtf8(kPassword)});
    }

    std::printf("database %s (%.1f MB; old format %.1f MB), %zu members\n", qPrintable(db), QFileInfo(db).size() / kMB,
                QFileInfo(old).size() / kMB, fixture.cards.size());
    // Each check prints the plan and warns when the expected index is missing from it; a warning
    // does not stop the run.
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
    // Each table's referrer update from the card replacement should use that table's _引荐人卡号 index.
    for (const char *table : {"会员卡信息", "流水记录", "消费记录"}) {
        const std::string update = std::string("update ") + table
                                   + " set 引荐人卡号 = '70000001' where 引荐人卡号 = '10000001' and 引荐人卡号 <> ''";
        if (!printPlan(update.c_str(), "_引荐人卡号"))
            std::printf("WARNING: the replacement's referrer update of %s does not use its index\n", table);
    }
    std::printf("\n");
    std::fflush(stdout);

    // The "min" statistic added to each benchmark is the one Recorder keeps when there are
    // repetitions.
    const auto fastest = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    using benchmark::RegisterBenchmark;
    const auto micro = [&](benchmark::internal::Benchmark *r) { r->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond); };
    const auto ledger = [&](benchmark::internal::Benchmark *r) {
        // Whole-list reads run a fixed three iterations, each one timed in milliseconds.
        r->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)->Iterations(3);
    };
    micro(RegisterBenchmark("card_lookup/data_layer", cardLookupDataLayer));
    micro(RegisterBenchmark("card_lookup/bare", cardLookupBare, &fixture.bare));
    micro(RegisterBenchmark("card_lookup/bare_old", cardLookupBare, &fixture.bareOld));
    micro(RegisterBenchmark("card_lookup/bare_cached", cardLookupBareCached));
    micro(RegisterBenchmark("card_lookup/checkedMember", cardLookupProgram));
    micro(RegisterBenchmark("card_lookup/LookUpCard_bare", cardLookupProgramBare));
    micro(RegisterBenchmark("card_lookup/LookUpCard_bare_texts", cardLookupProgramBareTexts));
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
    const auto save = [&](benchmark::internal::Benchmark *r) {
        // Saves run a fixed 40 iterations, and each iteration uses up a replaceable card or a
        // reversible row.
        r->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)->Iterations(40);
    };
    save(RegisterBenchmark("replacement/data_layer", replacementDataLayer));
    save(RegisterBenchmark("replacement/bare", replacementBare));
    save(RegisterBenchmark("reversal/data_layer", reversalDataLayer));
    save(RegisterBenchmark("reversal/bare", reversalBare));
    save(RegisterBenchmark("consumption_save/data_layer", consumptionSaveDataLayer, false));
    save(RegisterBenchmark("consumption_save/bare", consumptionSaveBare, false));
    save(RegisterBenchmark("consumption_save/data_layer_plain", consumptionSaveDataLayer, true));
    save(RegisterBenchmark("consumption_save/bare_plain", consumptionSaveBare, true));
    // The rewrite runs once; it gets the old-format path by pointer.
    RegisterBenchmark("rewrite/old_format", rewriteOldFormat, &old)->Unit(benchmark::kMillisecond)->Iterations(1);

    // The copies made above are written out first, so that the saves'
    // flushes do not wait behind them.
    ::sync();
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    summary(recorder);
    benchmark::Shutdown();

    // The data modules go first, then the bare connections; the temporary folder is removed with
    // the fixture when main returns.
    fixture.dm.reset();
    fixture.dmPlain.reset();
    sqlite3_close(fixture.barePlain);
    sqlite3_close(fixture.bare);
    sqlite3_close(fixture.bareOld);
    programfolder::setOverride(QString());
    return 0;
}
