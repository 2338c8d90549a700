#pragma once

// The rows a list window shows: read from a table in short slices, kept
// compactly, shared by every grid bound to them.

#include "ExactSum.h"
#include "Value.h"

#include <QBasicTimer>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class Connection;
class Statement;

// The rows of "select * from <table> [where <condition>]" in the table's row
// order, as of the open: rows saved later are not among them. A streamed list
// returns from open() with its first rows and reads the rest from the event
// loop, each slice a statement of its own that ends before the slice does, so
// no read is left pending between slices and a save never waits for a list.
// aboutToReset/reset frame every open and close; rowsAboutToBeAppended/
// rowsAppended announce each slice. A list keeps a current row, as the grids
// bound to it follow it.
class ListModel : public QObject {
    Q_OBJECT
public:
    using Params = std::vector<std::pair<QString, QVariant>>;

    ListModel(Connection *connection, const QString &name, QObject *parent = nullptr);
    ~ListModel() override;

    QString name() const { return name_; }

    // The condition's parameters are written ":name" and given without the
    // colon; `columns` is "*" or a list of the table's columns. Throws
    // DbError; the list is then closed.
    void open(const QString &table, const QString &condition = {}, const Params &params = {},
              const QString &columns = QStringLiteral("*"));
    // The same rows again, as they are now.
    void reopen();
    void close();
    bool isActive() const { return active_; }
    QString table() const { return table_; }

    // Rows after the first slice follow from the event loop.
    void setStreamed(bool streamed) { streamed_ = streamed; }
    bool isStreamed() const { return streamed_; }
    // Whether rows are still to come.
    bool isFetching() const { return fetching_; }
    // Reads the rest of the rows now; throws DbError.
    void fetchAll();
    // While one is alive, no list reads its next slice from the event loop:
    // long work on a connection of its own may hold the file's write lock,
    // which a slice would wait for. The lists go on when the last one goes.
    class SlicesHeld {
    public:
        SlicesHeld() { ++held_; }
        ~SlicesHeld() { --held_; }
        SlicesHeld(const SlicesHeld &) = delete;
        SlicesHeld &operator=(const SlicesHeld &) = delete;
    };
    // The rows held so far.
    int rowCount() const { return rows_; }
    int fetchedRowCount() const { return rows_; }

    // Rows and sums of a column over every row of the list: while rows are
    // still to come, the engine counts and sums them in one statement.
    int totalRowCount() const;
    double columnTotal(int column) const;

    int columnCount() const { return static_cast<int>(columns_.size()); }
    QString columnName(int column) const;
    ColumnType columnType(int column) const;
    // -1 when there is no such column; names compare without regard to case.
    int columnIndex(const QString &name) const;

    // The current row: 0 after an open with rows, -1 when there are none.
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    // Past the rows held so far (next() reads the rest first).
    bool eof() const { return current_ < 0 || current_ >= rows_; }
    bool isEmpty() const { return rows_ == 0; }
    void first() { setCurrentRow(rows_ > 0 ? 0 : -1); }
    void next();

    // A field of the current row; throws DbError for an unknown name or no current row.
    Value field(const QString &name) const;
    Value field(int row, int column) const { return value(row, column); }
    Value value(int row, int column) const;

    // Cells, for views.
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    double number(int row, int column) const;
    bool boolean(int row, int column) const;
    QDate date(int row, int column) const;
    QTime time(int row, int column) const;

    // A text column's rows as numbers of distinct values, with the values.
    std::vector<uint32_t> distinctTexts(int column, std::vector<QString> &values) const;

    // Takes a row out of the list (not out of the table), as a data set does
    // with a record it deleted; the row after it becomes current.
    void removeRow(int row);

    // Bytes held by the rows, for benchmarks.
    size_t memoryUsed() const;

signals:
    void aboutToReset();
    void reset();
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    void fetchFinished();
    // A later slice failed; the list is closed.
    void fetchFailed(const QString &message);
    void currentRowChanged(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    static inline int held_ = 0; // SlicesHeld alive (the GUI thread's)
    struct Column;
    void clearRows();
    // Reads rows after the last one held for up to `ms` (all when 0) or
    // `limit` rows; false when none are left.
    bool readSlice(qint64 ms, int limit);
    void announce(int first);
    void sliceFromEventLoop();
    void bindSource(Statement &statement) const;
    // The table's rows, those saved after the open, or those of the open.
    enum class Rows { All, Later, Open };
    QString aggregateSql(const QString &aggregate, Rows rows) const;
    void totals() const;
    const Column &col(int column) const;
    int stored(int row) const { return shown_.empty() ? row : shown_[static_cast<size_t>(row)]; }

    Connection *connection_;
    QString name_;
    QString table_;
    QString condition_;
    QString selected_;
    Params params_;
    QString sliceSql_;
    qint64 lastKey_ = 0; // the row number of the last row held
    qint64 endKey_ = 0;  // the last row number of the open
    bool active_ = false;
    bool streamed_ = false;
    bool fetching_ = false;
    int rows_ = 0;
    int current_ = -1;
    std::vector<std::unique_ptr<Column>> columns_;
    std::vector<int> shown_; // row -> stored row, once a row was removed
    int removed_ = 0;
    QBasicTimer slice_;
    mutable bool totalsKnown_ = false;
    mutable int count_ = 0;
    mutable std::map<int, ExactSum> sums_;
};
