#include "Connection.h"

#include "DatabaseFormat.h"
#include "EngineError.h"
#include "ExactSum.h"
#include "ListModel.h"
#include "core/Error.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
const QString kDataSource = QStringLiteral("Data Source");
const QString kPassword = QStringLiteral("Jet OLEDB:Database Password");

// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyWaitMs = 3000;

// A value that would change the parse is quoted, with inner quotes doubled.
QString quoteValue(const QString &value)
{
    const bool plain = !value.contains(u';') && !value.contains(u'"') && !value.contains(u'\'')
                       && value.trimmed() == value;
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}


// Opens the file keyed, with a page size and the page cache, and reads the
// schema: a key or page size that does not fit the file fails here with
// SQLITE_NOTADB. On failure *out is null and failure says why.
int openKeyed(const QByteArray &nativePath, const QByteArray &key, int pageSize, sqlite3 **out, DbError *failure)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(nativePath.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_busy_timeout(db, kBusyWaitMs); // another program may be committing
    if (rc != SQLITE_OK) {
        *failure = dberror::fromHandle(db);
    } else if ((rc = sqlite3_key(db, key.constData(), key.size())) != SQLITE_OK) {
        *failure = dberror::fromHandle(db);
    } else {
        // Both are set before the first page is read; the key is only checked then.
        const QByteArray sql = QByteArrayLiteral("PRAGMA cipher_page_size=") + QByteArray::number(pageSize)
                               + QByteArrayLiteral(";PRAGMA cache_size=-") + QByteArray::number(dbformat::kCacheKiB)
                               + QByteArrayLiteral(";SELECT count(*) FROM sqlite_master;"
                                                   "PRAGMA journal_mode=DELETE;"
                                                   "PRAGMA synchronous=FULL;"
                                                   "PRAGMA foreign_keys=OFF;");
        char *err = nullptr;
        rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            const QString engineText = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
            *failure = rc == SQLITE_NOTADB
                           ? DbError(QStringLiteral("数据库密码不正确，或文件不是有效的数据库。"), rc, engineText)
                           : dberror::make(sqlite3_extended_errcode(db), engineText);
        }
        sqlite3_free(err);
    }
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
    }
    *out = db;
    return rc;
}

// The page size in the header of a rollback journal beside the file (a save
// that did not finish), or 0 when there is none. SQLCipher leaves the header
// in the clear. Such a journal must be rolled back with the page size it was
// written with: SQLCipher 3.4 crashes on a hot journal of another page size.
int journalPageSize(const QByteArray &nativePath)
{
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    unsigned char header[28];
    const int fd = ::open((nativePath + "-journal").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const bool whole = ::read(fd, header, sizeof header) == ssize_t(sizeof header);
    ::close(fd);
    if (!whole || std::memcmp(header, magic, sizeof magic) != 0)
        return 0;
    return int(uint32_t(header[24]) << 24 | uint32_t(header[25]) << 16 | uint32_t(header[26]) << 8 | header[27]);
}

// Rows of a table; -1 when it cannot be read.
qint64 rowCount(sqlite3 *db, const QByteArray &table)
{
    QByteArray quoted = table;
    quoted.replace('"', "\"\"");
    const QByteArray sql = "SELECT count(*) FROM \"" + quoted + '"';
    sqlite3_stmt *stmt = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), sql.size(), &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

QByteArray quotedName(const QString &name)
{
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

std::vector<QString> tableColumns(sqlite3 *db, const QString &table)
{
    std::vector<QString> columns;
    sqlite3_stmt *stmt = nullptr;
    // The pragma takes no parameter: the name is quoted into it.
    const QByteArray sql = "PRAGMA table_info(" + quotedName(table) + ")";
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw dberror::fromHandle(db);
    int rc;
    // Rows: cid, name, type, notnull, default, pk.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        columns.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))));
    if (rc != SQLITE_DONE) {
        const DbError error = dberror::fromHandle(db);
        sqlite3_finalize(stmt);
        throw error;
    }
    sqlite3_finalize(stmt);
    return columns;
}

// The tables the schema makes, each with its columns, read from a private
// database in memory.
std::vector<std::pair<QString, std::vector<QString>>> schemaTables(const QString &schema)
{
    sqlite3 *mem = nullptr;
    if (sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const DbError error = dberror::fromHandle(mem);
        sqlite3_close(mem);
        throw error;
    }
    std::vector<std::pair<QString, std::vector<QString>>> tables;
    try {
        char *err = nullptr;
        if (sqlite3_exec(mem, schema.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString text = QString::fromUtf8(err ? err : sqlite3_errmsg(mem));
            sqlite3_free(err);
            throw dberror::make(sqlite3_extended_errcode(mem), text);
        }
        sqlite3_stmt *list = nullptr;
        if (sqlite3_prepare_v2(mem, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid", -1, &list,
                               nullptr)
            != SQLITE_OK)
            throw dberror::fromHandle(mem);
        while (sqlite3_step(list) == SQLITE_ROW)
            tables.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0))),
                                std::vector<QString>{});
        sqlite3_finalize(list);
        for (auto &t : tables)
            t.second = tableColumns(mem, t.first);
    } catch (...) {
        sqlite3_close(mem);
        throw;
    }
    sqlite3_close(mem);
    return tables;
}

} // namespace

Connection::~Connection()
{
    close();
}

QString Connection::makeConnectionString(const QString &path, const QString &password)
{
    return QStringLiteral("Provider=") + kProvider + u';' + kDataSource + u'=' + quoteValue(path)
           + QStringLiteral(";Persist Security Info=False;") + kPassword + u'=' + quoteValue(password);
}

ConnectionSettings Connection::parseConnectionString(const QString &s)
{
    ConnectionSettings settings;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const int eq = s.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString key = s.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && s[i] == u' ')
            ++i;
        QString value;
        if (i < n && (s[i] == u'"' || s[i] == u'\'')) {
            const QChar quote = s[i++];
            while (i < n) {
                if (s[i] == quote) {
                    if (i + 1 < n && s[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            const int semi = s.indexOf(u';', i);
            i = semi < 0 ? n : semi + 1;
        } else {
            const int semi = s.indexOf(u';', i);
            const int end = semi < 0 ? n : semi;
            value = s.mid(i, end - i).trimmed();
            i = end + 1;
        }
        if (key.compare(kDataSource, Qt::CaseInsensitive) == 0)
            settings.dataSource = value;
        else if (key.compare(kPassword, Qt::CaseInsensitive) == 0)
            settings.password = value;
    }
    return settings;
}

void Connection::open()
{
    open(parseConnectionString(connectionString_));
}

void Connection::open(const ConnectionSettings &settings)
{
    openFile(settings, true);
    updateSchemaAtOpen();
}

namespace {

// exact_total(x): the sum of the values that are not Null, as total() takes
// them, rounded once; the result is the ExactSum's state as a blob.
void exactTotalStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto **sum = static_cast<ExactSum **>(sqlite3_aggregate_context(ctx, sizeof(ExactSum *)));
    if (!sum) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (!*sum)
        *sum = new ExactSum;
    (*sum)->add(sqlite3_value_double(argv[0]));
}

void exactTotalFinal(sqlite3_context *ctx)
{
    auto **sum = static_cast<ExactSum **>(sqlite3_aggregate_context(ctx, 0));
    const std::vector<char> bytes = sum && *sum ? (*sum)->bytes() : ExactSum().bytes();
    if (sum)
        delete *sum;
    sqlite3_result_blob(ctx, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

} // namespace

namespace {

// The table of kept totals: one row per kept column, and one per table under
// the name '*' for its row count. Each holds the total of the rows up to the
// row number 至行; the rows after it (those saved since the file was last
// opened) are summed when the totals are read, and folded in at the next
// open. So a save adds no write of its own, and the triggers change the
// totals only for a row up to 至行: one removed or changed, or a number
// taken again after the last rows were removed.
constexpr char kTotalsTable[] = "列合计";
constexpr char kTotalsTableSql[] = "CREATE TABLE IF NOT EXISTS 列合计 (表名 TEXT NOT NULL, 列名 TEXT NOT NULL, "
                                   "至行 INTEGER NOT NULL, 合计 REAL, 误差 REAL, PRIMARY KEY (表名, 列名))";
const std::vector<QString> kTotalsColumns = {QStringLiteral("表名"), QStringLiteral("列名"), QStringLiteral("至行"),
                                             QStringLiteral("合计"), QStringLiteral("误差")};
constexpr char kCountName[] = "*";

QByteArray quotedText(const QString &text)
{
    QByteArray quoted = text.toUtf8();
    quoted.replace('\'', "''");
    return '\'' + quoted + '\'';
}

// Adds x to a kept sum. 合计 takes the rounded sum and 误差 the rounding
// error of each addition (Knuth's two-sum), so that 合计 + 误差 is the sum
// of the column to about twice a double's precision, whatever the order of
// the changes. A sum that is no number becomes Null, and is not used.
QByteArray addToKept(const QString &table, const QString &column, const QByteArray &x)
{
    const QByteArray sum = "(合计 + " + x + ")";
    const QByteArray part = "(" + sum + " - 合计)";
    return "UPDATE 列合计 SET 合计 = " + sum + ", 误差 = 误差 + ((合计 - (" + sum + " - " + part + ")) + (" + x + " - "
           + part + ")) WHERE 表名 = " + quotedText(table) + " AND 列名 = " + quotedText(column) + "; ";
}

// The three triggers of a kept table, by name, as the schema stores them.
std::vector<std::pair<QString, QByteArray>> keptTriggers(const KeptTotalsSpec &spec)
{
    const QByteArray table = quotedName(spec.table);
    const QByteArray upTo = "(SELECT 至行 FROM 列合计 WHERE 表名 = " + quotedText(spec.table) + " AND 列名 = '" + kCountName + "')";
    QByteArray inserted = addToKept(spec.table, QString::fromLatin1(kCountName), "1");
    QByteArray deleted = addToKept(spec.table, QString::fromLatin1(kCountName), "-1");
    QByteArray updated, columns;
    for (const QString &column : spec.columns) {
        const QByteArray name = quotedName(column);
        inserted += addToKept(spec.table, column, "coalesce(new." + name + ", 0)");
        deleted += addToKept(spec.table, column, "-coalesce(old." + name + ", 0)");
        updated += addToKept(spec.table, column, "-coalesce(old." + name + ", 0)")
                   + addToKept(spec.table, column, "coalesce(new." + name + ", 0)");
        columns += (columns.isEmpty() ? "" : ", ") + name;
    }
    const auto trigger = [&](const char *suffix, const QByteArray &when, const char *row, const QByteArray &body) {
        const QString name = spec.table + QString::fromUtf8(suffix);
        return std::pair{name, "CREATE TRIGGER " + quotedName(name) + " AFTER " + when + " ON " + table + " WHEN " + row
                                   + ".rowid <= " + upTo + " BEGIN " + body + "END"};
    };
    return {trigger("_列合计_增", "INSERT", "new", inserted), trigger("_列合计_删", "DELETE", "old", deleted),
            trigger("_列合计_改", "UPDATE OF " + columns, "old", updated)};
}

} // namespace

// The rows' count and sums of a table, after the row number `after`, as the
// kept totals hold them ('*' first); nothing when the engine fails.
std::optional<std::vector<std::pair<QString, ExactSum>>> Connection::rowTotals(const KeptTotalsSpec &spec, qint64 after)
{
    QByteArray sql = "SELECT count(*)";
    for (const QString &column : spec.columns)
        sql += ", exact_total(" + quotedName(column) + ")";
    sql += " FROM " + quotedName(spec.table) + " WHERE rowid > ?1";
    sqlite3_stmt *stmt = nullptr;
    try {
        stmt = acquireStatement(sql);
    } catch (const DbError &) {
        return std::nullopt;
    }
    sqlite3_bind_int64(stmt, 1, after);
    std::optional<std::vector<std::pair<QString, ExactSum>>> totals;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        totals.emplace();
        totals->emplace_back(QString::fromLatin1(kCountName), ExactSum());
        totals->back().second.add(double(sqlite3_column_int64(stmt, 0)));
        for (int i = 0; i < spec.columns.size(); ++i)
            totals->emplace_back(spec.columns[i], ExactSum::fromBytes(sqlite3_column_blob(stmt, i + 1),
                                                                      size_t(sqlite3_column_bytes(stmt, i + 1))));
    }
    releaseStatement(sql, stmt);
    return totals;
}

// The kept rows of a table: the row number they reach and the totals by
// column name ('*' the count); nothing when a row is missing or no number.
std::optional<std::pair<qint64, std::unordered_map<QString, ExactSum>>> Connection::keptRows(const KeptTotalsSpec &spec)
{
    static const QByteArray sql = "SELECT 列名, 至行, 合计, 误差 FROM 列合计 WHERE 表名 = ?1";
    sqlite3_stmt *stmt = nullptr;
    try {
        stmt = acquireStatement(sql);
    } catch (const DbError &) {
        return std::nullopt; // no table of totals
    }
    const QByteArray name = spec.table.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    std::unordered_map<QString, ExactSum> found;
    std::optional<qint64> upTo;
    bool whole = true;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt, 2) == SQLITE_NULL || sqlite3_column_type(stmt, 3) == SQLITE_NULL
            || (upTo && *upTo != sqlite3_column_int64(stmt, 1))) {
            whole = false;
            continue;
        }
        upTo = sqlite3_column_int64(stmt, 1);
        ExactSum sum;
        sum.add(sqlite3_column_double(stmt, 2));
        sum.add(sqlite3_column_double(stmt, 3));
        found[QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))] = sum;
    }
    releaseStatement(sql, stmt);
    if (rc != SQLITE_DONE || !whole || !upTo || !found.count(QString::fromLatin1(kCountName)))
        return std::nullopt;
    for (const QString &column : spec.columns)
        if (!found.count(column))
            return std::nullopt;
    return std::pair{*upTo, std::move(found)};
}

// Whether the file has the triggers of a kept table as this version makes them.
bool Connection::keptTriggersPresent(const KeptTotalsSpec &spec)
{
    static const QByteArray triggerSql = "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1";
    for (const auto &[name, sql] : keptTriggers(spec)) {
        sqlite3_stmt *stmt = acquireStatement(triggerSql);
        const QByteArray bare = name.toUtf8();
        sqlite3_bind_text(stmt, 1, bare.constData(), int(bare.size()), SQLITE_TRANSIENT);
        const bool same = sqlite3_step(stmt) == SQLITE_ROW
                          && QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))) == sql;
        releaseStatement(triggerSql, stmt);
        if (!same)
            return false;
    }
    return true;
}

// Inside the open's transaction: the kept rows of a table written anew, the
// totals of its rows up to upTo. false when the engine fails.
bool Connection::writeKeptRows(const KeptTotalsSpec &spec, qint64 upTo, const std::vector<std::pair<QString, ExactSum>> &totals)
{
    if (sqlite3_exec(db_, ("DELETE FROM 列合计 WHERE 表名 = " + quotedText(spec.table)).constData(), nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return false;
    static const char insertSql[] = "INSERT INTO 列合计 (表名, 列名, 至行, 合计, 误差) VALUES (?1, ?2, ?3, ?4, ?5)";
    const QByteArray table = spec.table.toUtf8();
    for (const auto &[column, sum] : totals) {
        // The sum rounded, and what rounding left of it.
        const double rounded = sum.value();
        ExactSum rest = sum;
        rest.add(-rounded);
        const QByteArray name = column.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, insertSql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return false;
        }
        sqlite3_bind_text(stmt, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 3, upTo);
        if (std::isfinite(rounded)) {
            sqlite3_bind_double(stmt, 4, rounded);
            sqlite3_bind_double(stmt, 5, rest.value());
        }
        const bool inserted = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        if (!inserted)
            return false;
    }
    return true;
}

namespace {

qint64 lastRow(sqlite3 *db, const QString &table)
{
    const QByteArray sql = "SELECT coalesce(max(rowid), 0) FROM " + quotedName(table);
    sqlite3_stmt *stmt = nullptr;
    qint64 last = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        last = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return last;
}

} // namespace

// Inside the open's transaction: the triggers made anew and the table's
// totals counted once, with the write lock held, so no change is missed.
bool Connection::makeKeptTotals(const KeptTotalsSpec &spec)
{
    const auto run = [&](const QByteArray &sql) { return sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    const auto triggers = keptTriggers(spec);
    for (const auto &[name, sql] : triggers)
        if (!run("DROP TRIGGER IF EXISTS " + quotedName(name)))
            return false;
    const qint64 last = lastRow(db_, spec.table);
    if (last < 0 || !run(kTotalsTableSql))
        return false;
    const auto totals = rowTotals(spec, 0);
    if (!totals || !writeKeptRows(spec, last, *totals))
        return false;
    for (const auto &[name, sql] : triggers)
        if (!run(sql))
            return false;
    return true;
}

// Inside the open's transaction: the rows saved since the last open folded
// into the kept totals. true when there were none.
bool Connection::foldKeptTotals(const KeptTotalsSpec &spec)
{
    const auto kept = keptRows(spec);
    const qint64 last = lastRow(db_, spec.table);
    if (!kept || last < 0)
        return false;
    if (last <= kept->first)
        return true;
    auto totals = rowTotals(spec, kept->first);
    if (!totals)
        return false;
    for (auto &[column, sum] : *totals)
        sum.add(kept->second.at(column));
    return writeKeptRows(spec, last, *totals);
}

// The indexes and kept totals this version adds to a file, and the indexes
// it drops, in one transaction. Another program's lock is not waited for: it
// keeps the file as it is, and a later open tries again.
void Connection::updateSchemaAtOpen()
{
    static const QByteArray hasIndex = "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1";
    const auto indexPresent = [&](const QString &index) {
        sqlite3_stmt *stmt = acquireStatement(hasIndex);
        const QByteArray name = index.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const bool present = sqlite3_step(stmt) == SQLITE_ROW;
        releaseStatement(hasIndex, stmt);
        return present;
    };
    QByteArray statements;
    for (const IndexSpec &index : ensuredIndexes_) {
        if (!hasTable(index.table) || indexPresent(index.name))
            continue;
        QByteArray columns;
        for (const QString &column : index.columns)
            columns += (columns.isEmpty() ? "" : ", ") + quotedName(column);
        statements += "CREATE INDEX IF NOT EXISTS " + quotedName(index.name) + " ON " + quotedName(index.table) + " ("
                      + columns + ")" + (index.where.isEmpty() ? QByteArray() : " WHERE " + index.where.toUtf8()) + ';';
    }
    for (const QString &index : std::as_const(retiredIndexes_))
        if (indexPresent(index))
            statements += "DROP INDEX IF EXISTS " + quotedName(index) + ';';
    keptTables_.clear();
    std::vector<const KeptTotalsSpec *> missing, present;
    // A table of totals of another layout goes, with every trigger that writes it.
    const QString totalsTable = QString::fromUtf8(kTotalsTable);
    const bool otherLayout = !keptSpecs_.empty() && hasTable(totalsTable) && columnsOf(totalsTable) != kTotalsColumns;
    if (otherLayout) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%UPDATE 列合计 %'", -1, &stmt,
                           nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            statements += "DROP TRIGGER IF EXISTS "
                          + quotedName(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))) + ';';
        sqlite3_finalize(stmt);
        statements += "DROP TABLE 列合计;";
    }
    for (const KeptTotalsSpec &spec : keptSpecs_) {
        if (!hasTable(spec.table))
            continue;
        // Totals that are no number (a sum overflowed) are counted again.
        const auto kept = !otherLayout && keptTriggersPresent(spec) ? keptRows(spec) : std::nullopt;
        if (kept) {
            keptTables_.push_back(spec.table);
            if (lastRow(db_, spec.table) > kept->first)
                present.push_back(&spec);
        } else {
            missing.push_back(&spec);
        }
    }
    if (statements.isEmpty() && missing.empty() && present.empty())
        return;
    sqlite3_busy_timeout(db_, 0);
    bool made = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    made = made && sqlite3_exec(db_, statements.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const KeptTotalsSpec *spec : missing)
        made = made && makeKeptTotals(*spec);
    for (const KeptTotalsSpec *spec : present)
        made = made && foldKeptTotals(*spec);
    made = made && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!made && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Totals found are right folded or not; those to make only once made.
    if (made)
        for (const KeptTotalsSpec *spec : missing)
            keptTables_.push_back(spec->table);
    sqlite3_busy_timeout(db_, kBusyWaitMs);
}

std::optional<KeptTotals> Connection::keptTotals(const QString &table)
{
    const auto spec = std::find_if(keptSpecs_.begin(), keptSpecs_.end(), [&](const KeptTotalsSpec &s) { return s.table == table; });
    if (spec == keptSpecs_.end() || std::find(keptTables_.begin(), keptTables_.end(), table) == keptTables_.end())
        return std::nullopt;
    auto kept = keptRows(*spec);
    if (!kept)
        return std::nullopt;
    const auto after = rowTotals(*spec, kept->first);
    if (!after)
        return std::nullopt;
    KeptTotals totals;
    for (const auto &[column, sum] : *after) {
        ExactSum whole = kept->second.at(column);
        whole.add(sum);
        if (column == QString::fromLatin1(kCountName))
            totals.count = qint64(whole.value());
        else
            totals.sums.emplace_back(column, whole);
    }
    return totals;
}

void Connection::openFile(const ConnectionSettings &settings, bool rewriteOldFormat)
{
    close();
    const QString path = settings.dataSource;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw DbError(QStringLiteral("找不到数据库文件“%1”。").arg(path));

    const QByteArray nativePath = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw DbError(QStringLiteral("无法打开数据库文件“%1”。").arg(path));
    if (::flock(fd, (settings.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        throw DbError(QStringLiteral("数据库文件“%1”正被其他程序独占使用。").arg(path));
    }

    // The current format first, then the one of databases made before it;
    // only the journal's when an unfinished save left one.
    sqlite3 *db = nullptr;
    bool oldFormat = false;
    DbError failure(QString{});
    const QByteArray key = settings.password.toUtf8();
    const int journal = journalPageSize(nativePath);
    std::vector<int> pageSizes = {dbformat::kPageSize, dbformat::kOldPageSize};
    if (journal == dbformat::kPageSize || journal == dbformat::kOldPageSize)
        pageSizes = {journal};
    if (key.isEmpty())
        failure = DbError(QStringLiteral("没有提供数据库密码。"));
    for (size_t i = 0; i < pageSizes.size() && !key.isEmpty(); ++i) {
        const int rc = openKeyed(nativePath, key, pageSizes[i], &db, &failure);
        oldFormat = rc == SQLITE_OK && pageSizes[i] == dbformat::kOldPageSize;
        if (rc != SQLITE_NOTADB)
            break;
    }
    if (!db) {
        ::close(fd);
        throw DbError(QStringLiteral("无法连接到数据库“%1”：%2").arg(path, failure.message()), failure.code(),
                      failure.detail());
    }
    key_ = key;
    db_ = db;
    sqlite3_create_function_v2(db_, "exact_total", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                               exactTotalStep, exactTotalFinal, nullptr);
    lockFd_ = fd;
    fileName_ = path;
    for (const QString &table : settings.requiredTables) {
        if (!hasTable(table)) {
            close();
            throw DbError(QStringLiteral("数据库文件“%1”中没有表“%2”。").arg(path, table));
        }
    }
    if (!settings.requiredSchema.isEmpty()) {
        for (const auto &[table, columns] : schemaTables(settings.requiredSchema)) {
            const std::vector<QString> present = columnsOf(table);
            for (const QString &column : columns) {
                const bool found = std::any_of(present.begin(), present.end(), [&](const QString &c) {
                    return c.compare(column, Qt::CaseInsensitive) == 0;
                });
                if (!found) {
                    close();
                    throw DbError(present.empty()
                                      ? QStringLiteral("数据库文件“%1”中没有表“%2”。").arg(path, table)
                                      : QStringLiteral("数据库文件“%1”的表“%2”中没有字段“%3”。").arg(path, table, column));
                }
            }
        }
    }
    if (oldFormat && rewriteOldFormat)
        rewriteInCurrentFormat(settings);
}

// An old-format file is rewritten once: exported beside it in the current
// format, checked table by table, flushed, and renamed over the original. A
// kill at any point leaves the whole old file or the whole new one under the
// name; a copy left by an interrupted rewrite is removed at the next start.
// The rewrite needs the file to itself: while another program has it open
// the old format is kept, and a later start tries again.
void Connection::rewriteInCurrentFormat(const ConnectionSettings &settings)
{
    const QString path = fileName_;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // A failed conversion may have dropped the shared lock too.
        if (::flock(lockFd_, LOCK_SH | LOCK_NB) != 0) {
            close();
            throw DbError(QStringLiteral("数据库文件“%1”正被其他程序独占使用。").arg(path));
        }
        return;
    }
    const QString copy = path + QStringLiteral(".rewrite");
    const QByteArray nativeCopy = QFileInfo(copy).absoluteFilePath().toLocal8Bit();
    ::unlink(nativeCopy.constData());
    bool copied = false;
    try {
        exportCopy(copy);
        copied = sameRowsIn(copy);
    } catch (const DbError &) {
        copied = false;
    }
    if (!copied || !replaceFile(copy, path)) {
        ::unlink(nativeCopy.constData());
        ::flock(lockFd_, LOCK_SH);
        return;
    }
    // The name now holds the new file; this handle still reads the old one.
    openFile(settings, false);
}

// Whether the copy at target, read in the current format, has the schema
// and the row count of every table of this database.
bool Connection::sameRowsIn(const QString &target)
{
    sqlite3 *db = handle();
    sqlite3 *copy = nullptr;
    DbError failure(QString{});
    if (openKeyed(QFileInfo(target).absoluteFilePath().toLocal8Bit(), key_, dbformat::kPageSize, &copy, &failure)
        != SQLITE_OK)
        return false;
    std::vector<QByteArray> tables;
    sqlite3_stmt *list = nullptr;
    bool same = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &list, nullptr)
                == SQLITE_OK;
    while (same && sqlite3_step(list) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    same = same && rowCount(db, "sqlite_master") == rowCount(copy, "sqlite_master");
    for (const QByteArray &t : tables) {
        const qint64 n = rowCount(db, t);
        same = same && n >= 0 && n == rowCount(copy, t);
    }
    sqlite3_close(copy);
    return same;
}

void Connection::close()
{
    for (ListModel *list : std::vector<ListModel *>(lists_))
        list->close();
    if (db_) {
        if (inTransaction_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    inTransaction_ = false;
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    fileName_.clear();
    key_.fill('\0');
    key_.clear();
}

sqlite3 *Connection::handle() const
{
    if (!db_)
        throw DbError(QStringLiteral("数据库连接没有打开。"));
    return db_;
}

void Connection::exec(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db_));
        sqlite3_free(err);
        throw dberror::make(sqlite3_extended_errcode(db_), message);
    }
}

bool Connection::hasTable(const QString &name)
{
    static const QByteArray sql = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1";
    sqlite3_stmt *stmt = acquireStatement(sql);
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(stmt, 1, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const DbError error = dberror::fromHandle(db_);
        releaseStatement(sql, stmt);
        throw error;
    }
    releaseStatement(sql, stmt);
    return rc == SQLITE_ROW;
}

bool Connection::lockExclusive()
{
    if (lockFd_ < 0)
        return false;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0)
        return true;
    // A failed conversion may have dropped the shared lock too.
    ::flock(lockFd_, LOCK_SH | LOCK_NB);
    return false;
}

void Connection::unlockExclusive()
{
    if (lockFd_ >= 0)
        ::flock(lockFd_, LOCK_SH);
}

std::vector<QString> Connection::columnsOf(const QString &table)
{
    return tableColumns(handle(), table);
}

bool Connection::passesIntegrityCheck()
{
    static const QByteArray sql = "PRAGMA integrity_check";
    sqlite3_stmt *stmt = acquireStatement(sql);
    // One row "ok" when whole; otherwise a row for each fault, or an error.
    bool whole = false;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        whole = text && std::strcmp(text, "ok") == 0;
    }
    releaseStatement(sql, stmt);
    return whole;
}

void Connection::exportCopy(const QString &target)
{
    sqlite3 *db = handle();
    if (inTransaction_)
        throw DbError(QStringLiteral("事务进行中，不能复制数据库。"));
    // No list keeps a read pending between its slices, so nothing holds the copy up.
    const QByteArray nativeTarget = QFileInfo(target).absoluteFilePath().toLocal8Bit();
    // Made here first so that the copy is private from its first byte; or an
    // empty private file that the caller made for it.
    int fd = ::open(nativeTarget.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = ::open(nativeTarget.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd >= 0
            && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0 || st.st_uid != ::geteuid()
                || (st.st_mode & 077) != 0)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        throw DbError(QStringLiteral("无法创建文件“%1”。").arg(target));
    ::close(fd);

    auto fail = [&](const DbError &error) {
        sqlite3_exec(db, "DETACH DATABASE hotel_copy", nullptr, nullptr, nullptr);
        ::unlink(nativeTarget.constData());
        throw error;
    };
    sqlite3_stmt *attach = nullptr;
    if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS hotel_copy KEY ?2", -1, &attach, nullptr) != SQLITE_OK)
        fail(dberror::fromHandle(db));
    sqlite3_bind_text(attach, 1, nativeTarget.constData(), nativeTarget.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(attach, 2, key_.constData(), key_.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE)
        fail(dberror::fromHandle(db));
    // The copy is written in the current format, whatever this file's is. It
    // needs no journal: a copy that fails half-way is removed, a whole one is
    // flushed below.
    const QByteArray format = "PRAGMA hotel_copy.cipher_page_size=" + QByteArray::number(dbformat::kPageSize)
                              + ";PRAGMA hotel_copy.cache_size=-" + QByteArray::number(dbformat::kCacheKiB)
                              + ";PRAGMA hotel_copy.journal_mode=OFF;PRAGMA hotel_copy.synchronous=OFF";
    if (sqlite3_exec(db, format.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(dberror::fromHandle(db));
    char *err = nullptr;
    if (sqlite3_exec(db, "SELECT sqlcipher_export('hotel_copy')", nullptr, nullptr, &err) != SQLITE_OK) {
        const DbError error = dberror::make(sqlite3_extended_errcode(db), QString::fromUtf8(err ? err : sqlite3_errmsg(db)));
        sqlite3_free(err);
        fail(error);
    }
    // The export keeps the rows' numbers only where it copies a table whole,
    // so the copy's kept totals start again from the first row; its first
    // open counts them.
    sqlite3_stmt *totals = nullptr;
    const bool kept = sqlite3_prepare_v2(db, "SELECT 1 FROM hotel_copy.sqlite_master WHERE type = 'table' AND name = '列合计'", -1,
                                         &totals, nullptr)
                          == SQLITE_OK
                      && sqlite3_step(totals) == SQLITE_ROW;
    sqlite3_finalize(totals);
    if (kept && sqlite3_exec(db, "UPDATE hotel_copy.列合计 SET 至行 = 0, 合计 = 0, 误差 = 0", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(dberror::fromHandle(db));
    if (sqlite3_exec(db, "DETACH DATABASE hotel_copy", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(dberror::fromHandle(db));
    const int out = ::open(nativeTarget.constData(), O_RDWR | O_CLOEXEC);
    const bool flushed = out >= 0 && ::fsync(out) == 0;
    if (out >= 0)
        ::close(out);
    if (!flushed) {
        ::unlink(nativeTarget.constData());
        throw DbError(QStringLiteral("无法写入文件“%1”。").arg(target));
    }
}

bool Connection::replaceFile(const QString &from, const QString &to)
{
    const QFileInfo target(to);
    if (::rename(QFileInfo(from).absoluteFilePath().toLocal8Bit().constData(),
                 target.absoluteFilePath().toLocal8Bit().constData())
        != 0)
        return false;
    // The rename is done and stays done; the flush only makes it last.
    const int fd = ::open(target.absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

void Connection::beginTrans()
{
    if (inTransaction_)
        throw DbError(QStringLiteral("连接已经处于事务之中。"));
    // The write lock is taken here, where the busy wait applies; a deferred
    // begin would fail at once when its read lock could not be upgraded.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    inTransaction_ = true;
}

void Connection::commitTrans()
{
    if (!inTransaction_)
        throw DbError(QStringLiteral("没有可以提交的事务。"));
    exec(QStringLiteral("COMMIT"));
    inTransaction_ = false;
}

void Connection::rollbackTrans()
{
    if (!inTransaction_)
        return;
    inTransaction_ = false;
    // SQLite may already have rolled back after some errors; that is not a failure.
    if (db_ && !sqlite3_get_autocommit(db_))
        exec(QStringLiteral("ROLLBACK"));
}

sqlite3_stmt *Connection::acquireStatement(const QByteArray &sql)
{
    sqlite3 *db = handle();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw dberror::fromHandle(db);
    if (!stmt)
        throw DbError(QStringLiteral("没有可执行的语句。"));
    return stmt;
}

void Connection::releaseStatement(const QByteArray &, sqlite3_stmt *stmt)
{
    sqlite3_finalize(stmt);
}

void Connection::attach(ListModel *list)
{
    lists_.push_back(list);
}

void Connection::detach(ListModel *list)
{
    lists_.erase(std::remove(lists_.begin(), lists_.end(), list), lists_.end());
}
