#pragma once

#include "ui/ChildForm.h"

namespace Ui {
class Tdayinshezhi;
}

// The shop and receipt settings of myini.ini, the main window's background
// picture and the test receipt.
class Tdayinshezhi : public ChildForm {
    Q_OBJECT
public:
    explicit Tdayinshezhi(QWidget *parent = nullptr);
    ~Tdayinshezhi() override;

    Ui::Tdayinshezhi *ui;
    static inline const QString kOpenDialog2Filter = QStringLiteral("所有文件|*.*");
    QString OpenDialog2FileName;

public slots:
    void FormShow() override;
    void BitBtn1Click();
    void Button1Click();
    void BitBtn3Click();
    void BitBtn2Click();

private:
    void ApplyBackgroundSetting();
};
