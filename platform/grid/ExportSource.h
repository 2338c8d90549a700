#pragma once

#include <QString>
#include <Qt>

// What an export writes: the columns and rows of a grid as it shows them,
// in the grid's order.
class ExportSource {
public:
    virtual ~ExportSource();
    virtual int columnCount() const = 0;
    virtual QString title(int column) const = 0;
    // Width in pixels as shown, and alignment of the column's cells.
    virtual int columnWidth(int column) const = 0;
    virtual Qt::Alignment alignment(int column) const = 0;
    virtual int rowCount() const = 0;
    // The cell's text as the grid shows it.
    virtual QString text(int row, int column) const = 0;
    // Numbers are written as numbers where the file kind has them.
    virtual bool isNumber(int row, int column) const = 0;
    virtual double number(int row, int column) const = 0;
};
