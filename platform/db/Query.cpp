/*
 * Runs one SQL statement on a connection with named parameters and, for a statement that returns
 * rows, copies every row into memory as typed Values. Parameters sit in an ordered list that
 * setSql clears; bindAll matches them to the statement's own parameters when open or execSql runs.
 * Both call close first, so held rows never outlive a new run and a failed run leaves the query
 * closed and empty.
 */
#include "Query.h"

#include "Connection.h"
#include "Statement.h"
#include "core/Error.h"

#include <sqlite3.h>

Query::Query(Connection *connection, const QString &name) : connection_(connection), name_(name) {}

void Query::setSql(const QString &sql)
{
    sql_ = sql;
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

// An existing name keeps its place and takes the new value; a new name is appended, so each name
// appears at most once.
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

// Walks the statement's parameters by position and drops the first character of each name, its
// prefix sign, to look it up; an unnamed parameter looks up the empty name. Every statement
// parameter must be set, while extra list entries are ignored.
void Query::bindAll(Statement &statement) const
{
    sqlite3_stmt *stmt = statement.handle();
    for (int i = 1, n = sqlite3_bind_parameter_count(stmt); i <= n; ++i) {
        const char *raw = sqlite3_bind_parameter_name(stmt, i);
        const QString name = raw ? QString::fromUtf8(raw + 1) : QString();
        const auto it = std::find_if(params_.begin(), params_.end(), [&](const auto &p) { return p.first == name; });
        if (it == params_.end())
            throw DbError(QStringLiteral("%1：参数 %2 没有值。").arg(name_, name));
        statement.bind(i, it->second);
    }
}

// Rows are gathered into locals and moved into the members only after the last step, so a bind or
// step error leaves the query as close() left it.
void Query::open()
{
    close();
    Statement s(*connection_, sql_);
    bindAll(s);
    std::vector<QString> names;
    std::vector<ColumnType> types;
    std::vector<bool> known;
    std::vector<std::vector<Value>> rows;
    sqlite3_stmt *stmt = s.handle();
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        names.push_back(QString::fromUtf8(sqlite3_column_name(stmt, i)));
        const char *declared = sqlite3_column_decltype(stmt, i);
        types.push_back(columnTypeOf(declared, SQLITE_TEXT));
        known.push_back(declared != nullptr);
    }
    while (s.step()) {
        std::vector<Value> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            sqlite3_value *cell = sqlite3_column_value(stmt, i);
            const int storage = sqlite3_value_type(cell);
            // An expression's column takes the type of its first value.
            if (!known[static_cast<size_t>(i)] && storage != SQLITE_NULL) {
                types[static_cast<size_t>(i)] = columnTypeOf(nullptr, storage);
                known[static_cast<size_t>(i)] = true;
            }
            // Until a column's type is known, each cell is typed by its own storage class; for
            // example a count(*) column has no declared type and becomes Double once its first
            // integer arrives.
            row.push_back(valueOf(cell, known[static_cast<size_t>(i)] ? types[static_cast<size_t>(i)]
                                                                      : columnTypeOf(nullptr, storage)));
        }
        rows.push_back(std::move(row));
    }
    names_ = std::move(names);
    types_ = std::move(types);
    rows_ = std::move(rows);
    current_ = rows_.empty() ? -1 : 0;
    active_ = true;
}

int Query::execSql()
{
    close();
    Statement s(*connection_, sql_);
    bindAll(s);
    return s.exec();
}

void Query::close()
{
    active_ = false;
    rows_.clear();
    names_.clear();
    types_.clear();
    current_ = -1;
}

QString Query::columnName(int column) const
{
    if (column < 0 || column >= columnCount())
        throw DbError(QStringLiteral("%1: 列号 %2 超出范围。").arg(name_).arg(column));
    return names_[static_cast<size_t>(column)];
}

ColumnType Query::columnType(int column) const
{
    // columnName is called only for its range check, which throws for a bad column.
    columnName(column);
    return types_[static_cast<size_t>(column)];
}

int Query::columnIndex(const QString &name) const
{
    for (int i = 0; i < columnCount(); ++i)
        if (names_[static_cast<size_t>(i)].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void Query::setCurrentRow(int row)
{
    // A row below -1, or at or past the end, becomes the last row: with 3 rows, both 5 and -4 give
    // 2 while -1 stays -1; with no rows every value gives -1.
    if (row < -1 || row >= rowCount())
        row = rowCount() - 1;
    current_ = row;
}

void Query::next()
{
    // Stepping off the last row moves to rowCount, where eof() turns true; at -1 nothing moves.
    if (current_ >= 0 && current_ < rowCount())
        ++current_;
}

Field Query::field(const QString &name) const
{
    // The name is checked before the current row, so an unknown name is reported even on an empty
    // query.
    const int c = columnIndex(name);
    if (c < 0)
        throw DbError(QStringLiteral("%1：找不到字段“%2”。").arg(name_, name));
    if (eof())
        throw DbError(QStringLiteral("%1: 没有当前记录。").arg(name_));
    return field(current_, c);
}

Field Query::field(int row, int column) const
{
    columnName(column);
    if (row < 0 || row >= rowCount())
        throw DbError(QStringLiteral("%1: 没有当前记录。").arg(name_));
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}
