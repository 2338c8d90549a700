/*
 * Wraps one prepared SQLite statement for its whole life: the constructor prepares and binds, bind
 * records which positions got a value, step refuses to start while any is missing, and column
 * reads typed values of the current row. The destructor finalizes, so a statement used as a local
 * ends its read with its scope. Transaction begins in its constructor and rolls back in its
 * destructor unless commit succeeded.
 */
#include "Statement.h"

#include "Connection.h"
#include "EngineError.h"
#include "core/Error.h"

#include <sqlite3.h>

Statement::Statement(Connection &connection, const QString &sql, Params params) : connection_(connection)
{
    const QByteArray text = sql.toUtf8();
    sqlite3 *db = connection_.handle();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr) != SQLITE_OK)
        throw dberror::fromHandle(db);
    // SQL with nothing to run prepares with success but no statement, reported here; text after
    // the first statement is never compiled.
    if (!stmt_)
        throw DbError(QStringLiteral("没有可执行的语句。"));
    bound_.assign(static_cast<size_t>(sqlite3_bind_parameter_count(stmt_)), false);
    // A failed bind finalizes here because a constructor that throws never runs the destructor.
    try {
        for (const auto &[name, value] : params)
            bind(name, value);
    } catch (...) {
        sqlite3_finalize(stmt_);
        throw;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::fail() const
{
    throw dberror::fromHandle(sqlite3_db_handle(stmt_));
}

Statement &Statement::bind(const QString &name, const QVariant &value)
{
    // Only a ':' prefix is tried, so a parameter written with '@' or '$' gives position 0 and this
    // error.
    const int position = sqlite3_bind_parameter_index(stmt_, (QLatin1Char(':') + name).toUtf8().constData());
    if (position == 0)
        throw DbError(QStringLiteral("语句没有参数 %1。").arg(name));
    return bind(position, value);
}

Statement &Statement::bind(int i, const QVariant &v)
{
    const auto text = [&](const QString &s) {
        const QByteArray utf8 = s.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is gone once
        // the lambda returns.
        return sqlite3_bind_text(stmt_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    };
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt_, i);
    } else {
        // Unsigned 64-bit integers and any other unlisted type fall to the default and bind as
        // their toString() text.
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt_, i, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
            rc = sqlite3_bind_int64(stmt_, i, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, i, v.toDouble());
            break;
        case QMetaType::QDate:
            rc = text(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
            break;
        case QMetaType::QTime:
            rc = text(v.toTime().toString(QStringLiteral("HH:mm:ss")));
            break;
        case QMetaType::QDateTime:
            rc = text(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            break;
        default:
            rc = text(v.toString());
            break;
        }
    }
    if (rc != SQLITE_OK)
        fail();
    // Only a bind that succeeded marks its position; an out-of-range position has already made
    // SQLite fail.
    if (i >= 1 && i <= static_cast<int>(bound_.size()))
        bound_[static_cast<size_t>(i - 1)] = true;
    return *this;
}

void Statement::requireBound() const
{
    for (size_t i = 0; i < bound_.size(); ++i) {
        if (!bound_[i]) {
            // An unnamed '?' parameter is reported by its position, for example 2; a named one by
            // its name without the prefix sign.
            const char *name = sqlite3_bind_parameter_name(stmt_, static_cast<int>(i + 1));
            throw DbError(QStringLiteral("参数 %1 没有值。")
                              .arg(name ? QString::fromUtf8(name + 1) : QString::number(i + 1)));
        }
    }
}

bool Statement::step()
{
    if (!started_)
        requireBound();
    started_ = true;
    const int rc = sqlite3_step(stmt_);
    row_ = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The error is taken from the handle before the reset so it describes this step; the reset
        // then lets the statement be stepped again from the start.
        const DbError error = dberror::fromHandle(sqlite3_db_handle(stmt_));
        sqlite3_reset(stmt_);
        throw error;
    }
    return row_;
}

int Statement::exec()
{
    // Rows are stepped past and dropped; sqlite3_changes counts the latest insert, update or
    // delete on the whole connection, so after a select it gives an earlier statement's count.
    while (step()) {
    }
    return sqlite3_changes(sqlite3_db_handle(stmt_));
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
    row_ = false;
    started_ = false;
}

int Statement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

int Statement::columnIndex(const QString &name) const
{
    for (int i = 0, n = columnCount(); i < n; ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Value Statement::column(int column) const
{
    if (!row_)
        throw DbError(QStringLiteral("没有当前记录。"));
    if (column < 0 || column >= columnCount())
        throw DbError(QStringLiteral("列号 %1 超出范围。").arg(column));
    sqlite3_value *cell = sqlite3_column_value(stmt_, column);
    // Each row is typed on its own: with no declared type the storage class decides, so an
    // expression giving integer 5 reads as Double 5.0.
    return valueOf(cell, columnTypeOf(sqlite3_column_decltype(stmt_, column), sqlite3_value_type(cell)));
}

Value Statement::column(const QString &name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("找不到字段“%1”。").arg(name));
    return column(i);
}

Transaction::Transaction(Connection &connection) : connection_(connection)
{
    connection_.beginTrans();
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    try {
        connection_.rollbackTrans();
    } catch (const std::exception &e) {
        // The error that ended the transaction is the one reported.
        logError(e);
    }
}

void Transaction::commit()
{
    // open_ clears only after commitTrans returns, so a failed commit still rolls back when the
    // Transaction leaves scope.
    connection_.commitTrans();
    open_ = false;
}
