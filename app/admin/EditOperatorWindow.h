#pragma once

#include <QDialog>

namespace Ui {
class OperatorForm;
}

// Changes the name, password and flags of the operator numbered operatorId.
// It lives for the whole run and is reloaded at each showing; the caption of
// "全选" carries over from one showing to the next.
class EditOperatorWindow : public QDialog {
    Q_OBJECT
public:
    explicit EditOperatorWindow(QWidget *parent = nullptr);
    ~EditOperatorWindow() override;

    Ui::OperatorForm *ui;
    QString operatorId;

public slots:
    void prepare();
    void toggleAll();
    void saveOperator();

protected:
    void showEvent(QShowEvent *event) override;
};

// The one modify dialog of the run, made by main() and filled by the operator list.
extern EditOperatorWindow *editOperatorWindow;
