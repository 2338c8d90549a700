#pragma once

#include "grid/DataGrid.h"
#include "grid/GridExport.h"

#include "ui/ChildWindow.h"

namespace Ui {
class AllMembersWindow;
}

// All members: the list of membersQuery, narrowed by points or by one field,
// printed and exported. It only reads.
class AllMembersWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit AllMembersWindow(QWidget *parent = nullptr);
    ~AllMembersWindow() override;

    static const QStringList &fields();
    // The list's designed columns with their footer.
    static QVector<GridColumn> gridColumns();

    Ui::AllMembersWindow *ui;
    ExportDialog SaveDialog1;

public slots:
    void prepare() override;
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn6Click();
    void BitBtn3Click();

};
