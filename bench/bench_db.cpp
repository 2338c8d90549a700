// Data layer (platform/db through the data module) against bare sqlite3 on the
// same encrypted member database: card lookup, next serial, whole ledger.

#include "core/ProgramFolder.h"
#include "data/DatabaseFile.h"
#include "data/dm1frm.h"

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

const char kPassword[] = "bench-口令";
// Bump when the generated rows change, so a cached file is not reused.
constexpr int kFillVersion = 1;

const char kLostLookup[] = "select * from 挂失记录 where 旧卡号=:c";
const char kMemberLookup[] = "select * from 会员卡信息 where 会员卡号=:c";
const char kMaxSerial[] = "select max(编号) as m from 流水记录";
const char kLedger[] = "select * from 流水记录";

int envInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Sizes; smaller fills (for callgrind) through the environment.
const int kMembers = envInt("BENCH_MEMBERS", 100000);
const int kLedgerRows = envInt("BENCH_LEDGER", 1000000);
const int kLostRows = envInt("BENCH_LOST", 300);

[[noreturn]] void die(sqlite3 *db, const char *what)
{
    std::fprintf(stderr, "bench_db: %s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
    std::exit(1);
}

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "bench_db: %s: %s\n", sql, err ? err : "?");
        std::exit(1);
    }
}

sqlite3 *openBare(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray native = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die(db, "open");
    if (sqlite3_key(db, kPassword, static_cast<int>(std::strlen(kPassword))) != SQLITE_OK)
        die(db, "key");
    exec(db, "SELECT count(*) FROM sqlite_master");
    return db;
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        die(db, sql);
    return s;
}

long rssBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// ---- filling -------------------------------------------------------------

std::string card8(int n)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08d", n);
    return b;
}

struct Member {
    std::string card, name, refCard, refName;
};

class Filler {
public:
    explicit Filler(sqlite3 *db) : db_(db) {}

    void run()
    {
        exec(db_, "PRAGMA cache_size=-262144; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
        members();
        ledger();
        lost();
        exec(db_, "COMMIT");
    }

private:
    template <size_t N>
    const char *pick(const char *const (&list)[N]) { return list[rng_() % N]; }
    int range(int lo, int hi) { return lo + static_cast<int>(rng_() % unsigned(hi - lo + 1)); }

    void text(sqlite3_stmt *s, int i, const std::string &v)
    {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void textOrNull(sqlite3_stmt *s, int i, const std::string &v)
    {
        if (v.empty())
            sqlite3_bind_null(s, i);
        else
            text(s, i, v);
    }
    void step(sqlite3_stmt *s)
    {
        if (sqlite3_step(s) != SQLITE_DONE)
            die(db_, "insert");
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }

    std::string chineseName()
    {
        static const char *const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙",
                                               "马", "朱", "胡", "郭", "何", "高", "林", "罗", "郑", "梁", "欧阳", "司马"};
        static const char *const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳",
                                            "杰", "娟", "涛", "明", "超", "秀英", "霞", "平", "刚", "桂英", "建华", "晓东"};
        std::string n = pick(surnames);
        n += pick(given);
        if (rng_() % 3)
            n += pick(given);
        return n;
    }

    static std::string shortDate(const QDate &d)
    {
        return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()).toStdString();
    }
    static std::string isoDate(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }
    std::string isoTime()
    {
        char b[16];
        std::snprintf(b, sizeof b, "%02d:%02d:%02d", range(8, 23), range(0, 59), range(0, 59));
        return b;
    }
    std::string digits(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char('0' + rng_() % 10);
        return s;
    }

    void members()
    {
        static const char *const jobs[] = {"教师", "医生", "工程师", "公务员", "个体", "经理", "学生", "律师", "会计", "司机"};
        static const char *const cities[] = {"杭州市西湖区", "上海市浦东新区", "北京市朝阳区", "南京市鼓楼区", "宁波市海曙区"};
        static const char *const streets[] = {"文三路", "解放路", "中山路", "人民路", "建设路", "延安路"};
        sqlite3_stmt *s = prepare(db_,
                                  "INSERT INTO 会员卡信息 (会员卡号, 会员姓名, 性别, 职业, 身份证号, 会员生日, 生日, 地址, "
                                  "固定电话, 手机, 起用日期, 积分, 引荐人卡号, 引荐人姓名, 口头挂失标志) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, 0)");
        members_.reserve(size_t(kMembers));
        for (int i = 0; i < kMembers; ++i) {
            Member m;
            m.card = card8(10000001 + i);
            m.name = chineseName();
            if (i > 0 && rng_() % 10 == 0) {
                const Member &r = members_[rng_() % members_.size()];
                m.refCard = r.card;
                m.refName = r.name;
            }
            const QDate birth = QDate(1950, 1, 1).addDays(range(0, 365 * 55));
            const QDate since = QDate(2015, 1, 1).addDays(range(0, 365 * 6));
            text(s, 1, m.card);
            text(s, 2, m.name);
            text(s, 3, rng_() % 2 ? "男" : "女");
            text(s, 4, pick(jobs));
            text(s, 5, "3301" + digits(2) + birth.toString(QStringLiteral("yyyyMMdd")).toStdString() + digits(4));
            text(s, 6, shortDate(birth));
            text(s, 7, birth.toString(QStringLiteral("MM-dd")).toStdString());
            text(s, 8, std::string(pick(cities)) + pick(streets) + std::to_string(range(1, 999)) + "号");
            text(s, 9, "0571-8" + digits(7));
            text(s, 10, "13" + digits(9));
            text(s, 11, shortDate(since));
            sqlite3_bind_double(s, 12, rng_() % 10 ? double(range(0, 20000)) : range(0, 200000) / 10.0);
            textOrNull(s, 13, m.refCard);
            textOrNull(s, 14, m.refName);
            step(s);
            members_.push_back(std::move(m));
        }
        sqlite3_finalize(s);
    }

    void ledger()
    {
        static const char *const items[] = {"套餐A", "套餐B", "啤酒", "红酒", "客房", "早餐", "桑拿", "洗衣", "茶水", "果盘"};
        static const char *const gifts[] = {"毛巾套装", "保温杯", "雨伞", "电饭煲", "免费房券"};
        sqlite3_stmt *s = prepare(db_,
                                  "INSERT INTO 流水记录 (编号, 会员卡号, 会员姓名, 引荐人卡号, 引荐人姓名, 消费类型, 消费项目, "
                                  "兑换礼品, 返现金, 增减积分, 增减原因, 日期, 时间, 经手人) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, '0001')");
        const QDate first(2021, 1, 1);
        const qint64 span = first.daysTo(QDate(2024, 12, 31));
        for (int i = 0; i < kLedgerRows; ++i) {
            char serial[16];
            std::snprintf(serial, sizeof serial, "%010d", i + 1);
            const Member &m = members_[rng_() % members_.size()];
            text(s, 1, serial);
            text(s, 2, m.card);
            text(s, 3, m.name);
            textOrNull(s, 4, m.refCard);
            textOrNull(s, 5, m.refName);
            const unsigned kind = rng_() % 100;
            double cash = 0, points;
            if (kind < 75) {
                std::string what;
                for (int k = range(1, 3); k > 0; --k)
                    what += std::string(" ") + pick(items);
                text(s, 6, "消费");
                text(s, 7, what);
                points = range(1, 2000);
                text(s, 11, "消费积分");
            } else if (kind < 88) {
                text(s, 6, "兑换");
                text(s, 8, pick(gifts));
                points = -range(100, 5000);
                text(s, 11, "积分兑换礼品");
            } else if (kind < 96) {
                text(s, 6, "返现");
                cash = range(10, 500);
                points = -cash * 10;
                text(s, 11, "积分返现金");
            } else {
                text(s, 6, "调整");
                points = range(-500, 500);
                text(s, 11, "手工调整积分");
            }
            sqlite3_bind_double(s, 9, cash);
            sqlite3_bind_double(s, 10, points);
            text(s, 12, isoDate(first.addDays(span * i / kLedgerRows)));
            text(s, 13, isoTime());
            step(s);
        }
        sqlite3_finalize(s);
    }

    void lost()
    {
        sqlite3_stmt *s = prepare(db_,
                                  "INSERT INTO 挂失记录 (旧卡号, 新卡号, 会员姓名, 原有积分, 日期, 时间, 经手人) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, '0001')");
        for (int i = 0; i < kLostRows; ++i) {
            const Member &m = members_[rng_() % members_.size()];
            text(s, 1, card8(90000001 + i));
            text(s, 2, m.card);
            text(s, 3, m.name);
            sqlite3_bind_double(s, 4, range(0, 20000));
            text(s, 5, isoDate(QDate(2021, 1, 1).addDays(range(0, 1400))));
            text(s, 6, isoTime());
            step(s);
        }
        sqlite3_finalize(s);
    }

    sqlite3 *db_;
    std::mt19937 rng_{20240501};
    std::vector<Member> members_;
};

void fill(const QString &path)
{
    createMemberDatabase(path, QString::fromUtf8(kPassword));
    sqlite3 *db = openBare(path);
    Filler(db).run();
    sqlite3_close(db);
}

// A filled file in the temp folder, keyed by schema, sizes and fill version.
QString cachedFill()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray(schema::kSql));
    h.addData(QStringLiteral("%1/%2/%3/%4").arg(kFillVersion).arg(kMembers).arg(kLedgerRows).arg(kLostRows).toUtf8());
    const QString cache = QDir::tempPath() + QStringLiteral("/hotel_bench_db_") + QString::fromLatin1(h.result().toHex().left(16))
                          + QStringLiteral(".mdb");
    if (QFileInfo::exists(cache) && !std::getenv("BENCH_REFILL"))
        return cache;
    const QString part = cache + QStringLiteral(".part%1").arg(getpid());
    QFile::remove(part);
    QFile::remove(cache);
    std::fprintf(stderr, "bench_db: filling %d members, %d ledger rows, %d lost cards ...\n", kMembers, kLedgerRows,
                 kLostRows);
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
    sqlite3 *bare = nullptr;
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

void bareLookup(const char *sql, const std::string &card, size_t &sink)
{
    sqlite3_stmt *s = prepare(g->bare, sql);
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

void cardLookupBare(benchmark::State &state)
{
    const size_t mask = g->order.size() - 1;
    size_t i = 0, sink = 0;
    for (auto _ : state) {
        const std::string &card = g->cards[g->order[i++ & mask]];
        bareLookup(kLostLookup, card, sink);
        bareLookup(kMemberLookup, card, sink);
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

void nextSerialBare(benchmark::State &state)
{
    size_t sink = 0;
    for (auto _ : state) {
        sqlite3_stmt *s = prepare(g->bare, kMaxSerial);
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
    if (rows != kLedgerRows)
        state.SkipWithError("wrong row count");
}

void ledgerBare(benchmark::State &state)
{
    long maxGrowth = 0;
    size_t payload = 0, sink = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long before = rssBytes();
        state.ResumeTiming();

        sqlite3_stmt *s = prepare(g->bare, kLedger);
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
    std::printf("\n%-12s %14s %14s %10s\n", "benchmark", "data layer", "bare sqlite3", "ratio");
    bool ok = true;
    for (const char *name : {"card_lookup", "next_serial", "ledger_open"}) {
        const auto d = rec.results.find(std::string(name) + "/data_layer");
        const auto b = rec.results.find(std::string(name) + "/bare");
        if (d == rec.results.end() || b == rec.results.end())
            continue;
        const double ratio = d->second.ns / b->second.ns;
        ok = ok && ratio <= 1.5;
        std::printf("%-12s %14s %14s %9.2fx%s\n", name, human(d->second.ns).c_str(), human(b->second.ns).c_str(), ratio,
                    ratio <= 1.5 ? "" : "  (over 1.5x)");
    }
    const auto cached = rec.results.find("card_lookup/bare_cached");
    const auto lookup = rec.results.find("card_lookup/data_layer");
    if (cached != rec.results.end() && lookup != rec.results.end())
        std::printf("%-12s %14s %14s %9.2fx  (bare with statements kept prepared)\n", "card_lookup",
                    human(lookup->second.ns).c_str(), human(cached->second.ns).c_str(),
                    lookup->second.ns / cached->second.ns);
    const auto l = rec.results.find("ledger_open/data_layer");
    if (l != rec.results.end()) {
        const double used = l->second.counters.at("memoryUsed_MB"), rss = l->second.counters.at("rss_growth_MB");
        std::printf("ledger memory: Query::memoryUsed %.1f MB, RSS growth %.1f MB", used, rss);
        const auto b = rec.results.find("ledger_open/bare");
        if (b != rec.results.end())
            std::printf(" (column payload %.1f MB, bare RSS growth %.1f MB)", b->second.counters.at("payload_MB"),
                        b->second.counters.at("rss_growth_MB"));
        std::printf("%s\n", std::max(used, rss) * kMB < 400e6 ? "" : "  (over 400 MB)");
        ok = ok && std::max(used, rss) * kMB < 400e6;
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

    fixture.dm = std::make_unique<TDM1>();
    fixture.dm->connectDatabase(QString::fromUtf8(kPassword));
    fixture.bare = openBare(db);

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

    std::printf("database %s (%.1f MB), %zu members\n", qPrintable(db), QFileInfo(db).size() / kMB,
                fixture.cards.size());
    const bool maxIndexed = printPlan(kMaxSerial, "INDEX 流水记录_编号");
    printPlan("select * from 挂失记录 where 旧卡号='10000001'", nullptr);
    printPlan("select * from 会员卡信息 where 会员卡号='10000001'", nullptr);
    if (!maxIndexed)
        std::printf("WARNING: max(编号) is not answered from the index 流水记录_编号\n");
    std::printf("\n");
    std::fflush(stdout);

    const auto fastest = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    const struct {
        const char *name;
        void (*fn)(benchmark::State &);
        bool ledger;
    } all[] = {
        {"card_lookup/data_layer", cardLookupDataLayer, false},
        {"card_lookup/bare", cardLookupBare, false},
        {"card_lookup/bare_cached", cardLookupBareCached, false},
        {"next_serial/data_layer", nextSerialDataLayer, false},
        {"next_serial/bare", nextSerialBare, false},
        {"ledger_open/data_layer", ledgerDataLayer, true},
        {"ledger_open/bare", ledgerBare, true},
    };
    for (const auto &b : all) {
        auto *r = benchmark::RegisterBenchmark(b.name, b.fn)->ComputeStatistics("min", fastest);
        if (b.ledger)
            r->Unit(benchmark::kMillisecond)->Iterations(3);
        else
            r->Unit(benchmark::kMicrosecond);
    }

    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    summary(recorder);
    benchmark::Shutdown();

    fixture.dm.reset();
    sqlite3_close(fixture.bare);
    programfolder::setOverride(QString());
    return 0;
}
