#pragma once

// Statements with named parameters and their rows held in memory, read field by field.

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>
#include <QBasicTimer>
#include <QVarLengthArray>
#include <QVariant>

#include "ExactSum.h"
#include "QueryColumn.h"
#include "Value.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Connection;
struct sqlite3_stmt;
class Query;

// One value of the current row (or any row), read as the old data layer read it.
class Field {
public:
    Field(const Query *query, int row, int column) : q_(query), row_(row), col_(column) {}
    bool isNull() const;
    // Text as shown: numbers as dtext::floatToText writes them, days as short date, Booleans "True"/"False".
    QString asString() const;
    // Numbers; a text converts strictly (ConvertError); Null gives 0.
    double asFloat() const;
    // Booleans; Null gives false.
    bool asBoolean() const;
    QDate asDate() const;
    QTime asTime() const;
    QVariant asVariant() const;
    ColumnType type() const;

private:
    const Query *q_;
    int row_;
    int col_;
};

// A statement with bound parameters and, once opened, its rows held in memory.
// Parameters are written ":name" in the statement and set without the colon.
// Signals let any number of views follow the rows: aboutToReset/reset frame
// every open and close, so two views of one query always show the same rows.
//
// A streamed query (setStreamed) returns from open() with its first rows and
// steps the rest from the event loop, a slice at a time, announcing them with
// rowsAboutToBeAppended/rowsAppended. Views read fetchedRowCount(); every
// other reader sees the whole result: rowCount(), eof(), next() and
// removeRow() finish the load first, and so does any write on the connection
// (the rows then stay those of the moment of the open).
class Query : public QObject {
    Q_OBJECT
public:
    Query(Connection *connection, const QString &name, QObject *parent = nullptr);
    ~Query() override;

    QString name() const { return name_; }
    Connection *connection() const { return connection_; }

    // A new statement forgets the parameters of the old one.
    void setSql(const QString &sql);
    // Closes the query and sets a statement with its parameters.
    Query &prepareStatement(const QString &sql, std::initializer_list<std::pair<QString, QVariant>> params = {});
    QString sql() const { return sql_; }
    // A null QVariant binds Null; QString, double, int, bool, QDate and QTime bind as such.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;

    // Runs a statement that returns rows and keeps them; throws DbError.
    void open();
    // Runs a statement that changes rows; returns how many it changed.
    int execSql();
    void close();
    bool isActive() const { return active_; }

    // Rows after the first slice follow from the event loop.
    void setStreamed(bool streamed) { streamed_ = streamed; }
    bool isStreamed() const { return streamed_; }
    // Whether rows are still to come.
    bool isFetching() const { return pending_ != nullptr; }
    // Steps the rest of the rows now; throws DbError.
    void fetchAll();
    // The rows held so far.
    int fetchedRowCount() const { return announced_; }

    // Every row of the result (finishes the load).
    int rowCount() const;
    // Rows and sums of a column over the whole result. While rows are still
    // to come, the engine counts and sums them in one statement; a removed
    // row is taken off the sums.
    int totalRowCount() const;
    double columnTotal(int column) const;
    int columnCount() const { return static_cast<int>(columns_.size()); }
    QString columnName(int column) const;
    ColumnType columnType(int column) const;
    // -1 when there is no such column; names compare without regard to ASCII case.
    int columnIndex(const QString &name) const;

    // The current row: 0 after an open with rows, -1 when there are none.
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    bool eof() const
    {
        if (pending_ && current_ >= rows_ - 1)
            finishFetch();
        return current_ < 0 || current_ >= rows_;
    }
    bool isEmpty() const { return rows_ == 0; }
    void first() { setCurrentRow(rows_ > 0 ? 0 : -1); }
    void next();

    // A field of the current row; throws DbError for an unknown name or no current row.
    Field field(const QString &name) const;
    Field field(int row, int column) const { return Field(this, row, column); }

    // Cell access for views.
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    double number(int row, int column) const;
    bool boolean(int row, int column) const;
    QDate date(int row, int column) const;
    QTime time(int row, int column) const;
    QVariant value(int row, int column) const;

    // Bytes held by the rows, for benchmarks.
    size_t memoryUsed() const;

    // A text column's rows as numbers of distinct values (Null its own), with
    // the values: equal texts, equal numbers. Finishes the load.
    std::vector<uint32_t> distinctTexts(int column, std::vector<QString> &values) const;

    // Takes a loaded row out of the rows (not out of the table), as a data
    // set does with a record it deleted; the row after it becomes current.
    void removeRow(int row);

protected:
    void timerEvent(QTimerEvent *event) override;

signals:
    void aboutToReset();
    void reset();
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    void fetchFinished();
    // A later slice failed; the query is closed.
    void fetchFailed(const QString &message);
    void currentRowChanged(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);

private:
    friend class Field;
    using Column = QueryColumn;
    // With `held`, ASCII texts are bound from bound_, which only an open
    // writes, after it gave back its earlier statement.
    void bindAll(sqlite3_stmt *stmt, const std::vector<QString> &names, bool held = false) const;
    void clearRows();
    // Steps up to `limit` rows, or until `ms` passed when ms > 0; false at the end.
    bool step(int limit, qint64 ms);
    void appendRow();
    void endFetch();
    void fetchSlice();
    void finishFetch() const;
    void engineTotals() const;
    const Column &col(int column) const
    {
        if (column < 0 || column >= columnCount())
            badColumn(column);
        return *columns_[static_cast<size_t>(column)];
    }
    [[noreturn]] void badColumn(int column) const;
    // The stored row shown at a row.
    int stored(int row) const { return shown_.empty() ? row : shown_[static_cast<size_t>(row)]; }

    Connection *connection_;
    QString name_; // for messages; an object name would cost the query an allocation
    QString sql_;
    QByteArray sqlUtf8_;
    // In the order set, which is mostly the statement's own.
    QVarLengthArray<std::pair<QString, QVariant>, 4> params_;
    mutable std::string scratch_; // an ASCII text's bytes while it is bound
    mutable std::vector<std::string> bound_; // the open statement's ASCII texts, until it is given back
    bool active_ = false;
    int rows_ = 0;
    int announced_ = 0; // rows the views were told of
    int current_ = -1;
    std::vector<QueryColumnPtr> columns_;
    bool distinctNames_ = false; // no two column names alike without regard to case
    mutable int nameHint_ = 0;   // where the search by name starts
    std::vector<int> shown_; // row -> stored row, once a row was removed
    bool streamed_ = false;
    sqlite3_stmt *pending_ = nullptr;
    QString pendingText_;
    QByteArray pendingSql_;
    QBasicTimer slice_; // the next slice of a streamed query; a plain timer keeps a query cheap to make
    // Totals of the whole result, once asked for.
    mutable bool countKnown_ = false;
    mutable int count_ = 0;
    mutable std::map<int, ExactSum> totals_;
};
