#pragma once

#include "loss/LossListWindow.h"

// The formal loss reports (挂失记录).
class LossHistoryWindow : public LossListWindow {
    Q_OBJECT
public:
    explicit LossHistoryWindow(QWidget *parent = nullptr);
};
