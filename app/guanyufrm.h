#pragma once

#include <QDialog>

namespace Ui {
class Tguanyu;
}

// The About box: a click anywhere on it closes it.
class Tguanyu : public QDialog {
    Q_OBJECT
public:
    explicit Tguanyu(QWidget *parent = nullptr);
    ~Tguanyu() override;

public slots:
    void FormClick();
    void Label1Click();
    void Label2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::Tguanyu *ui;
};
