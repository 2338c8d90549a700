/*
 * Provides fail-fast sqlite3 helpers for the benchmarks and the generator of the encrypted member
 * database. die, exec and prepare end the process on any error, so callers never check a return
 * code. openBare keys an existing file and sets its page format. writeOldFormat and oldFormatOf
 * export such a file into a second one with the old page size, and the copy is cached beside its
 * source. Filler writes members first, because the ledger, item and loss rows all copy fields of
 * members it has already made; fixed seeds give the same rows on every run.
 */
#include "BenchDatabase.h"

#include "data/DatabaseFile.h"
#include "db/Connection.h"
#include "db/DatabaseFormat.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <unistd.h>
#include <vector>

namespace bench {

// db may be null, as when a file operation fails; "?" then stands in for the library's message.
// Exit status is 1.
[[noreturn]] void die(sqlite3 *db, const char *what)
{
    std::fprintf(stderr, "bench: %s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
    std::exit(1);
}

// Runs one or several ';'-separated statements; the failing SQL text is printed before the process
// exits.
void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "bench: %s: %s\n", sql, err ? err : "?");
        std::exit(1);
    }
}

sqlite3 *openBare(const QString &path, Format format)
{
    sqlite3 *db = nullptr;
    // sqlite3 takes a narrow path, so the absolute path is passed in the local 8-bit encoding.
    const QByteArray native = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    // Without SQLITE_OPEN_CREATE a missing file fails here, so openBare only ever opens a file
    // someone already made.
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die(db, "open");
    // The key must be set before anything reads the file, or the pages could not be decrypted.
    if (sqlite3_key(db, kPassword, static_cast<int>(std::strlen(kPassword))) != SQLITE_OK)
        die(db, "key");
    // A negative cache_size counts in KiB, so the program format gets a cache of kCacheKiB
    // kibibytes. The old format sets only its page size and leaves the library's default cache.
    const std::string pragmas =
        format == Format::Program
            ? "PRAGMA cipher_page_size=" + std::to_string(dbformat::kPageSize) + "; PRAGMA cache_size=-"
                  + std::to_string(dbformat::kCacheKiB) + ";"
            : "PRAGMA cipher_page_size=" + std::to_string(dbformat::kOldPageSize) + ";";
    exec(db, pragmas.c_str());
    // The first read of the schema: a wrong key or page size fails here, not in the first
    // benchmark.
    exec(db, "SELECT count(*) FROM sqlite_master");
    return db;
}

void writeOldFormat(sqlite3 *db, const QString &target)
{
    // An existing target ends the process, so a previous copy is never exported into. The empty
    // file must exist before the ATTACH below can use it.
    QFile file(target);
    if (file.exists() || !file.open(QIODevice::WriteOnly)) // attached files are not created by the connection
        die(nullptr, "old-format copy");
    file.close();
    // KEY ?2 gives the attached file the same benchmark password as the source.
    sqlite3_stmt *attach = prepare(db, "ATTACH DATABASE ?1 AS old KEY ?2");
    const QByteArray native = QFileInfo(target).absoluteFilePath().toLocal8Bit();
    sqlite3_bind_text(attach, 1, native.constData(), native.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(attach, 2, kPassword, static_cast<int>(std::strlen(kPassword)), SQLITE_STATIC);
    if (sqlite3_step(attach) != SQLITE_DONE)
        die(db, "attach");
    sqlite3_finalize(attach);
    // The page size must be set on the attached file before the export writes its first page;
    // journal and sync are off only for the speed of the copy, and -262144 KiB gives a 256 MiB
    // cache.
    exec(db, ("PRAGMA old.cipher_page_size=" + std::to_string(dbformat::kOldPageSize)
              + "; PRAGMA old.journal_mode=OFF; PRAGMA old.synchronous=OFF; PRAGMA old.cache_size=-262144")
                 .c_str());
    // Copies schema and rows from main into the attached file, which takes on its page size.
    exec(db, "SELECT sqlcipher_export('old')");
    exec(db, "DETACH DATABASE old");
}

QString oldFormatOf(const QString &filled)
{
    // Swaps the last four characters for "_old.mdb": "/tmp/x.mdb" becomes "/tmp/x_old.mdb".
    const QString old = filled.left(filled.size() - 4) + QStringLiteral("_old.mdb");
    // The cached copy is reused only while it is at least as new as the filled file it came from.
    if (QFileInfo::exists(old) && QFileInfo(old).lastModified() >= QFileInfo(filled).lastModified())
        return old;
    QFile::remove(old);
    // The process id keeps two runs from writing the same part file; the rename below publishes
    // only a finished copy.
    const QString part = old + QStringLiteral(".part%1").arg(getpid());
    QFile::remove(part);
    // The filled file is in the program format, the default of openBare.
    sqlite3 *db = openBare(filled);
    writeOldFormat(db, part);
    sqlite3_close(db);
    if (!QFile::rename(part, old))
        die(nullptr, "cache the old-format copy");
    return old;
}

// Dies with the SQL text as its message, so a caller always gets a usable statement.
sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        die(db, sql);
    return s;
}

// The second field of /proc/self/statm is the resident page count; it is multiplied by the page
// size. An unreadable or unparsable file gives 0.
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

// Pads to eight digits with zeros: 42 becomes "00000042", 10000001 stays "10000001".
std::string card8(int n)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08d", n);
    return b;
}

namespace {

// What the ledger, item and loss rows copy from a member; refCard and refName are empty when the
// member has no referrer.
struct Member {
    std::string card, name, refCard, refName;
};

// Generates the rows of a fill from two seeded generators, so the same sizes always produce the
// same file.
class Filler {
public:
    Filler(sqlite3 *db, int members, int ledger, int lost, int items)
        : db_(db), nMembers_(members), nLedger_(ledger), nLost_(lost), nItems_(items)
    {
    }

    void run()
    {
        // Members come first because ledger() and lost() draw from members_. Journal and sync are
        // off and everything is one transaction, for fill speed only.
        exec(db_, "PRAGMA cache_size=-262144; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
        members();
        ledger();
        lost();
        exec(db_, "COMMIT");
    }

private:
    // Picks an entry by modulo of the array length N, which the template deduces.
    template <size_t N>
    const char *pick(const char *const (&list)[N]) { return list[rng_() % N]; }
    // Inclusive on both ends: range(8, 23) gives one of 16 values, 8 through 23.
    int range(int lo, int hi) { return lo + static_cast<int>(rng_() % unsigned(hi - lo + 1)); }

    void text(sqlite3_stmt *s, int i, const std::string &v)
    {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    // Empty becomes NULL, so members without a referrer store NULL in the referrer columns.
    void textOrNull(sqlite3_stmt *s, int i, const std::string &v)
    {
        if (v.empty())
            sqlite3_bind_null(s, i);
        else
            text(s, i, v);
    }
    // An insert must end with SQLITE_DONE. Clearing the bindings makes every parameter that the
    // next row does not bind NULL; the ledger relies on this for the columns only some kinds fill.
    void step(sqlite3_stmt *s)
    {
        if (sqlite3_step(s) != SQLITE_DONE)
            die(db_, "insert");
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }

    // A surname and one given name, and a second given name when rng_() % 3 is nonzero, which is
    // two draws in three.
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

    // Writes no zero padding, so 2015-03-07 becomes "2015-3-7"; isoDate pads to "2015-03-07".
    static std::string shortDate(const QDate &d)
    {
        return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()).toStdString();
    }
    static std::string isoDate(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }
    // Hours run from 08 to 23.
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
        // members_ must not be reallocated while r below refers to one of its elements. r is used
        // before the push_back, and this reserve avoids a reallocation in any case.
        members_.reserve(size_t(nMembers_));
        for (int i = 0; i < nMembers_; ++i) {
            Member m;
            // Card numbers run from 10000001 upward in insertion order.
            m.card = card8(10000001 + i);
            m.name = chineseName();
            // About one member in ten, never the first, gets a referrer drawn from the members
            // already made, so each referrer card exists.
            if (i > 0 && rng_() % 10 == 0) {
                const Member &r = members_[rng_() % members_.size()];
                m.refCard = r.card;
                m.refName = r.name;
            }
            // Birth dates fall within about 55 years from 1950-01-01; start dates fall within
            // about 6 years from 2015-01-01.
            const QDate birth = QDate(1950, 1, 1).addDays(range(0, 365 * 55));
            const QDate since = QDate(2015, 1, 1).addDays(range(0, 365 * 6));
            text(s, 1, m.card);
            text(s, 2, m.name);
            text(s, 3, rng_() % 2 ? "男" : "女");
            text(s, 4, pick(jobs));
            // Made of "3301", two random digits, the birth date as yyyyMMdd and four more digits:
            // 18 characters.
            text(s, 5, "3301" + digits(2) + birth.toString(QStringLiteral("yyyyMMdd")).toStdString() + digits(4));
            text(s, 6, shortDate(birth));
            text(s, 7, birth.toString(QStringLiteral("MM-dd")).toStdString());
            text(s, 8, std::string(pick(cities)) + pick(streets) + std::to_string(range(1, 999)) + "号");
            text(s, 9, "0571-8" + digits(7));
            text(s, 10, "13" + digits(9));
            text(s, 11, shortDate(since));
            // Nine members in ten get a whole balance from 0 to 20000; the tenth gets one decimal,
            // from 0.0 to 20000.0.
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
        sqlite3_stmt *itemInsert = prepare(db_,
                                           "INSERT INTO 消费记录 (编号, 会员卡号, 会员姓名, 引荐人卡号, 引荐人姓名, 消费类型, "
                                           "消费项目, 消费金额, 增减原因, 日期, 时间, 经手人) "
                                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, '消费积分', ?9, ?10, '0001')");
        sqlite3_stmt *s = prepare(db_,
                                  "INSERT INTO 流水记录 (编号, 会员卡号, 会员姓名, 引荐人卡号, 引荐人姓名, 消费类型, 消费项目, "
                                  "兑换礼品, 返现金, 增减积分, 增减原因, 日期, 时间, 经手人) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, '0001')");
        const QDate first(2021, 1, 1);
        // Counts 1460 days, since 2024 has 366.
        const qint64 span = first.daysTo(QDate(2024, 12, 31));
        for (int i = 0; i < nLedger_; ++i) {
            char serial[16];
            // Ten digits with zeros: row 0 gets "0000000001", so text order of serials matches
            // number order.
            std::snprintf(serial, sizeof serial, "%010d", i + 1);
            const Member &m = members_[rng_() % members_.size()];
            text(s, 1, serial);
            text(s, 2, m.card);
            text(s, 3, m.name);
            textOrNull(s, 4, m.refCard);
            textOrNull(s, 5, m.refName);
            // 0–74 is a purchase (75%), 75–87 a gift exchange (13%), 88–95 a cash-back (8%), 96–99
            // a manual adjustment (4%).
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
                // Ten points per unit of cash: 50 cash back costs -500 points.
                points = -cash * 10;
                text(s, 11, "积分返现金");
            } else {
                text(s, 6, "调整");
                points = range(-500, 500);
                text(s, 11, "手工调整积分");
            }
            sqlite3_bind_double(s, 9, cash);
            sqlite3_bind_double(s, 10, points);
            // Days rise with the row index, so serials and days grow together. With 1,000,000 rows
            // and a span of 1460, rows 0 to 684 fall on 2021-01-01, because 1460 × 685 first
            // reaches 1,000,000.
            const std::string day = isoDate(first.addDays(span * i / nLedger_)), time = isoTime();
            text(s, 12, day);
            text(s, 13, time);
            step(s);

            // The difference of two floored shares adds up to exactly nItems_ over all rows. For 3
            // items over 2 rows, row 0 gets 1 and row 1 gets 3 − 1 = 2. qint64 holds products like
            // 1e6 × 2e6.
            const qint64 itemsHere = qint64(i + 1) * nItems_ / nLedger_ - qint64(i) * nItems_ / nLedger_;
            for (qint64 k = 0; k < itemsHere; ++k) {
                text(itemInsert, 1, serial);
                text(itemInsert, 2, m.card);
                text(itemInsert, 3, m.name);
                textOrNull(itemInsert, 4, m.refCard);
                textOrNull(itemInsert, 5, m.refName);
                text(itemInsert, 6, "消费");
                // Only itemRng_ is drawn in this loop, so rng_ gives the ledger and loss rows the
                // same values whatever the item count.
                text(itemInsert, 7, items[itemRng_() % std::size(items)]);
                // An amount from 10 to 999.
                sqlite3_bind_double(itemInsert, 8, double(10 + itemRng_() % 990));
                text(itemInsert, 9, day);
                text(itemInsert, 10, time);
                step(itemInsert);
            }
        }
        sqlite3_finalize(s);
        sqlite3_finalize(itemInsert);
    }

    void lost()
    {
        sqlite3_stmt *s = prepare(db_,
                                  "INSERT INTO 挂失记录 (旧卡号, 新卡号, 会员姓名, 原有积分, 日期, 时间, 经手人) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, '0001')");
        for (int i = 0; i < nLost_; ++i) {
            const Member &m = members_[rng_() % members_.size()];
            // Old card numbers start at 90000001, apart from the member cards; the new card is the
            // member's current one.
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
    int nMembers_, nLedger_, nLost_, nItems_;
    // Fixed seeds; changing either one changes the generated rows.
    std::mt19937 rng_{20240501};
    std::mt19937 itemRng_{20241231};
    std::vector<Member> members_;
};

} // namespace

// The tables must exist and be empty. With no members, ledger and lost must be 0, because their
// rows pick a member by modulo of the member count.
void fillDatabase(sqlite3 *db, int members, int ledger, int lost, int items)
{
    Filler(db, members, ledger, lost, items).run();
}


}
