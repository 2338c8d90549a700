#pragma once

// A statement used as a local value by every lookup and save, and the
// transaction every save runs in.

#include "Value.h"

#include <QString>
#include <QVariant>
#include <initializer_list>
#include <utility>
#include <vector>

class Connection;
struct sqlite3_stmt;

// One prepared statement: bind its parameters by name (":name", given
// without the colon) or position, step it, read the columns of its current
// row. Texts are bound by copy; a value binds with its own SQLite type (an
// integer as an integer, a QDate as "yyyy-MM-dd", a QTime as "HH:mm:ss", a
// null QVariant as Null). A statement run with a parameter never bound
// fails instead of reading it as Null. Throws DbError.
class Statement {
public:
    using Params = std::initializer_list<std::pair<QString, QVariant>>;

    Statement(Connection &connection, const QString &sql, Params params = {});
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(const QString &name, const QVariant &value);
    Statement &bind(int position, const QVariant &value); // from 1

    // The next row: false at the end.
    bool step();
    // Runs to the end; the rows the statement changed.
    int exec();
    // Back to before the first step, keeping the bindings, to run again.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // -1 when there is no such column; names compare without regard to case.
    int columnIndex(const QString &name) const;
    // A column of the current row, typed by its declared type.
    Value column(int column) const;
    // Throws DbError for an unknown name.
    Value column(const QString &name) const;

    sqlite3_stmt *handle() const { return stmt_; }

private:
    [[noreturn]] void fail() const;
    void requireBound() const;

    Connection &connection_;
    sqlite3_stmt *stmt_ = nullptr;
    bool row_ = false;
    bool started_ = false;          // stepped since the prepare or the last reset
    std::vector<bool> bound_;       // by position, from 1
};

// A write transaction by scope: begun here (taking the write lock, waiting a
// few seconds for another program's), rolled back when it goes out of scope
// uncommitted.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Connection &connection_;
    bool open_ = true;
};
