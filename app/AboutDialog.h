#pragma once

#include <QDialog>

namespace Ui {
class AboutDialog;
}

// The About box: a click anywhere on it closes it.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::AboutDialog *ui;
};
