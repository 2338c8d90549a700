#include "Query.h"

#include "Connection.h"
#include "EngineError.h"
#include "core/Error.h"
#include "text/DelphiText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <sys/mman.h>

namespace {

constexpr int32_t kNoDay = std::numeric_limits<int32_t>::min();

ColumnType typeFromDeclared(const char *declared, int storageClass)
{
    if (declared) {
        const QByteArray d = QByteArray(declared).toUpper();
        if (d.contains("BOOL"))
            return ColumnType::Boolean;
        if (d.contains("DATE"))
            return ColumnType::Date;
        if (d.contains("TIME"))
            return ColumnType::Time;
        if (d.contains("CHAR") || d.contains("TEXT") || d.contains("CLOB"))
            return ColumnType::Text;
        if (d.contains("DOUB") || d.contains("REAL") || d.contains("FLOA") || d.contains("INT")
            || d.contains("NUM") || d.contains("DEC") || d.contains("CURR"))
            return ColumnType::Double;
    }
    // An expression: its first value tells.
    return (storageClass == SQLITE_INTEGER || storageClass == SQLITE_FLOAT) ? ColumnType::Double : ColumnType::Text;
}

int digits(const unsigned char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// "yyyy-MM-dd", optionally followed by a time of day.
int32_t parseIsoDay(const unsigned char *p, int n)
{
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return kNoDay;
    const int y = digits(p, 4), m = digits(p + 5, 2), d = digits(p + 8, 2);
    const QDate date(y, m, d);
    return date.isValid() ? static_cast<int32_t>(date.toJulianDay()) : kNoDay;
}

// "HH:mm:ss", also as the time part of "yyyy-MM-dd HH:mm:ss".
int32_t parseIsoTime(const unsigned char *p, int n)
{
    if (n >= 19 && p[10] == ' ') {
        p += 11;
        n -= 11;
    }
    if (n < 8 || p[2] != ':' || p[5] != ':')
        return kNoDay;
    const int h = digits(p, 2), m = digits(p + 3, 2), s = digits(p + 6, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return kNoDay;
    return h * 3600 + m * 60 + s;
}

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

bool textToBoolean(const QString &s)
{
    const QString t = s.trimmed();
    if (!t.isEmpty()) {
        const QChar c = t[0].toUpper();
        if (c == u'T' || c == u'Y')
            return true;
        if (c == u'F' || c == u'N')
            return false;
    }
    throw ConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
}

// The statement's shape, read from it once. Parameters follow from the text
// alone; columns change only with a table's definition (never while the
// program runs; a restore reopens the connection), which a re-prepared
// statement shows in its column count.
const StatementShape &shapeOf(Connection *connection, sqlite3_stmt *stmt)
{
    StatementShape &shape = connection->shapeOf(stmt);
    if (shape.known && static_cast<int>(shape.columns.size()) == sqlite3_column_count(stmt))
        return shape;
    shape = StatementShape();
    for (int i = 1, n = sqlite3_bind_parameter_count(stmt); i <= n; ++i) {
        const char *raw = sqlite3_bind_parameter_name(stmt, i);
        shape.parameters.push_back(raw ? QString::fromUtf8(raw + 1) : QString());
    }
    for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i) {
        shape.columns.push_back(QString::fromUtf8(sqlite3_column_name(stmt, i)));
        const char *declared = sqlite3_column_decltype(stmt, i);
        shape.types.push_back(declared ? static_cast<int>(typeFromDeclared(declared, SQLITE_NULL)) : -1);
    }
    shape.known = true;
    return shape;
}

} // namespace

// An append-only array: a small first block that grows like a vector, then
// fixed 2 MiB blocks that never move, advised to use transparent huge pages.
template <typename T>
class Blocks {
public:
    static constexpr size_t kHead = (size_t(64) << 10) / sizeof(T);
    static constexpr size_t kPer = (size_t(2) << 20) / sizeof(T);

    size_t size() const { return size_; }
    void clear() { head_.clear(); blocks_.clear(); size_ = 0; }
    void assign(size_t n, T v) { clear(); for (size_t i = 0; i < n; ++i) push_back(v); }
    T &back() { return at(size_ - 1); }
    const T &operator[](size_t i) const { return const_cast<Blocks *>(this)->at(i); }
    void push_back(T v)
    {
        if (size_ < kHead)
            head_.push_back(v);
        else
            slot(size_) = v;
        ++size_;
    }
    void append(const T *p, size_t n)
    {
        if (n > 0 && size_ < kHead) {
            const size_t k = std::min(n, kHead - size_);
            head_.insert(head_.end(), p, p + k);
            p += k;
            n -= k;
            size_ += k;
        }
        while (n > 0) {
            T *dst = &slot(size_);
            const size_t k = std::min(n, kPer - (size_ - kHead) % kPer);
            std::memcpy(dst, p, k * sizeof(T));
            size_ += k;
            p += k;
            n -= k;
        }
    }
    void copy(size_t begin, size_t end, T *out) const
    {
        for (size_t i = begin; i < end; ++i)
            *out++ = (*this)[i];
    }
    const T *span(size_t begin, size_t end) const
    {
        if (end <= kHead)
            return head_.data() + begin;
        if (begin < kHead || (begin - kHead) / kPer != (end - 1 - kHead) / kPer)
            return nullptr;
        return blocks_[(begin - kHead) / kPer].get() + (begin - kHead) % kPer;
    }
    size_t bytes() const { return head_.capacity() * sizeof(T) + blocks_.size() * kPer * sizeof(T); }

private:
    struct Free {
        void operator()(T *p) const { std::free(p); }
    };
    T &at(size_t i)
    {
        if (i < kHead)
            return head_[i];
        return blocks_[(i - kHead) / kPer].get()[(i - kHead) % kPer];
    }
    T &slot(size_t i)
    {
        const size_t b = (i - kHead) / kPer;
        if (b == blocks_.size()) {
            void *p = std::aligned_alloc(kPer * sizeof(T), kPer * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            madvise(p, kPer * sizeof(T), MADV_HUGEPAGE);
            blocks_.emplace_back(static_cast<T *>(p));
        }
        return blocks_[b].get()[(i - kHead) % kPer];
    }

    std::vector<T> head_;
    std::vector<std::unique_ptr<T, Free>> blocks_;
    size_t size_ = 0;
};

// Rows are kept column by column: texts in one byte pool per column, numbers,
// flags, days and times as plain arrays, and one bit per value for Null.
struct Query::Column {
    QString name;
    ColumnType type = ColumnType::Text;
    bool typeKnown = false;
    std::vector<uint64_t> nulls;
    Blocks<char> pool;
    Blocks<uint32_t> ends;
    Blocks<double> numbers;
    Blocks<int32_t> ints;

    bool isNull(int row) const { return (nulls[row >> 6] >> (row & 63)) & 1; }

    // Empty, keeping the small buffers for the next result.
    void reset()
    {
        type = ColumnType::Text;
        typeKnown = false;
        nulls.clear();
        pool.clear();
        ends.clear();
        numbers.clear();
        ints.clear();
    }

    void append(sqlite3_stmt *stmt, int i, int row)
    {
        if ((row & 63) == 0)
            nulls.push_back(0);
        // One call into the statement per cell; the value is read on this
        // connection's thread only, as a connection always is here.
        sqlite3_value *value = sqlite3_column_value(stmt, i);
        const int storage = sqlite3_value_type(value);
        const bool null = storage == SQLITE_NULL;
        if (null)
            nulls.back() |= uint64_t(1) << (row & 63);
        switch (type) {
        case ColumnType::Text:
            if (!null) {
                const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(value));
                pool.append(p, static_cast<size_t>(sqlite3_value_bytes(value)));
                if (pool.size() > std::numeric_limits<uint32_t>::max())
                    throw DbError(QStringLiteral("查询结果过大。"));
            }
            ends.push_back(static_cast<uint32_t>(pool.size()));
            break;
        case ColumnType::Double:
            numbers.push_back(null ? 0.0 : sqlite3_value_double(value));
            break;
        case ColumnType::Boolean:
            ints.push_back(null ? 0 : (sqlite3_value_int64(value) != 0));
            break;
        case ColumnType::Date:
        case ColumnType::Time: {
            int32_t v = kNoDay;
            if (!null) {
                const unsigned char *p = sqlite3_value_text(value);
                const int n = sqlite3_value_bytes(value);
                v = type == ColumnType::Date ? parseIsoDay(p, n) : parseIsoTime(p, n);
                if (v == kNoDay)
                    nulls.back() |= uint64_t(1) << (row & 63);
            }
            ints.push_back(v);
            break;
        }
        }
    }

    QString text(int row) const
    {
        const size_t begin = row == 0 ? 0 : ends[row - 1], end = ends[row];
        if (begin == end)
            return QString::fromUtf8("", 0);
        if (const char *p = pool.span(begin, end))
            return QString::fromUtf8(p, static_cast<qsizetype>(end - begin));
        std::string joined(end - begin, '\0');
        pool.copy(begin, end, joined.data());
        return QString::fromUtf8(joined.data(), static_cast<qsizetype>(joined.size()));
    }

    size_t bytes() const
    {
        return nulls.capacity() * sizeof(uint64_t) + pool.bytes() + ends.bytes() + numbers.bytes() + ints.bytes();
    }
};

Query::Query(Connection *connection, const QString &name, QObject *parent) : QObject(parent), connection_(connection)
{
    setObjectName(name);
    connection_->attach(this);
}

Query::~Query()
{
    connection_->detach(this);
}

void Query::setSql(const QString &sql)
{
    if (sql_ != sql || sqlUtf8_.isEmpty()) {
        sql_ = sql;
        sqlUtf8_ = sql.toUtf8();
    }
    params_.clear();
}

Query &Query::prepareStatement(const QString &sql, std::initializer_list<std::pair<QString, QVariant>> params)
{
    close();
    setSql(sql);
    for (const auto &[name, value] : params)
        setParam(name, value);
    return *this;
}

void Query::setParam(const QString &name, const QVariant &value)
{
    params_[name] = value;
}

QVariant Query::param(const QString &name) const
{
    const auto it = params_.find(name);
    return it == params_.end() ? QVariant() : it->second;
}

void Query::bindAll(sqlite3_stmt *stmt, const std::vector<QString> &names)
{
    const int count = static_cast<int>(names.size());
    for (int i = 1; i <= count; ++i) {
        const QString &name = names[static_cast<size_t>(i - 1)];
        const auto it = params_.find(name);
        if (it == params_.end())
            throw DbError(QStringLiteral("%1：参数 %2 没有值。").arg(objectName(), name));
        const QVariant &v = it->second;
        int rc = SQLITE_OK;
        if (!v.isValid()) {
            rc = sqlite3_bind_null(stmt, i);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt, i, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, i, v.toDouble());
                break;
            case QMetaType::QDate:
                rc = sqlite3_bind_text(stmt, i, v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData(),
                                       -1, SQLITE_TRANSIENT);
                break;
            case QMetaType::QTime:
                rc = sqlite3_bind_text(stmt, i, v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8().constData(),
                                       -1, SQLITE_TRANSIENT);
                break;
            case QMetaType::QDateTime:
                rc = sqlite3_bind_text(stmt, i,
                                       v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(),
                                       -1, SQLITE_TRANSIENT);
                break;
            default: {
                const QByteArray s = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, i, s.constData(), s.size(), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            throw dberror::fromHandle(connection_->handle());
    }
}

void Query::open()
{
    close();
    const QByteArray text = sqlUtf8_;
    sqlite3_stmt *stmt = connection_->acquireStatement(text);
    std::vector<std::unique_ptr<Column>> columns;
    int rows = 0;
    try {
        bindAll(stmt, shapeOf(connection_, stmt).parameters);
        // A statement re-prepared for a changed table shows its new columns
        // only once stepped.
        int rc = sqlite3_step(stmt);
        const StatementShape &shape = shapeOf(connection_, stmt);
        const int n = static_cast<int>(shape.columns.size());
        for (int i = 0; i < n; ++i) {
            std::unique_ptr<Column> c;
            if (spare_.empty()) {
                c = std::make_unique<Column>();
            } else {
                c = std::move(spare_.back());
                spare_.pop_back();
            }
            c->name = shape.columns[static_cast<size_t>(i)];
            if (shape.types[static_cast<size_t>(i)] >= 0) {
                c->type = static_cast<ColumnType>(shape.types[static_cast<size_t>(i)]);
                c->typeKnown = true;
            }
            columns.push_back(std::move(c));
        }
        for (;; rc = sqlite3_step(stmt)) {
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throw dberror::fromHandle(connection_->handle());
            if (rows == std::numeric_limits<int>::max())
                throw DbError(QStringLiteral("查询结果过大。"));
            for (int i = 0; i < n; ++i) {
                Column &c = *columns[i];
                if (!c.typeKnown) {
                    // An expression column takes the type of its first value; Nulls
                    // before it are kept alike by every type.
                    const int storage = sqlite3_column_type(stmt, i);
                    if (storage != SQLITE_NULL) {
                        const ColumnType t = typeFromDeclared(nullptr, storage);
                        if (t != c.type) {
                            c.type = t;
                            c.ends.clear();
                            c.numbers.assign(static_cast<size_t>(rows), 0.0);
                        }
                        c.typeKnown = true;
                    }
                }
                c.append(stmt, i, rows);
            }
            ++rows;
        }
    } catch (...) {
        connection_->releaseStatement(text, stmt);
        throw;
    }
    connection_->releaseStatement(text, stmt);

    emit aboutToReset();
    columns_ = std::move(columns);
    shown_.clear();
    rows_ = rows;
    current_ = rows > 0 ? 0 : -1;
    active_ = true;
    emit reset();
    emit currentRowChanged(current_);
}

int Query::execSql()
{
    close();
    const QByteArray text = sqlUtf8_;
    sqlite3_stmt *stmt = connection_->acquireStatement(text);
    int rc;
    std::optional<DbError> error;
    try {
        bindAll(stmt, shapeOf(connection_, stmt).parameters);
        rc = sqlite3_step(stmt);
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE)
            error = dberror::fromHandle(connection_->handle());
    } catch (...) {
        connection_->releaseStatement(text, stmt);
        throw;
    }
    const int changed = sqlite3_changes(connection_->handle());
    connection_->releaseStatement(text, stmt);
    if (error)
        throw *error;
    return changed;
}

void Query::close()
{
    if (!active_)
        return;
    emit aboutToReset();
    clearRows();
    active_ = false;
    emit reset();
    emit currentRowChanged(current_);
}

void Query::clearRows()
{
    // A lookup's few rows leave buffers worth keeping; a list's are freed.
    constexpr int kSpareRows = 16;
    constexpr size_t kSpareColumns = 64;
    if (rows_ <= kSpareRows) {
        for (std::unique_ptr<Column> &c : columns_) {
            if (spare_.size() == kSpareColumns)
                break;
            c->reset();
            spare_.push_back(std::move(c));
        }
    }
    columns_.clear();
    shown_.clear();
    rows_ = 0;
    current_ = -1;
}

QString Query::columnName(int column) const
{
    return col(column).name;
}

ColumnType Query::columnType(int column) const
{
    return col(column).type;
}

int Query::columnIndex(const QString &name) const
{
    // Case folding keeps the length, so only names of the same length can match.
    for (size_t i = 0; i < columns_.size(); ++i) {
        const QString &n = columns_[i]->name;
        if (n.size() == name.size() && (n == name || n.compare(name, Qt::CaseInsensitive) == 0))
            return static_cast<int>(i);
    }
    return -1;
}

void Query::setCurrentRow(int row)
{
    if (row < -1 || row >= rows_)
        row = rows_ > 0 ? rows_ - 1 : -1;
    if (row == current_)
        return;
    current_ = row;
    emit currentRowChanged(current_);
}

void Query::next()
{
    if (current_ >= 0 && current_ < rows_) {
        ++current_;
        emit currentRowChanged(current_);
    }
}

Field Query::field(const QString &name) const
{
    const int c = columnIndex(name);
    if (c < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    if (eof())
        throw DbError(QStringLiteral("%1: 没有当前记录。").arg(objectName()));
    return Field(this, current_, c);
}

const Query::Column &Query::col(int column) const
{
    if (column < 0 || column >= columnCount())
        throw DbError(QStringLiteral("%1: 列号 %2 超出范围。").arg(objectName()).arg(column));
    return *columns_[column];
}

bool Query::isNull(int shownRow, int column) const
{
    const int r = stored(shownRow);
    return col(column).isNull(r);
}

QString Query::text(int shownRow, int column) const
{
    const int r = stored(shownRow);
    const Column &c = col(column);
    if (c.isNull(r))
        return QString();
    switch (c.type) {
    case ColumnType::Text:
        return c.text(r);
    case ColumnType::Double:
        return dtext::floatToText(c.numbers[r]);
    case ColumnType::Boolean:
        return boolText(c.ints[r] != 0);
    case ColumnType::Date:
        return dtext::shortDateText(QDate::fromJulianDay(c.ints[r]));
    case ColumnType::Time:
        return dtext::longTimeText(QTime::fromMSecsSinceStartOfDay(c.ints[r] * 1000));
    }
    return QString();
}

double Query::number(int shownRow, int column) const
{
    const int r = stored(shownRow);
    const Column &c = col(column);
    if (c.isNull(r))
        return 0.0;
    switch (c.type) {
    case ColumnType::Double:
        return c.numbers[r];
    case ColumnType::Boolean:
        return c.ints[r] ? -1.0 : 0.0;
    case ColumnType::Text:
        return dtext::textToFloat(c.text(r));
    case ColumnType::Date:
    case ColumnType::Time:
        break;
    }
    throw ConvertError(QStringLiteral("%1: 字段 %2 不是数值。").arg(objectName(), c.name));
}

bool Query::boolean(int shownRow, int column) const
{
    const int r = stored(shownRow);
    const Column &c = col(column);
    if (c.isNull(r))
        return false;
    switch (c.type) {
    case ColumnType::Boolean:
        return c.ints[r] != 0;
    case ColumnType::Double:
        return c.numbers[r] != 0.0;
    case ColumnType::Text:
        return textToBoolean(c.text(r));
    case ColumnType::Date:
    case ColumnType::Time:
        break;
    }
    throw ConvertError(QStringLiteral("%1: 字段 %2 不是布尔值。").arg(objectName(), c.name));
}

QDate Query::date(int shownRow, int column) const
{
    const int r = stored(shownRow);
    const Column &c = col(column);
    if (c.isNull(r))
        return QDate();
    if (c.type == ColumnType::Date)
        return QDate::fromJulianDay(c.ints[r]);
    if (c.type == ColumnType::Text)
        return dtext::parseShortDate(c.text(r));
    throw ConvertError(QStringLiteral("%1: 字段 %2 不是日期。").arg(objectName(), c.name));
}

QTime Query::time(int shownRow, int column) const
{
    const int r = stored(shownRow);
    const Column &c = col(column);
    if (c.isNull(r))
        return QTime();
    if (c.type == ColumnType::Time)
        return QTime::fromMSecsSinceStartOfDay(c.ints[r] * 1000);
    throw ConvertError(QStringLiteral("%1: 字段 %2 不是时间。").arg(objectName(), c.name));
}

QVariant Query::value(int shownRow, int column) const
{
    const int r = stored(shownRow);
    const Column &c = col(column);
    if (c.isNull(r))
        return QVariant();
    switch (c.type) {
    case ColumnType::Text:
        return c.text(r);
    case ColumnType::Double:
        return c.numbers[r];
    case ColumnType::Boolean:
        return c.ints[r] != 0;
    case ColumnType::Date:
        return QDate::fromJulianDay(c.ints[r]);
    case ColumnType::Time:
        return QTime::fromMSecsSinceStartOfDay(c.ints[r] * 1000);
    }
    return QVariant();
}

void Query::removeRow(int row)
{
    if (row < 0 || row >= rows_)
        return;
    // The record that is current afterwards, whatever the views do meanwhile:
    // the same one, or the one after the removed row.
    int current = current_ > row ? current_ - 1 : current_;
    emit rowAboutToBeRemoved(row);
    if (shown_.empty()) {
        shown_.resize(static_cast<size_t>(rows_));
        for (int i = 0; i < rows_; ++i)
            shown_[static_cast<size_t>(i)] = i;
    }
    shown_.erase(shown_.begin() + row);
    --rows_;
    emit rowRemoved(row);
    current = std::min(current, rows_ - 1);
    current_ = -2; // always tell the views
    setCurrentRow(current);
}

size_t Query::memoryUsed() const
{
    size_t total = 0;
    for (const auto &c : columns_)
        total += sizeof(Column) + c->bytes();
    return total + shown_.capacity() * sizeof(int);
}

bool Field::isNull() const { return q_->isNull(row_, col_); }
QString Field::asString() const { return q_->text(row_, col_); }
double Field::asFloat() const { return q_->number(row_, col_); }
bool Field::asBoolean() const { return q_->boolean(row_, col_); }
QDate Field::asDate() const { return q_->date(row_, col_); }
QTime Field::asTime() const { return q_->time(row_, col_); }
QVariant Field::asVariant() const { return q_->value(row_, col_); }
ColumnType Field::type() const { return q_->columnType(col_); }
