#pragma once

#include "ui/ChildWindow.h"

namespace Ui {
class OperatorForm;
}

// A new operator: number, name, password twice and the permission flags.
// The window stays open for the next operator.
class NewOperatorWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit NewOperatorWindow(QWidget *parent = nullptr);
    ~NewOperatorWindow() override;

    Ui::OperatorForm *ui;

public slots:
    void prepare() override;
    void resetForm();
    void toggleAll();
    void saveOperator();
};
