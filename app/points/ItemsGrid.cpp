#include "ItemsGrid.h"

#include <QKeyEvent>

#include <utility>

QModelIndex ItemsGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int rows = rowCount(), columns = columnCount();
    if ((action != MoveNext && action != MovePrevious) || rows == 0 || columns < 2)
        return QTableWidget::moveCursor(action, modifiers);
    // Without a current cell, the first typed cell; past either end, round again.
    const QModelIndex at = currentIndex();
    if (!at.isValid())
        return model()->index(0, 1);
    int row = at.row(), column = at.column();
    if (action == MoveNext) {
        if (column >= 1 && column + 1 < columns) {
            ++column;
        } else {
            if (column != 0)
                row = (row + 1) % rows;
            column = 1;
        }
    } else if (column > 1) {
        --column;
    } else {
        row = (row + rows - 1) % rows;
        column = columns - 1;
    }
    return model()->index(row, column);
}

void ItemsGrid::keyPressEvent(QKeyEvent *event)
{
    // Enter moves on like Tab. In a cell being edited the editor lets the key
    // through before it closes: the close then moves on.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (state() == EditingState) {
            enterInEditor_ = true;
        } else {
            const QModelIndex next = moveCursor(MoveNext, event->modifiers());
            if (next.isValid())
                setCurrentIndex(next);
        }
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void ItemsGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool enter = std::exchange(enterInEditor_, false);
    QTableWidget::closeEditor(editor, enter && hint == QAbstractItemDelegate::SubmitModelCache
                                          ? QAbstractItemDelegate::EditNextItem
                                          : hint);
}
