#pragma once

// The older way to run a statement: its rows read whole into memory, read
// field by field from a current row. New code uses Statement.

#include "Value.h"

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>
#include <vector>

class Connection;

using Field = Value;

// A statement with named parameters (":name", set without the colon) and,
// once opened, all its rows held, with a current row.
class Query {
public:
    Query(Connection *connection, const QString &name);

    QString name() const { return name_; }
    Connection *connection() const { return connection_; }

    // A new statement forgets the parameters of the old one.
    void setSql(const QString &sql);
    // Closes the query and sets a statement with its parameters.
    Query &prepareStatement(const QString &sql, std::initializer_list<std::pair<QString, QVariant>> params = {});
    QString sql() const { return sql_; }
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;

    // Runs a statement that returns rows and keeps them; throws DbError.
    void open();
    // Runs a statement that changes rows; returns how many it changed.
    int execSql();
    void close();
    bool isActive() const { return active_; }

    int rowCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return static_cast<int>(names_.size()); }
    QString columnName(int column) const;
    ColumnType columnType(int column) const;
    // -1 when there is no such column; names compare without regard to case.
    int columnIndex(const QString &name) const;

    // The current row: 0 after an open with rows, -1 when there are none.
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    bool eof() const { return current_ < 0 || current_ >= rowCount(); }
    bool isEmpty() const { return rows_.empty(); }
    void first() { setCurrentRow(rows_.empty() ? -1 : 0); }
    void next();

    // A field of the current row; throws DbError for an unknown name or no current row.
    Field field(const QString &name) const;
    Field field(int row, int column) const;

    bool isNull(int row, int column) const { return field(row, column).isNull(); }
    QString text(int row, int column) const { return field(row, column).asString(); }
    double number(int row, int column) const { return field(row, column).asFloat(); }
    bool boolean(int row, int column) const { return field(row, column).asBoolean(); }
    QDate date(int row, int column) const { return field(row, column).asDate(); }
    QTime time(int row, int column) const { return field(row, column).asTime(); }
    QVariant value(int row, int column) const { return field(row, column).asVariant(); }

private:
    void bindAll(class Statement &statement) const;

    Connection *connection_;
    QString name_;
    QString sql_;
    std::vector<std::pair<QString, QVariant>> params_;
    bool active_ = false;
    int current_ = -1;
    std::vector<QString> names_;
    std::vector<ColumnType> types_;
    std::vector<std::vector<Value>> rows_;
};
