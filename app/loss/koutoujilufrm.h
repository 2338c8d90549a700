#pragma once

#include "loss/losslistform.h"

// The verbal loss reports (口头挂失记录) with their cancellations.
class Tkoutoujilu : public TLossListForm {
    Q_OBJECT
public:
    explicit Tkoutoujilu(QWidget *parent = nullptr);
};
