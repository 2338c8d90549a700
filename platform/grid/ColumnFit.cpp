#include "ColumnFit.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace gridfit {

void widenColumns(const QTableView &grid, QVector<GridColumn> &columns, const QHash<QString, QString> &widest)
{
    const QStyle *style = grid.style();
    const QHeaderView *header = grid.horizontalHeader();
    // A cell's text keeps a margin on both sides and the grid line; a
    // title keeps the header's margins and its section's edges.
    const int cellMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + 2;
    const int titleMargin = 3 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    for (GridColumn &c : columns) {
        int need = header->fontMetrics().horizontalAdvance(c.title) + titleMargin;
        if (const auto it = widest.constFind(c.field); it != widest.constEnd())
            need = std::max(need, grid.fontMetrics().horizontalAdvance(*it) + cellMargin);
        c.width = std::max(c.width, need);
    }
}

void widenToColumns(QWidget &window, const QTableView &grid)
{
    const int scrollBar = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
    const int need = grid.horizontalHeader()->length() + 2 * grid.frameWidth() + scrollBar;
    if (grid.width() >= need)
        return;
    QWidget *outer = window.isWindow() || !window.parentWidget() ? &window : window.parentWidget();
    outer->resize(outer->width() + need - grid.width(), outer->height());
}

}
