#pragma once

#include <QWidget>

namespace Ui {
class TForm1;
}

// The compaction tool's one window: the warning and the button.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 *ui;

public slots:
    void BitBtn1Click();
};
