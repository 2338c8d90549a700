#pragma once

#include "ui/ChildForm.h"

namespace Ui {
class OperatorForm;
}

// A new operator: number, name, password twice and the permission flags.
// The window stays open for the next operator.
class Txinzengcaozuorenyuan : public ChildForm {
    Q_OBJECT
public:
    explicit Txinzengcaozuorenyuan(QWidget *parent = nullptr);
    ~Txinzengcaozuorenyuan() override;

    Ui::OperatorForm *ui;

public slots:
    void FormShow() override;
    void ResetForm();
    void Button1Click();
    void BitBtn1Click();
    void BitBtn3Click();
};
