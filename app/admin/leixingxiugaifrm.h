#pragma once

#include <QDialog>

namespace Ui {
class Tleixingxiugai;
}

// Changes the points ratio of one category. It lives for the whole run and
// shows what the list window put into its boxes.
class Tleixingxiugai : public QDialog {
    Q_OBJECT
public:
    explicit Tleixingxiugai(QWidget *parent = nullptr);
    ~Tleixingxiugai() override;

    Ui::Tleixingxiugai *ui;

public slots:
    void Edit1KeyDown();
    void Edit3KeyDown();
    void BitBtn4Click();
    void BitBtn5Click();
};

extern Tleixingxiugai *leixingxiugai;
