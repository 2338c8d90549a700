#pragma once

#include "grid/DataGrid.h"
#include "grid/GridExport.h"
#include "points/RecordQuery.h"

#include "ui/ChildWindow.h"

namespace Ui {
class ConsumptionRecordsWindow;
}

// The consumption records: rows of 消费记录 in recordsList, by day range and
// field, with count and sum of the amounts; exported. It only reads.
class ConsumptionRecordsWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit ConsumptionRecordsWindow(QWidget *parent = nullptr);
    ~ConsumptionRecordsWindow() override;

    static QVector<GridColumn> gridColumns();

    Ui::ConsumptionRecordsWindow *ui;
    ExportDialog exportDialog;

public slots:
    void prepare() override;
    void listRecords();
    void exportRows();

private:
    FieldAndDateBoxes boxes() const;
};
