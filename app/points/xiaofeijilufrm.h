#pragma once

#include "grid/DataGrid.h"
#include "grid/GridExport.h"
#include "points/RecordQuery.h"

#include "ui/ChildForm.h"

namespace Ui {
class Txiaofeijilu;
}

// The consumption records: rows of 消费记录 in ADOQuery12, by day range and
// field, with count and sum of the amounts; exported. It only reads.
class Txiaofeijilu : public ChildForm {
    Q_OBJECT
public:
    explicit Txiaofeijilu(QWidget *parent = nullptr);
    ~Txiaofeijilu() override;

    static QVector<GridColumn> gridColumns();

    Ui::Txiaofeijilu *ui;
    ExportDialog SaveDialog1;

public slots:
    void FormShow() override;
    void BitBtn1Click();
    void BitBtn6Click();
    void BitBtn2Click();

private:
    FieldAndDateBoxes boxes() const;
};
