#pragma once

#include "grid/GridExport.h"

#include <QDialog>

namespace Ui {
class TeamDialog;
}

// The members one member referred: what referredQuery holds.
class TeamDialog : public QDialog {
    Q_OBJECT
public:
    explicit TeamDialog(QWidget *parent = nullptr);
    ~TeamDialog() override;

    Ui::TeamDialog *ui;
    ExportDialog SaveDialog1;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
};

extern TeamDialog *tuandui;
