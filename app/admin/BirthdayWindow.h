#pragma once

#include "ui/ChildWindow.h"

#include <QDate>
#include <QStringList>

class QCloseEvent;
namespace Ui {
class BirthdayWindow;
}

// The members whose birthday falls today or on the next days, and the
// switch that opens this list after each start.
class BirthdayWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit BirthdayWindow(QWidget *parent = nullptr);
    ~BirthdayWindow() override;

    // The "m-d" texts of today and the days after it, `days` in all.
    static QStringList dayTexts(const QDate &today, int days);

    Ui::BirthdayWindow *ui;

public slots:
    void prepare() override;
    void showThreeDays();
    void showFiveDays();
    void printList();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void loadDays(int days);
};
