#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Connection;
struct sqlite3_stmt;
class Query;

// How the values of a column are kept and shown, from its declared type.
enum class ColumnType { Text, Double, Boolean, Date, Time };

// One value of the current row (or any row), read as the old data layer read it.
class Field {
public:
    Field(const Query *query, int row, int column) : q_(query), row_(row), col_(column) {}
    bool isNull() const;
    // Text as shown: numbers as Delphi shows them, days as short date, Booleans "True"/"False".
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
class Query : public QObject {
    Q_OBJECT
public:
    Query(Connection *connection, const QString &name, QObject *parent = nullptr);
    ~Query() override;

    QString name() const { return objectName(); }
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

    int rowCount() const { return rows_; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    QString columnName(int column) const;
    ColumnType columnType(int column) const;
    // -1 when there is no such column; names compare without regard to ASCII case.
    int columnIndex(const QString &name) const;

    // The current row: 0 after an open with rows, -1 when there are none.
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    bool eof() const { return current_ < 0 || current_ >= rows_; }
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

    // Takes a loaded row out of the rows (not out of the table), as a data
    // set does with a record it deleted; the row after it becomes current.
    void removeRow(int row);

signals:
    void aboutToReset();
    void reset();
    void currentRowChanged(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);

private:
    friend class Field;
    struct Column;
    void bindAll(sqlite3_stmt *stmt, const std::vector<QString> &names);
    void clearRows();
    const Column &col(int column) const;
    // The stored row shown at a row.
    int stored(int row) const { return shown_.empty() ? row : shown_[static_cast<size_t>(row)]; }

    Connection *connection_;
    QString sql_;
    QByteArray sqlUtf8_;
    std::map<QString, QVariant> params_;
    bool active_ = false;
    int rows_ = 0;
    int current_ = -1;
    std::vector<std::unique_ptr<Column>> columns_;
    std::vector<std::unique_ptr<Column>> spare_; // emptied columns of small results, for the next open
    std::vector<int> shown_; // row -> stored row, once a row was removed
};
