#pragma once

#include <QDialog>

namespace Ui {
class OperatorForm;
}

// Changes the name, password and flags of one operator. It lives for the
// whole run, is shown by showOperator and reloaded from the row at each
// showing; the caption of "全选" carries over from one showing to the next.
class EditOperatorWindow : public QDialog {
    Q_OBJECT
public:
    explicit EditOperatorWindow(QWidget *parent = nullptr);
    ~EditOperatorWindow() override;

    // Runs the dialog on the operator with that number; returns its result.
    int showOperator(const QString &number);
    // The operator the next showing reads and the save writes.
    void setOperator(const QString &number) { operatorId = number; }
    QString operatorNumber() const { return operatorId; }

    Ui::OperatorForm *ui;

public slots:
    void prepare();
    void toggleAll();
    void saveOperator();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString operatorId;
};

// The one modify dialog of the run, made by main() and filled by the operator list.
extern EditOperatorWindow *editOperatorWindow;
