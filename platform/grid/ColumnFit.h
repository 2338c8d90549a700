#pragma once

// Column widths and window widths that let a list's texts show whole in
// the fonts of this machine, which may be wider than those the widths were
// designed for.

#include "DataGrid.h"

#include <QHash>
#include <QVector>

class QTableView;
class QWidget;

namespace gridfit {

// Widens each column whose title, or the widest text it is made for
// (`widest`, by field), would not show whole in `grid`'s fonts.
void widenColumns(const QTableView &grid, QVector<GridColumn> &columns, const QHash<QString, QString> &widest = {});

// Widens `window`, which holds `grid` (its subwindow's frame, or the window
// itself when it has none), until every column shows beside a vertical
// scroll bar. Call it once the window is laid out, when it is first shown.
void widenToColumns(QWidget &window, const QTableView &grid);

}
