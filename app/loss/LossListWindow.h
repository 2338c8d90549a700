#pragma once

#include "grid/DataGrid.h"
#include "grid/GridExport.h"

#include <QStringList>
#include "ui/ChildWindow.h"

class ListModel;
namespace Ui {
class LossListWindow;
}

// The two loss-record lists: one named query shown in a grid, found by one
// field of a fixed list, listed whole, exported.
class LossListWindow : public ChildWindow {
    Q_OBJECT
public:
    struct Setup {
        ListModel *list;
        QString table;
        QStringList findFields;
        QVector<GridColumn> columns;
        QPoint position;
    };

    LossListWindow(const Setup &setup, QWidget *parent);
    ~LossListWindow() override;

    Ui::LossListWindow *ui;
    ExportDialog exportDialog;

public slots:
    void prepare() override;
    void findRecords();
    void listAll();
    void exportRows();

private:
    Setup setup_;
};
