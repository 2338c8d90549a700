#pragma once

#include <QTableWidget>

// A grid of typed rows whose column 0 holds the row numbers: Tab, Enter and
// Shift+Tab move through the other columns only, row after row.
class ItemsGrid : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool enterInEditor_ = false;
};
