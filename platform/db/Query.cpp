#include "Query.h"

#include "Connection.h"
#include "EngineError.h"
#include "core/Error.h"
#include "text/DelphiText.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTimerEvent>

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>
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
    throw ConvertError(QStringLiteral("“%1”不是有效的布尔值。").arg(s));
}

// Whether two names of one length are equal without regard to case. A pair
// of differing characters that case cannot join (two ASCII ones that are not
// the same letter, or a CJK ideograph, which has no case) settles it at once;
// any other pair is left to Qt's folding.
bool sameName(const char16_t *p, const char16_t *q, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = p[i], y = q[i];
        if (x == y)
            continue;
        if (x < 0x80 && y < 0x80) {
            if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')
                return false;
            continue;
        }
        const auto ideograph = [](char16_t c) { return c >= 0x3400 && c <= 0x9FFF; };
        if (ideograph(x) || ideograph(y))
            return false;
        return QStringView(p, n).compare(QStringView(q, n), Qt::CaseInsensitive) == 0;
    }
    return true;
}

// A name's length and its last character, folded where case can join it:
// names alike without regard to case have equal keys, or a key marked any
// (a last character left to Qt's folding) of the same length.
constexpr uint32_t kAnyLast = 0x10000;
uint32_t nameKey(const QString &name)
{
    const qsizetype n = name.size();
    if (n == 0)
        return 0;
    char16_t c = name.constData()[n - 1].unicode();
    if (c < 0x80) {
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
            c |= 0x20;
    } else if (c < 0x3400 || c > 0x9FFF) {
        return static_cast<uint32_t>(n) << 17 | kAnyLast;
    }
    return static_cast<uint32_t>(n) << 17 | c;
}

bool keysMayMatch(uint32_t a, uint32_t b)
{
    return a == b || (((a | b) & kAnyLast) && (a >> 17) == (b >> 17));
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
        shape.nameKeys.push_back(nameKey(shape.columns.back()));
        const char *declared = sqlite3_column_decltype(stmt, i);
        shape.types.push_back(declared ? static_cast<int>(typeFromDeclared(declared, SQLITE_NULL)) : -1);
    }
    shape.distinctNames = true;
    for (size_t i = 0; i < shape.columns.size() && shape.distinctNames; ++i) {
        const QString &a = shape.columns[i];
        for (size_t j = i + 1; j < shape.columns.size(); ++j) {
            const QString &b = shape.columns[j];
            if (a.size() == b.size()
                && sameName(reinterpret_cast<const char16_t *>(a.constData()),
                            reinterpret_cast<const char16_t *>(b.constData()), a.size())) {
                shape.distinctNames = false;
                break;
            }
        }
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
    void clear() { head_.clear(); blocks_.clear(); size_ = 0; lastSize_ = 0; }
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
    size_t bytes() const
    {
        return head_.capacity() * sizeof(T) + (blocks_.size() - (lastSize_ ? 1 : 0)) * kPer * sizeof(T)
               + lastSize_ * sizeof(T);
    }
    // Once complete: the last block and the first one keep only what they hold.
    void shrink()
    {
        head_.shrink_to_fit();
        if (blocks_.empty() || lastSize_)
            return;
        const size_t used = (size_ - kHead) % kPer;
        if (used == 0)
            return;
        T *p = static_cast<T *>(std::malloc(used * sizeof(T)));
        if (!p)
            return;
        std::memcpy(p, blocks_.back().get(), used * sizeof(T));
        blocks_.back().reset(p);
        lastSize_ = used;
    }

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
        if (lastSize_) {
            // Growing again after a shrink: the last block gets its full size back.
            void *p = std::aligned_alloc(kPer * sizeof(T), kPer * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            std::memcpy(p, blocks_.back().get(), lastSize_ * sizeof(T));
            blocks_.back().reset(static_cast<T *>(p));
            lastSize_ = 0;
        }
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
    size_t lastSize_ = 0; // entries of the last block while it is shrunk
};

// Rows are kept column by column: texts in one byte pool per column, with one
// length byte a row (longer texts listed apart) and the pool offset of every
// 64th row; numbers, flags, days and times as plain arrays; one bit per value
// for Null.
struct QueryColumn {
    static constexpr uint8_t kLong = 255;

    QString name;
    uint32_t nameKey = 0;
    ColumnType type = ColumnType::Text;
    bool typeKnown = false;
    std::vector<uint64_t> nulls;
    Blocks<char> pool;
    Blocks<uint8_t> lengths;
    std::vector<uint32_t> starts;                   // pool offset of rows 0, 64, 128, ...
    std::vector<std::pair<int, uint32_t>> longs;    // rows of kLong or more bytes, in order
    Blocks<double> numbers;
    Blocks<int32_t> ints;

    bool isNull(int row) const { return (nulls[row >> 6] >> (row & 63)) & 1; }

    void clearTexts()
    {
        pool.clear();
        lengths.clear();
        starts.clear();
        longs.clear();
    }

    void appendText(int row, const char *p, size_t n)
    {
        if ((row & 63) == 0) {
            if (pool.size() > std::numeric_limits<uint32_t>::max())
                throw DbError(QStringLiteral("查询结果过大。"));
            starts.push_back(static_cast<uint32_t>(pool.size()));
        }
        if (n >= kLong) {
            if (n > std::numeric_limits<uint32_t>::max())
                throw DbError(QStringLiteral("查询结果过大。"));
            longs.emplace_back(row, static_cast<uint32_t>(n));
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
        const auto it = std::lower_bound(longs.begin(), longs.end(), std::make_pair(row, uint32_t(0)));
        return it->second;
    }

    // Pool offset of a row's text.
    size_t begin(int row) const
    {
        size_t at = starts[static_cast<size_t>(row >> 6)];
        for (int r = row & ~63; r < row; ++r)
            at += length(r);
        return at;
    }

    // Empty, keeping the small buffers for the next result. Only the
    // storage of the column's type holds values (a change of type drops the texts).
    void reset()
    {
        switch (type) {
        case ColumnType::Text:
            clearTexts();
            break;
        case ColumnType::Double:
            numbers.clear();
            break;
        case ColumnType::Boolean:
        case ColumnType::Date:
        case ColumnType::Time:
            ints.clear();
            break;
        }
        type = ColumnType::Text;
        typeKnown = false;
        nulls.clear();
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
                appendText(row, p, static_cast<size_t>(sqlite3_value_bytes(value)));
            } else {
                appendText(row, nullptr, 0);
            }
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

    // The bytes of a text at [begin, begin + n), copied into `scratch` when they
    // cross a block.
    const char *bytes(size_t begin, size_t n, std::string &scratch) const
    {
        if (n == 0)
            return "";
        if (const char *p = pool.span(begin, begin + n))
            return p;
        scratch.resize(n);
        pool.copy(begin, begin + n, scratch.data());
        return scratch.data();
    }

    QString text(int row) const
    {
        const size_t n = length(row);
        if (n == 0)
            return QString::fromUtf8("", 0);
        std::string scratch;
        return QString::fromUtf8(bytes(begin(row), n, scratch), static_cast<qsizetype>(n));
    }

    void shrink()
    {
        nulls.shrink_to_fit();
        starts.shrink_to_fit();
        longs.shrink_to_fit();
        pool.shrink();
        lengths.shrink();
        numbers.shrink();
        ints.shrink();
    }

    size_t bytes() const
    {
        return nulls.capacity() * sizeof(uint64_t) + pool.bytes() + lengths.bytes()
               + starts.capacity() * sizeof(uint32_t) + longs.capacity() * sizeof(longs[0]) + numbers.bytes()
               + ints.bytes();
    }
};

void QueryColumnDelete::operator()(QueryColumn *column) const
{
    delete column;
}

Query::Query(Connection *connection, const QString &name, QObject *parent)
    : QObject(parent), connection_(connection), name_(name)
{
    connection_->attach(this);
}

Query::~Query()
{
    endFetch();
    clearRows();
    connection_->detach(this);
}

void Query::setSql(const QString &sql)
{
    // The UTF-8 text follows from the connection's kept statements, or is made at the open.
    if (sql_ != sql) {
        sql_ = sql;
        sqlUtf8_.clear();
    }
    params_.clear();
    rowSource_.clear();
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
    for (auto &[n, v] : params_) {
        if (n == name) {
            v = value;
            return;
        }
    }
    params_.emplace_back(name, value);
}

QVariant Query::param(const QString &name) const
{
    for (const auto &[n, v] : params_)
        if (n == name)
            return v;
    return QVariant();
}

namespace {

// `held`: the bytes stay there, unchanged, until the statement is given back
// (its bindings are cleared then), so the engine need not copy them.
int bindString(sqlite3_stmt *stmt, int i, const QString &s, std::string &scratch, bool held)
{
    // ASCII is its own UTF-8: copied byte by byte, without a new array.
    const qsizetype n = s.size();
    const char16_t *p = reinterpret_cast<const char16_t *>(s.constData());
    qsizetype k = 0;
    while (k < n && p[k] < 0x80)
        ++k;
    if (k == n) {
        scratch.resize(static_cast<size_t>(n));
        for (qsizetype j = 0; j < n; ++j)
            scratch[static_cast<size_t>(j)] = static_cast<char>(p[j]);
        return sqlite3_bind_text(stmt, i, scratch.data(), static_cast<int>(n), held ? SQLITE_STATIC : SQLITE_TRANSIENT);
    }
    const QByteArray u = s.toUtf8();
    return sqlite3_bind_text(stmt, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

}

void Query::bindAll(sqlite3_stmt *stmt, const std::vector<QString> &names, bool held) const
{
    const int count = static_cast<int>(names.size());
    if (held && bound_.size() < names.size())
        bound_.resize(names.size());
    for (int i = 1; i <= count; ++i) {
        const QString &name = names[static_cast<size_t>(i - 1)];
        // Parameters are mostly set in the statement's order.
        const QVariant *found = nullptr;
        const qsizetype at = i - 1;
        if (at < params_.size() && params_[at].first == name) {
            found = &params_[at].second;
        } else {
            for (const auto &[n, v] : params_) {
                if (n == name) {
                    found = &v;
                    break;
                }
            }
        }
        if (!found)
            throw DbError(QStringLiteral("%1：参数 %2 没有值。").arg(name_, name));
        const QVariant &v = *found;
        int rc = SQLITE_OK;
        if (!v.isValid()) {
            rc = sqlite3_bind_null(stmt, i);
        } else {
            switch (v.typeId()) {
            case QMetaType::QString:
                rc = bindString(stmt, i, *static_cast<const QString *>(v.constData()),
                                held ? bound_[static_cast<size_t>(i - 1)] : scratch_, held);
                break;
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

namespace {
// Rows an open steps before it returns: more than a screen.
constexpr int kFirstRows = 2048;
// Results of at most this many rows keep their columns' buffers, and give
// them to the connection for the next open when closed.
constexpr int kSpareRows = 16;
constexpr size_t kSpareColumns = 64;
// Time a later slice of a streamed query takes from the event loop.
constexpr qint64 kSliceMs = 15;
}

void Query::open()
{
    close();
    sqlite3_stmt *stmt = connection_->acquireStatement(sql_, sqlUtf8_);
    const QString text = sql_;
    const QByteArray utf8 = sqlUtf8_;
    std::vector<QueryColumnPtr> columns;
    bool distinctNames = false;
    int rc = SQLITE_DONE;
    try {
        const StatementShape *known = &shapeOf(connection_, stmt);
        bindAll(stmt, known->parameters, true);
        // A statement re-prepared for a changed table shows its new columns
        // only once stepped.
        rc = sqlite3_step(stmt);
        if (static_cast<int>(known->columns.size()) != sqlite3_column_count(stmt))
            known = &shapeOf(connection_, stmt);
        const StatementShape &shape = *known;
        const int n = static_cast<int>(shape.columns.size());
        distinctNames = shape.distinctNames;
        columns.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            QueryColumnPtr c;
            std::vector<QueryColumnPtr> &spare = connection_->spareColumns_;
            if (spare.empty()) {
                c.reset(new Column);
            } else {
                c = std::move(spare.back());
                spare.pop_back();
            }
            const QString &name = shape.columns[static_cast<size_t>(i)];
            if (!c->name.isSharedWith(name))
                c->name = name;
            c->nameKey = shape.nameKeys[static_cast<size_t>(i)];
            if (shape.types[static_cast<size_t>(i)] >= 0) {
                c->type = static_cast<ColumnType>(shape.types[static_cast<size_t>(i)]);
                c->typeKnown = true;
            }
            columns.push_back(std::move(c));
        }
    } catch (...) {
        connection_->releaseStatement(text, utf8, stmt);
        throw;
    }
    // The rows are stepped into the query's own storage; a failure leaves it closed.
    columns_ = std::move(columns);
    distinctNames_ = distinctNames;
    nameHint_ = 0;
    rows_ = 0;
    pending_ = stmt;
    pendingText_ = text;
    pendingSql_ = utf8;
    try {
        // The first row was stepped above, for the columns.
        bool more = false;
        if (rc == SQLITE_ROW) {
            appendRow();
            more = step(streamed_ ? kFirstRows - 1 : std::numeric_limits<int>::max(), 0);
        } else if (rc != SQLITE_DONE) {
            throw dberror::fromHandle(connection_->handle());
        }
        if (!more)
            endFetch();
    } catch (...) {
        endFetch();
        clearRows();
        throw;
    }

    emit aboutToReset();
    shown_.clear();
    announced_ = rows_;
    current_ = rows_ > 0 ? 0 : -1;
    active_ = true;
    emit reset();
    emit currentRowChanged(current_);
    if (pending_)
        slice_.start(0, this);
}

void Query::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != slice_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    slice_.stop();
    fetchSlice();
}

bool Query::step(int limit, qint64 ms)
{
    QElapsedTimer clock;
    if (ms > 0)
        clock.start();
    for (int k = 0; k < limit; ++k) {
        if (ms > 0 && (k & 255) == 255 && clock.elapsed() >= ms)
            return true;
        const int rc = sqlite3_step(pending_);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            throw dberror::fromHandle(connection_->handle());
        if (rows_ == std::numeric_limits<int>::max())
            throw DbError(QStringLiteral("查询结果过大。"));
        appendRow();
    }
    return true;
}

void Query::appendRow()
{
    const int n = static_cast<int>(columns_.size());
    for (int i = 0; i < n; ++i) {
        Column &c = *columns_[i];
        if (!c.typeKnown) {
            // An expression column takes the type of its first value; Nulls
            // before it are kept alike by every type.
            const int storage = sqlite3_column_type(pending_, i);
            if (storage != SQLITE_NULL) {
                const ColumnType t = typeFromDeclared(nullptr, storage);
                if (t != c.type) {
                    c.type = t;
                    c.clearTexts();
                    c.numbers.assign(static_cast<size_t>(rows_), 0.0);
                }
                c.typeKnown = true;
            }
        }
        c.append(pending_, i, rows_);
    }
    ++rows_;
}

void Query::endFetch()
{
    if (slice_.isActive())
        slice_.stop();
    if (!pending_)
        return;
    sqlite3_stmt *stmt = pending_;
    pending_ = nullptr;
    connection_->releaseStatement(pendingText_, pendingSql_, stmt);
    pendingText_.clear();
    pendingSql_.clear();
    if (rows_ > kSpareRows)
        for (const auto &c : columns_)
            c->shrink();
}

void Query::fetchSlice()
{
    if (!pending_)
        return;
    const int first = rows_;
    bool more;
    try {
        more = step(std::numeric_limits<int>::max(), kSliceMs);
    } catch (const std::exception &e) {
        // The rows cannot be completed: the list is closed rather than shown short.
        const QString message = QString::fromUtf8(e.what());
        endFetch();
        close();
        emit fetchFailed(message);
        return;
    }
    if (!more)
        endFetch();
    if (rows_ > first) {
        emit rowsAboutToBeAppended(first, rows_ - 1);
        announced_ = rows_;
        emit rowsAppended(first, rows_ - 1);
    }
    if (more)
        slice_.start(0, this);
    else
        emit fetchFinished();
}

void Query::fetchAll()
{
    if (!pending_)
        return;
    const int first = rows_;
    try {
        step(std::numeric_limits<int>::max(), 0);
    } catch (...) {
        endFetch();
        close();
        throw;
    }
    endFetch();
    if (rows_ > first) {
        emit rowsAboutToBeAppended(first, rows_ - 1);
        announced_ = rows_;
        emit rowsAppended(first, rows_ - 1);
    }
    emit fetchFinished();
}

void Query::finishFetch() const
{
    if (pending_)
        const_cast<Query *>(this)->fetchAll();
}

int Query::rowCount() const
{
    finishFetch();
    return rows_;
}

int Query::totalRowCount() const
{
    if (!pending_)
        return rows_;
    if (!countKnown_)
        engineTotal(-1);
    if (!countKnown_)
        return rowCount();
    return count_;
}

double Query::columnTotal(int column) const
{
    const auto it = totals_.find(column);
    if (it != totals_.end())
        return it->second.value();
    const Column &c = col(column);
    if (pending_ && c.typeKnown && c.type == ColumnType::Double) {
        engineTotal(column);
        const auto found = totals_.find(column);
        if (found != totals_.end())
            return found->second.value();
    }
    finishFetch();
    ExactSum sum;
    for (int r = 0; r < rows_; ++r)
        if (!isNull(r, column))
            sum.add(number(r, column));
    totals_[column] = sum;
    return sum.value();
}

// The row count and totals of the same read as the pending rows, in one
// statement over the query's own: of `column` (none: -1) and of the columns
// a footer asked for before, so a list opened again is read once. The engine
// reads only the columns the aggregates name, from an index that holds them
// where there is one.
void Query::engineTotal(int column) const
{
    if (column >= 0 && std::find(totalled_.begin(), totalled_.end(), columns_[static_cast<size_t>(column)]->name) == totalled_.end())
        totalled_.push_back(columns_[static_cast<size_t>(column)]->name);
    std::vector<int> summed;
    QString sql = QStringLiteral("select count(*)");
    for (const QString &wanted : totalled_) {
        const int c = columnIndex(wanted);
        if (c < 0 || totals_.count(c) || !columns_[static_cast<size_t>(c)]->typeKnown
            || columns_[static_cast<size_t>(c)]->type != ColumnType::Double)
            continue;
        summed.push_back(c);
        QString name = columns_[static_cast<size_t>(c)]->name;
        sql += QStringLiteral(", exact_total(\"%1\")").arg(name.replace(u'"', QStringLiteral("\"\"")));
    }
    sql += rowSource_.isEmpty() ? QStringLiteral(" from (%1)").arg(sql_) : QStringLiteral(" from ") + rowSource_;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    try {
        stmt = connection_->acquireStatement(text);
        bindAll(stmt, shapeOf(connection_, stmt).parameters);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            count_ = static_cast<int>(sqlite3_column_int64(stmt, 0));
            countKnown_ = true;
            for (size_t k = 0; k < summed.size(); ++k) {
                const int i = static_cast<int>(k + 1);
                totals_[summed[k]] = ExactSum::fromBytes(sqlite3_column_blob(stmt, i), static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
            }
        }
    } catch (const std::exception &) {
        // Not a statement the engine can wrap: the rows are summed instead.
    }
    if (stmt)
        connection_->releaseStatement(text, stmt);
}

int Query::execSql()
{
    close();
    connection_->finishFetches();
    sqlite3_stmt *stmt = connection_->acquireStatement(sql_, sqlUtf8_);
    const QString text = sql_;
    const QByteArray utf8 = sqlUtf8_;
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
        connection_->releaseStatement(text, utf8, stmt);
        throw;
    }
    const int changed = sqlite3_changes(connection_->handle());
    connection_->releaseStatement(text, utf8, stmt);
    if (error)
        throw *error;
    return changed;
}

void Query::close()
{
    endFetch();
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
    countKnown_ = false;
    count_ = 0;
    totals_.clear();
    // A lookup's few rows leave buffers worth keeping; a list's are freed.
    if (rows_ <= kSpareRows) {
        // Last column first, so that the same statement gets each back in its place.
        std::vector<QueryColumnPtr> &spare = connection_->spareColumns_;
        for (auto c = columns_.rbegin(); c != columns_.rend() && spare.size() < kSpareColumns; ++c) {
            (*c)->reset();
            spare.push_back(std::move(*c));
        }
    }
    columns_.clear();
    shown_.clear();
    rows_ = 0;
    announced_ = 0;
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
    const int count = columnCount();
    const qsizetype size = name.size();
    const char16_t *key = reinterpret_cast<const char16_t *>(name.constData());
    const uint32_t wanted = nameKey(name);
    const auto matches = [&](int i) {
        const Column &c = *columns_[static_cast<size_t>(i)];
        return keysMayMatch(c.nameKey, wanted) && c.name.size() == size
               && sameName(reinterpret_cast<const char16_t *>(c.name.constData()), key, size);
    };
    // Where no two names are alike the one that matches is the only one, so
    // the search may start after the last found: fields are mostly read in order.
    const int start = distinctNames_ && nameHint_ < count ? nameHint_ : 0;
    for (int i = start; i < count; ++i) {
        if (matches(i)) {
            nameHint_ = i + 1;
            return i;
        }
    }
    for (int i = 0; i < start; ++i) {
        if (matches(i)) {
            nameHint_ = i + 1;
            return i;
        }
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
    if (pending_ && current_ >= rows_ - 1)
        fetchAll();
    if (current_ >= 0 && current_ < rows_) {
        ++current_;
        emit currentRowChanged(current_);
    }
}

Field Query::field(const QString &name) const
{
    const int c = columnIndex(name);
    if (c < 0)
        throw DbError(QStringLiteral("%1：找不到字段“%2”。").arg(name_, name));
    if (eof())
        throw DbError(QStringLiteral("%1: 没有当前记录。").arg(name_));
    return Field(this, current_, c);
}

void Query::badColumn(int column) const
{
    throw DbError(QStringLiteral("%1: 列号 %2 超出范围。").arg(name_).arg(column));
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
    throw ConvertError(QStringLiteral("%1: 字段 %2 不是数值。").arg(name_, c.name));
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
    throw ConvertError(QStringLiteral("%1: 字段 %2 不是布尔值。").arg(name_, c.name));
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
    throw ConvertError(QStringLiteral("%1: 字段 %2 不是日期。").arg(name_, c.name));
}

QTime Query::time(int shownRow, int column) const
{
    const int r = stored(shownRow);
    const Column &c = col(column);
    if (c.isNull(r))
        return QTime();
    if (c.type == ColumnType::Time)
        return QTime::fromMSecsSinceStartOfDay(c.ints[r] * 1000);
    throw ConvertError(QStringLiteral("%1: 字段 %2 不是时间。").arg(name_, c.name));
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
    fetchAll();
    if (row < 0 || row >= rows_)
        return;
    // The sums lose the row's values instead of being summed again.
    for (auto &[column, sum] : totals_)
        if (!isNull(row, column))
            sum.add(-number(row, column));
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
    announced_ = rows_;
    emit rowRemoved(row);
    current = std::min(current, rows_ - 1);
    current_ = -2; // always tell the views
    setCurrentRow(current);
}

std::vector<uint32_t> Query::distinctTexts(int column, std::vector<QString> &values) const
{
    finishFetch();
    const Column &c = col(column);
    values.clear();
    std::vector<uint32_t> ids(static_cast<size_t>(rows_));
    if (c.type != ColumnType::Text) {
        std::map<QString, uint32_t> seen;
        for (int r = 0; r < rows_; ++r) {
            const QString t = isNull(r, column) ? QString() : text(r, column);
            const auto [it, added] = seen.emplace(t, static_cast<uint32_t>(values.size()));
            if (added)
                values.push_back(t);
            ids[static_cast<size_t>(r)] = it->second;
        }
        return ids;
    }
    std::unordered_map<std::string_view, uint32_t> seen;
    std::deque<std::string> crossing; // texts that cross a pool block
    std::string scratch;
    uint32_t nullId = std::numeric_limits<uint32_t>::max();
    size_t at = 0;
    // Stored rows first, then each shown row takes its stored row's number.
    const int storedRows = static_cast<int>(c.lengths.size());
    std::vector<uint32_t> byStored;
    if (!shown_.empty())
        byStored.resize(static_cast<size_t>(storedRows));
    std::vector<uint32_t> &out = shown_.empty() ? ids : byStored;
    for (int sr = 0; sr < storedRows; ++sr) {
        const size_t n = c.length(sr);
        const size_t begin = at;
        at += n;
        uint32_t id;
        if (c.isNull(sr)) {
            if (nullId == std::numeric_limits<uint32_t>::max()) {
                nullId = static_cast<uint32_t>(values.size());
                values.emplace_back();
            }
            id = nullId;
        } else {
            const char *p = c.bytes(begin, n, scratch);
            std::string_view key(p, n);
            auto it = seen.find(key);
            if (it == seen.end()) {
                if (p == scratch.data()) {
                    crossing.push_back(scratch);
                    key = crossing.back();
                }
                id = static_cast<uint32_t>(values.size());
                values.push_back(QString::fromUtf8(key.data(), static_cast<qsizetype>(n)));
                seen.emplace(key, id);
            } else {
                id = it->second;
            }
        }
        out[static_cast<size_t>(sr)] = id;
    }
    if (!shown_.empty())
        for (int r = 0; r < rows_; ++r)
            ids[static_cast<size_t>(r)] = byStored[static_cast<size_t>(stored(r))];
    return ids;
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
