#pragma once

#include "grid/GridExport.h"

#include <QDialog>

namespace Ui {
class Ttuandui;
}

// The members one member referred: what ADOQuery13 holds.
class Ttuandui : public QDialog {
    Q_OBJECT
public:
    explicit Ttuandui(QWidget *parent = nullptr);
    ~Ttuandui() override;

    Ui::Ttuandui *ui;
    ExportDialog SaveDialog1;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
};

extern Ttuandui *tuandui;
