#pragma once

#include "ui/ChildForm.h"

namespace Ui {
class MaintenanceWindow;
}

// The history purge: loss reports and ledger rows dated before a day.
class MaintenanceWindow : public ChildForm {
    Q_OBJECT
public:
    explicit MaintenanceWindow(QWidget *parent = nullptr);
    ~MaintenanceWindow() override;

    Ui::MaintenanceWindow *ui;

public slots:
    void FormShow() override {}
    void BitBtn1Click();
    void BitBtn2Click();
};
