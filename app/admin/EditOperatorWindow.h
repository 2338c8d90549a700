#pragma once

#include <QDialog>

namespace Ui {
class OperatorForm;
}

// Changes the name, password and flags of the operator OperatorId. It lives
// for the whole run and is reloaded at each showing; the caption of "全选"
// carries over from one showing to the next.
class EditOperatorWindow : public QDialog {
    Q_OBJECT
public:
    explicit EditOperatorWindow(QWidget *parent = nullptr);
    ~EditOperatorWindow() override;

    Ui::OperatorForm *ui;
    QString OperatorId;

public slots:
    void prepare();
    void Button1Click();
    void BitBtn1Click();
    void BitBtn3Click();

protected:
    void showEvent(QShowEvent *event) override;
};

extern EditOperatorWindow *xiugaicaozuoyuan;
