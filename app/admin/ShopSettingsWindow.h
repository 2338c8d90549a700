#pragma once

#include "ui/ChildWindow.h"

namespace Ui {
class ShopSettingsWindow;
}

// The shop and receipt settings of myini.ini, the main window's background
// picture and the test receipt.
class ShopSettingsWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit ShopSettingsWindow(QWidget *parent = nullptr);
    ~ShopSettingsWindow() override;

    Ui::ShopSettingsWindow *ui;
    static inline const QString kBackgroundFilter = QStringLiteral("所有文件|*.*");
    QString backgroundDialogFileName;

public slots:
    void prepare() override;
    void saveSettings();
    void chooseBackground();
    void printTest();

private:
    void applyBackground();
};
