/*
 * Holds the rows of one table in column stores and serves them to views by row and column. The
 * rows are read in rowid order, up to the largest rowid found at open. open plans the slice
 * statement and reads a first batch; while rows remain, a zero timer lets sliceFromEventLoop read
 * 10 ms slices until the end, announcing the appended rows each time, and fetchAll reads the rest
 * at once. While rows still stream in, counts and column totals come from aggregate statements
 * over the same rows; once all rows are held, they come from memory. Removed rows stay stored, and
 * shown_ maps visible rows to stored ones.
 */
#include "ListModel.h"

#include "Connection.h"
#include "Statement.h"
#include "core/Error.h"
#include "text/DelphiText.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

// Rows an open of a streamed list reads before it returns: more than a screen.
constexpr int kFirstRows = 2048;
// The time a later slice takes from the event loop.
constexpr qint64 kSliceMs = 10;
// How soon a list held by long work looks again.
constexpr int kHeldRetryMs = 50;

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(u'"', QStringLiteral("\"\"")) + QLatin1Char('"');
}

}

// A column's cells: texts in one UTF-8 pool with one length byte a row (the
// longer ones listed apart) and the pool offset of every 64th row; numbers,
// flags, days and times as plain arrays; a bit a row for Null.
struct ListModel::Column {
    // Length byte that stands for a text of 255 bytes or more, whose true length is kept in longs.
    static constexpr uint8_t kLong = 255;

    QString name;
    ColumnType type = ColumnType::Text;
    // One 64-bit word per 64 stored rows; bit row & 63 is set when the cell is Null or could not
    // be read as a day or time.
    std::vector<uint64_t> nulls;
    std::string pool;
    // One byte per stored row; a Null text is stored as empty, so the offsets stay in step.
    std::vector<uint8_t> lengths;
    // Pool offsets of rows 0, 64, 128 and so on: a text's start is its block's start plus the
    // lengths of the rows before it.
    std::vector<size_t> starts;
    // Pairs of stored row and length for the long texts, in row order because rows are appended in
    // order, so length() can binary-search them.
    std::vector<std::pair<int, size_t>> longs;
    // Double columns fill numbers; Boolean, Date (Julian day) and Time (seconds of the day) fill
    // ints.
    std::vector<double> numbers;
    std::vector<int32_t> ints;

    bool isNull(int row) const { return (nulls[static_cast<size_t>(row >> 6)] >> (row & 63)) & 1; }
    // The row's word must already exist; append pushes a new one at each 64th row.
    void setNull(int row) { nulls.back() |= uint64_t(1) << (row & 63); }

    void appendText(int row, const char *p, size_t n)
    {
        if ((row & 63) == 0)
            starts.push_back(pool.size());
        if (n >= kLong) {
            longs.emplace_back(row, n);
            lengths.push_back(kLong);
        } else {
            lengths.push_back(static_cast<uint8_t>(n));
        }
        pool.append(p, n);
    }

    size_t length(int row) const
    {
        const uint8_t n = lengths[static_cast<size_t>(row)];
        if (n != kLong)
            return n;
        return std::lower_bound(longs.begin(), longs.end(), std::make_pair(row, size_t(0)))->second;
    }

    size_t begin(int row) const
    {
        // Example: row 130 starts at starts[2], the offset of row 128, plus the lengths of rows
        // 128 and 129.
        size_t at = starts[static_cast<size_t>(row >> 6)];
        for (int r = row & ~63; r < row; ++r)
            at += length(r);
        return at;
    }

    QString text(int row) const
    {
        return QString::fromUtf8(pool.data() + begin(row), static_cast<qsizetype>(length(row)));
    }

    void append(sqlite3_value *cell, int row)
    {
        if ((row & 63) == 0)
            nulls.push_back(0);
        const bool null = sqlite3_value_type(cell) == SQLITE_NULL;
        if (null)
            setNull(row);
        switch (type) {
        case ColumnType::Text:
            if (null)
                appendText(row, nullptr, 0);
            else
                appendText(row, reinterpret_cast<const char *>(sqlite3_value_text(cell)),
                           static_cast<size_t>(sqlite3_value_bytes(cell)));
            break;
        case ColumnType::Double:
            numbers.push_back(null ? 0.0 : sqlite3_value_double(cell));
            break;
        case ColumnType::Boolean:
            ints.push_back(null ? 0 : sqlite3_value_int64(cell) != 0);
            break;
        case ColumnType::Date: {
            qint64 day = 0;
            // A text that does not parse as an ISO day is kept as Null, with 0 in the array to
            // hold its place.
            if (!null && !parseIsoDay(sqlite3_value_text(cell), sqlite3_value_bytes(cell), day))
                setNull(row);
            ints.push_back(static_cast<int32_t>(day));
            break;
        }
        case ColumnType::Time: {
            int seconds = 0;
            if (!null && !parseIsoTime(sqlite3_value_text(cell), sqlite3_value_bytes(cell), seconds))
                setNull(row);
            ints.push_back(seconds);
            break;
        }
        }
    }

    Value value(int row) const
    {
        if (isNull(row))
            return Value(type, QVariant());
        const size_t r = static_cast<size_t>(row);
        switch (type) {
        case ColumnType::Text:
            return Value(type, text(row));
        case ColumnType::Double:
            return Value(type, numbers[r]);
        case ColumnType::Boolean:
            return Value(type, ints[r] != 0);
        case ColumnType::Date:
            return Value(type, QDate::fromJulianDay(ints[r]));
        case ColumnType::Time:
            return Value(type, QTime::fromMSecsSinceStartOfDay(ints[r] * 1000));
        }
        return Value();
    }

    // Counts capacities rather than sizes, so the figure includes the room the vectors reserved
    // while growing.
    size_t bytes() const
    {
        return nulls.capacity() * sizeof(uint64_t) + pool.capacity() + lengths.capacity()
               + starts.capacity() * sizeof(size_t) + longs.capacity() * sizeof(longs[0])
               + numbers.capacity() * sizeof(double) + ints.capacity() * sizeof(int32_t);
    }
};

ListModel::ListModel(Connection *connection, const QString &name, QObject *parent)
    : QObject(parent), connection_(connection), name_(name)
{
    connection_->attach(this);
}

ListModel::~ListModel()
{
    connection_->detach(this);
}

void ListModel::bindSource(Statement &statement) const
{
    for (const auto &[name, value] : params_)
        statement.bind(name, value);
    if (sqlite3_bind_parameter_index(statement.handle(), ":_end") != 0)
        statement.bind(QStringLiteral("_end"), endKey_);
}

void ListModel::open(const QString &table, const QString &condition, const Params &params, const QString &columns)
{
    close();
    // Kept so that reopen can run the same open again and the aggregates can rebuild the same
    // filter.
    table_ = table;
    condition_ = condition;
    params_ = params;
    selected_ = columns;
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" and (%1)").arg(condition);
    std::vector<std::unique_ptr<Column>> held;
    try {
        {
            // Rows saved after this point have larger rowids and are left out, because every slice
            // and every aggregate binds endKey_ to :_end.
            Statement last(*connection_, QStringLiteral("select max(rowid) from %1").arg(quoted(table)));
            last.step();
            endKey_ = static_cast<qint64>(last.column(0).asFloat());
        }
        // Each slice goes on from the last row held, so it must read in row
        // order; where the engine would sort for it, the rows are read from the
        // table itself.
        const auto sliceSql = [&](bool indexed) {
            return QStringLiteral("select rowid, %1 from %2%3 where rowid > :_after and rowid <= :_end%4 order by rowid")
                .arg(columns, quoted(table), indexed ? QString() : QStringLiteral(" not indexed"), where);
        };
        sliceSql_ = sliceSql(true);
        {
            // The plan is asked with :_after at 0. A sort for the ORDER BY shows up in the plan's
            // detail column (3).
            Statement plan(*connection_, QStringLiteral("explain query plan ") + sliceSql_);
            bindSource(plan);
            plan.bind(QStringLiteral("_after"), 0);
            while (plan.step())
                if (plan.column(3).asString().contains(QStringLiteral("ORDER BY")))
                    sliceSql_ = sliceSql(false);
        }
        Statement shape(*connection_, sliceSql_);
        sqlite3_stmt *stmt = shape.handle();
        // Column 0 is the rowid that the slices go on from, so it gets no Column.
        for (int i = 1, n = sqlite3_column_count(stmt); i < n; ++i) {
            auto c = std::make_unique<Column>();
            c->name = QString::fromUtf8(sqlite3_column_name(stmt, i));
            c->type = columnTypeOf(sqlite3_column_decltype(stmt, i), SQLITE_TEXT);
            held.push_back(std::move(c));
        }
    } catch (...) {
        table_.clear();
        throw;
    }
    // The new columns replace the old ones only after the statements were planned and shaped; a
    // failure before this point leaves table_ empty.
    columns_ = std::move(held);
    // The smallest int64, so the first slice takes every row, negative rowids included.
    lastKey_ = std::numeric_limits<qint64>::min();
    fetching_ = true;
    try {
        // A streamed list reads 2048 rows now and the rest in slices; any other list reads every
        // row here.
        readSlice(0, streamed_ ? kFirstRows : std::numeric_limits<int>::max());
    } catch (...) {
        clearRows();
        table_.clear();
        throw;
    }
    emit aboutToReset();
    current_ = rows_ > 0 ? 0 : -1;
    active_ = true;
    emit reset();
    emit currentRowChanged(current_);
    // A zero timer: the next slice runs once the event loop has handled what is already queued.
    if (fetching_)
        slice_.start(0, this);
}

void ListModel::reopen()
{
    const QString table = table_, condition = condition_, columns = selected_;
    const Params params = params_;
    open(table, condition, params, columns);
}

// Reads up to limit rows after lastKey_ and appends them to every column, stopping early once ms
// is spent. It returns false and ends fetching when the statement has no more rows. Each call
// makes its own statement, so none is left open between slices.
bool ListModel::readSlice(qint64 ms, int limit)
{
    QElapsedTimer clock;
    clock.start();
    Statement s(*connection_, sliceSql_);
    bindSource(s);
    s.bind(QStringLiteral("_after"), lastKey_);
    sqlite3_stmt *stmt = s.handle();
    const int n = static_cast<int>(columns_.size());
    for (int k = 0; k < limit; ++k) {
        // The clock is looked at only on every 64th row, so a slice may run a little past ms.
        if (ms > 0 && (k & 63) == 63 && clock.elapsed() >= ms)
            return true;
        if (!s.step()) {
            fetching_ = false;
            return false;
        }
        if (rows_ == std::numeric_limits<int>::max())
            throw DbError(QStringLiteral("查询结果过大。"));
        // The stored index counts removed rows too, so a new row never takes a removed row's
        // place: with 5 rows read and one removed, the next row is stored at 5.
        const int storedRow = rows_ + removed_;
        for (int i = 0; i < n; ++i)
            columns_[static_cast<size_t>(i)]->append(sqlite3_column_value(stmt, i + 1), storedRow);
        lastKey_ = sqlite3_column_int64(stmt, 0);
        // Once a row has been removed, shown_ lists every visible row, so new rows join it; while
        // it is empty, visible and stored rows are the same.
        if (!shown_.empty())
            shown_.push_back(storedRow);
        ++rows_;
    }
    return true;
}

// Tells the views of the rows appended since first and, when fetching has ended, of that end.
void ListModel::announce(int first)
{
    if (!fetching_) {
        // The footers follow from the rows held from now on.
        sums_.clear();
        totalsKnown_ = false;
    }
    if (rows_ > first) {
        emit rowsAboutToBeAppended(first, rows_ - 1);
        emit rowsAppended(first, rows_ - 1);
    }
    if (!fetching_)
        emit fetchFinished();
}

void ListModel::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != slice_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    slice_.stop();
    sliceFromEventLoop();
}

void ListModel::sliceFromEventLoop()
{
    if (!fetching_)
        return;
    // While the list is held its rows must not change, so the slice waits and tries again every 50
    // ms.
    if (held_ > 0) {
        slice_.start(kHeldRetryMs, this);
        return;
    }
    const int first = rows_;
    try {
        readSlice(kSliceMs, std::numeric_limits<int>::max());
    } catch (const std::exception &e) {
        // The rows cannot be completed: the list is closed rather than shown short.
        const QString message = operatorText(e);
        close();
        emit fetchFailed(message);
        return;
    }
    announce(first);
    if (fetching_)
        slice_.start(0, this);
}

void ListModel::fetchAll()
{
    if (!fetching_)
        return;
    // The timer is stopped so that no slice from the event loop runs after the rows are complete.
    slice_.stop();
    const int first = rows_;
    try {
        readSlice(0, std::numeric_limits<int>::max());
    } catch (...) {
        close();
        throw;
    }
    announce(first);
}

void ListModel::close()
{
    slice_.stop();
    fetching_ = false;
    // A list that was never opened, or is already closed, emits nothing.
    if (!active_)
        return;
    emit aboutToReset();
    clearRows();
    active_ = false;
    emit reset();
    emit currentRowChanged(current_);
}

void ListModel::clearRows()
{
    columns_.clear();
    shown_.clear();
    removed_ = 0;
    rows_ = 0;
    current_ = -1;
    totalsKnown_ = false;
    count_ = 0;
    sums_.clear();
}

int ListModel::totalRowCount() const
{
    // While fetching, rows_ counts only the rows read so far, so the count comes from the
    // database.
    if (!fetching_)
        return rows_;
    totals();
    return count_;
}

double ListModel::columnTotal(int column) const
{
    // Sums are cached per column until fetching ends or the list is cleared, and removeRow keeps
    // the cached ones current.
    const auto it = sums_.find(column);
    if (it != sums_.end())
        return it->second.value();
    const Column &c = col(column);
    ExactSum sum;
    if (fetching_) {
        // exact_total hands back an ExactSum state as a blob, so the partial results combine with
        // no rounding.
        const auto total = [&](const QString &value, Rows rows) {
            Statement s(*connection_, aggregateSql(QStringLiteral("exact_total(%1)").arg(value), rows));
            bindSource(s);
            s.step();
            sqlite3_stmt *stmt = s.handle();
            return ExactSum::fromBytes(sqlite3_column_blob(stmt, 0), static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        };
        const QString name = quoted(c.name);
        if (condition_.isEmpty()) {
            // The table's total plus the negated later rows leaves exactly the rows of the open: a
            // table sum of 100.5 with later rows summing to 0.5 gives 100.
            sum = total(name, Rows::All);
            sum.add(total(QStringLiteral("-") + name, Rows::Later));
        }
        // An infinity among the later rows leaves no difference to take.
        if (!condition_.isEmpty() || !std::isfinite(sum.value()))
            sum = total(name, Rows::Open);
    } else {
        // Once every row is held, the sum is taken in memory and Nulls are skipped.
        for (int r = 0; r < rows_; ++r)
            if (!isNull(r, column))
                sum.add(number(r, column));
    }
    sums_[column] = sum;
    return sum.value();
}

// Without a condition the rows of the open are the table's less those saved
// later: the engine counts a table by its pages and sums a column from the
// index that holds it, with no filter to test on each row, and the later
// rows are found by their numbers.
QString ListModel::aggregateSql(const QString &aggregate, Rows rows) const
{
    QString sql = QStringLiteral("select %1 from %2").arg(aggregate, quoted(table_));
    // Later rows are those saved after the open, with rowids past endKey_.
    if (rows == Rows::Later)
        return sql + QStringLiteral(" where rowid > :_end");
    if (rows == Rows::Open) {
        // The row number is a filter, not the way in.
        sql += QStringLiteral(" where +rowid <= :_end");
        if (!condition_.isEmpty())
            sql += QStringLiteral(" and (%1)").arg(condition_);
    }
    return sql;
}

void ListModel::totals() const
{
    if (totalsKnown_)
        return;
    const auto count = [&](Rows rows) {
        Statement s(*connection_, aggregateSql(QStringLiteral("count(*)"), rows));
        bindSource(s);
        s.step();
        return static_cast<int>(sqlite3_column_int64(s.handle(), 0));
    };
    // Example: a table of 1000 rows, 20 of them saved after the open, counts 980.
    count_ = condition_.isEmpty() ? count(Rows::All) - count(Rows::Later) : count(Rows::Open);
    totalsKnown_ = true;
}

const ListModel::Column &ListModel::col(int column) const
{
    if (column < 0 || column >= columnCount())
        throw DbError(QStringLiteral("%1: 列号 %2 超出范围。").arg(name_).arg(column));
    return *columns_[static_cast<size_t>(column)];
}

QString ListModel::columnName(int column) const
{
    return col(column).name;
}

ColumnType ListModel::columnType(int column) const
{
    return col(column).type;
}

int ListModel::columnIndex(const QString &name) const
{
    for (int i = 0; i < columnCount(); ++i)
        if (columns_[static_cast<size_t>(i)]->name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ListModel::setCurrentRow(int row)
{
    // Any row out of range, below -1 as well as past the end, goes to the last row, or to -1 when
    // there are none: with 10 rows, 15 and -5 both give 9.
    if (row < -1 || row >= rows_)
        row = rows_ > 0 ? rows_ - 1 : -1;
    if (row == current_)
        return;
    current_ = row;
    emit currentRowChanged(current_);
}

void ListModel::next()
{
    // Before stepping past the last row read, the rest of the rows is read, so next does not stop
    // at the end of a slice.
    if (fetching_ && current_ >= rows_ - 1)
        fetchAll();
    // The current row may reach rows_, one past the last row.
    if (current_ >= 0 && current_ < rows_) {
        ++current_;
        emit currentRowChanged(current_);
    }
}

Value ListModel::field(const QString &name) const
{
    // Names match without regard to case, and the first match wins.
    const int c = columnIndex(name);
    if (c < 0)
        throw DbError(QStringLiteral("%1：找不到字段“%2”。").arg(name_, name));
    if (eof())
        throw DbError(QStringLiteral("%1: 没有当前记录。").arg(name_));
    return value(current_, c);
}

Value ListModel::value(int row, int column) const
{
    return col(column).value(stored(row));
}

bool ListModel::isNull(int row, int column) const
{
    return col(column).isNull(stored(row));
}

QString ListModel::text(int row, int column) const
{
    return value(row, column).asString();
}

double ListModel::number(int row, int column) const
{
    const Column &c = col(column);
    const int r = stored(row);
    // Double cells are read directly, without building a Value, and a Null counts as 0.
    if (c.type == ColumnType::Double)
        return c.isNull(r) ? 0.0 : c.numbers[static_cast<size_t>(r)];
    return c.value(r).asFloat();
}

bool ListModel::boolean(int row, int column) const
{
    return value(row, column).asBoolean();
}

QDate ListModel::date(int row, int column) const
{
    return value(row, column).asDate();
}

QTime ListModel::time(int row, int column) const
{
    return value(row, column).asTime();
}

// Gives every visible row an id into values; ids follow the order in which each text is first met.
std::vector<uint32_t> ListModel::distinctTexts(int column, std::vector<QString> &values) const
{
    const Column &c = col(column);
    values.clear();
    std::vector<uint32_t> ids(static_cast<size_t>(rows_));
    // Columns of other types are compared by their text, row by row.
    if (c.type != ColumnType::Text) {
        std::map<QString, uint32_t> seen;
        for (int r = 0; r < rows_; ++r) {
            const auto [it, added] = seen.emplace(text(r, column), static_cast<uint32_t>(values.size()));
            if (added)
                values.push_back(it->first);
            ids[static_cast<size_t>(r)] = it->second;
        }
        return ids;
    }
    // Stored rows in order, each text's offset following from the one before.
    const int storedRows = static_cast<int>(c.lengths.size());
    std::vector<uint32_t> byStored(static_cast<size_t>(storedRows));
    std::unordered_map<std::string_view, uint32_t> seen;
    uint32_t nullId = std::numeric_limits<uint32_t>::max();
    size_t at = 0;
    // Walks every stored row, removed ones too, because each offset depends on all the texts
    // before it; Null texts are empty, so at stays in step.
    for (int sr = 0; sr < storedRows; ++sr) {
        const size_t n = c.length(sr);
        // The key views the pool itself, which does not change during this call.
        const std::string_view key(c.pool.data() + at, n);
        at += n;
        uint32_t id;
        // All Nulls share one id whose value is an empty string, kept apart from the id of a real
        // empty text.
        if (c.isNull(sr)) {
            if (nullId == std::numeric_limits<uint32_t>::max()) {
                nullId = static_cast<uint32_t>(values.size());
                values.emplace_back();
            }
            id = nullId;
        } else {
            const auto [it, added] = seen.emplace(key, static_cast<uint32_t>(values.size()));
            if (added)
                values.push_back(QString::fromUtf8(key.data(), static_cast<qsizetype>(n)));
            id = it->second;
        }
        byStored[static_cast<size_t>(sr)] = id;
    }
    for (int r = 0; r < rows_; ++r)
        ids[static_cast<size_t>(r)] = byStored[static_cast<size_t>(stored(r))];
    return ids;
}

void ListModel::removeRow(int row)
{
    if (row < 0 || row >= rows_)
        return;
    // The sums lose the row's values instead of being summed again.
    for (auto &[column, sum] : sums_)
        if (!isNull(row, column))
            sum.add(-number(row, column));
    // Rows after the removed one move up by one, so a current row past it keeps its record.
    int current = current_ > row ? current_ - 1 : current_;
    emit rowAboutToBeRemoved(row);
    // The first removal builds shown_ as the identity; the removed row's cells stay in the
    // columns.
    if (shown_.empty()) {
        shown_.resize(static_cast<size_t>(rows_));
        for (int i = 0; i < rows_; ++i)
            shown_[static_cast<size_t>(i)] = i;
    }
    // Example: with 5 rows, removing row 1 leaves shown_ as {0, 2, 3, 4}, rows_ at 4 and removed_
    // at 1.
    shown_.erase(shown_.begin() + row);
    ++removed_;
    --rows_;
    // A count that was taken from the database loses the row as well.
    if (totalsKnown_)
        --count_;
    emit rowRemoved(row);
    // A current row on the removed one keeps its index, which now holds the next row; past the end
    // it goes to the last row, or to -1 when none are left.
    current = std::min(current, rows_ - 1);
    current_ = -2; // always tell the views
    setCurrentRow(current);
}

size_t ListModel::memoryUsed() const
{
    // Counts the map of visible rows, each Column object, and each column's capacity.
    size_t total = shown_.capacity() * sizeof(int);
    for (const auto &c : columns_)
        total += sizeof(Column) + c->bytes();
    return total;
}
