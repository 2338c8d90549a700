#pragma once

#include "loss/LossListWindow.h"

// The verbal loss reports (口头挂失记录) with their cancellations.
class VerbalLossRecordsWindow : public LossListWindow {
    Q_OBJECT
public:
    explicit VerbalLossRecordsWindow(QWidget *parent = nullptr);
};
