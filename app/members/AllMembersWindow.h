#pragma once

#include "grid/DataGrid.h"
#include "grid/GridExport.h"

#include "ui/ChildWindow.h"

namespace Ui {
class AllMembersWindow;
}

// All members: the list of membersList, narrowed by points or by one field,
// printed and exported. It only reads.
class AllMembersWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit AllMembersWindow(QWidget *parent = nullptr);
    ~AllMembersWindow() override;

    // The fields the search by one field offers, in the list's order.
    static const QStringList &searchFields();
    // The list's designed columns with their footer.
    static QVector<GridColumn> gridColumns();

    Ui::AllMembersWindow *ui;
    ExportDialog exportDialog;

public slots:
    void prepare() override;
    void showAll();
    void searchByPoints();
    void searchByField();
    void printList();
    void exportList();

};
