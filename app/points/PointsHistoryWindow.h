#pragma once

#include "grid/DataGrid.h"
#include "grid/GridExport.h"
#include "points/RecordQuery.h"

#include "ui/ChildWindow.h"

namespace Ui {
class PointsHistoryWindow;
}

// The points log: rows of 流水记录 in the shared ledgerList, by day range and
// field, with count and sum; exports them and reverses one entry. Opened from
// the menu it lists the whole ledger; opened for one member it shows the
// rows its opener loaded.
class PointsHistoryWindow : public ChildWindow {
    Q_OBJECT
public:
    static inline const QString kHistoryCaption = QStringLiteral("会员积分增减历史记录");
    static inline const QString kDetailCaption = QStringLiteral("会员积分增减详细记录");

    explicit PointsHistoryWindow(QWidget *parent = nullptr);
    ~PointsHistoryWindow() override;

    static QVector<GridColumn> gridColumns();

    Ui::PointsHistoryWindow *ui;
    ExportDialog exportDialog;

public slots:
    void prepare() override;
    void listEntries();
    void reverseEntry();
    void exportRows();

private:
    FieldAndDateBoxes boxes() const;
};
