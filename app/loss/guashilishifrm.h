#pragma once

#include "loss/losslistform.h"

// The formal loss reports (挂失记录).
class Tguashilishi : public TLossListForm {
    Q_OBJECT
public:
    explicit Tguashilishi(QWidget *parent = nullptr);
};
