#pragma once

#include "ui/ChildForm.h"

namespace Ui {
class Tzhengli;
}

// The history purge: loss reports and ledger rows dated before a day.
class Tzhengli : public ChildForm {
    Q_OBJECT
public:
    explicit Tzhengli(QWidget *parent = nullptr);
    ~Tzhengli() override;

    Ui::Tzhengli *ui;

public slots:
    void FormShow() override {}
    void BitBtn1Click();
    void BitBtn2Click();
};
