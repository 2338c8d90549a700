#pragma once

#include "ui/ChildWindow.h"

namespace Ui {
class MaintenanceWindow;
}

// The history purge: loss reports and ledger rows dated before a day.
class MaintenanceWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit MaintenanceWindow(QWidget *parent = nullptr);
    ~MaintenanceWindow() override;

    Ui::MaintenanceWindow *ui;

public slots:
    void prepare() override {}
    void purgeHistory();
};
