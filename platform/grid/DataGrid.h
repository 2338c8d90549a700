#pragma once

// The read-only list grid of the windows, its columns, sorting, footer and find.

#include "db/ListModel.h"
#include "grid/ExportSource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <QVector>

#include <memory>

// One designed column of a grid.
struct GridColumn {
    enum class Footer { None, Text, Count, Sum };

    QString field;
    QString title;
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment titleAlignment = Qt::AlignCenter;
    Footer footer = Footer::None;
    QString footerText;
    Qt::Alignment footerAlignment = Qt::AlignCenter;

    // A column titled with its field's name.
    static GridColumn of(const QString &field, int width, Qt::Alignment alignment = Qt::AlignCenter)
    {
        GridColumn c;
        c.field = c.title = field;
        c.width = width;
        c.alignment = alignment;
        return c;
    }
};

// The rows of a list as a table, in the grid's sort order. It follows the
// list: every open or close of the list resets it. A sort asked for while
// the list is still loading is applied once it is complete.
class ListTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListTableModel(QObject *parent = nullptr);

    void setList(ListModel *list);
    ListModel *list() const { return list_; }
    // No columns: every column of the list, titled with its name.
    void setColumns(const QVector<GridColumn> &columns);
    // The columns shown: the designed ones, or those of the list.
    const QVector<GridColumn> &columns() const { return effective_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list row shown at a grid row, and back; -1 when there is none.
    int sourceRow(int row) const;
    int gridRow(int sourceRow) const;
    // The list column of a grid column, -1 when the list lacks the field.
    int sourceColumn(int column) const;
    // The text a cell shows.
    QString text(int row, int column) const;

    // Sorts the loaded rows. `add` keeps the columns sorted before as the
    // first keys; sorting a column again turns its direction.
    void sortBy(int column, bool add);
    void clearSort();
    // Sort columns in order of precedence, with their directions.
    QVector<QPair<int, Qt::SortOrder>> sortColumns() const { return sort_; }

    // What a footer cell shows.
    QString footerText(int column) const;

private:
    void resolveColumns();
    void applySort();

    QPointer<ListModel> list_;
    QVector<GridColumn> columns_;
    QVector<GridColumn> effective_;
    QVector<int> sourceColumns_;
    QVector<QPair<int, Qt::SortOrder>> sort_;
    std::vector<int> order_;   // grid row -> list row; empty: as loaded
    std::vector<int> inverse_; // list row -> grid row
    std::pair<int, int> removing_; // list row and grid row of a row being taken out
    bool sortPending_ = false;     // asked for while the list was loading
};

class GridFooter;
class GridFindDialog;

// The read-only list grid of the windows: a view of one named list with
// designed columns, sorting by clicking titles (Ctrl adds a column), a find
// dialog (Ctrl+F) and an optional footer row. The grid's current row is the
// list's current row, so every grid on one list moves together.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setList(ListModel *list);
    ListModel *list() const { return model_->list(); }
    void setColumns(const QVector<GridColumn> &columns);
    void setFooterVisible(bool visible);
    bool isFooterVisible() const { return footer_ != nullptr; }
    void setFooterColor(const QColor &color);
    // Shows only whole rows, leaving the rest of its height empty.
    void setShowsWholeRows(bool whole);
    // What the footer row shows in a column.
    QString footerText(int column) const { return model_->footerText(column); }

    ListTableModel *tableModel() const { return model_; }
    // The list row of the grid's current row, -1 when there is none.
    int currentSourceRow() const;

    void showFindDialog();
    // Moves to the next row, from the current one, whose cell (in `column`,
    // or any column when -1) equals or (partial) contains `text`.
    bool findNext(const QString &text, int column, bool partial);

    // The rows as the grid shows them, for export and print.
    const ExportSource &rows() const;

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    void applyColumnWidths();
    // Widens a column whose footer or shown numbers would not show whole at
    // its width; at once, or after the current event with `later`.
    void fitNumbers();
    void fitNumbersLater();
    void followListRow(int row);
    void placeFooter();

    class Rows;
    ListTableModel *model_;
    std::unique_ptr<Rows> rows_;
    GridFooter *footer_ = nullptr;
    GridFindDialog *find_ = nullptr;
    bool syncing_ = false;
    bool fitPending_ = false;
    bool wholeRows_ = false;
};
