#pragma once

#include <QWidget>

namespace Ui {
class CompactorWindow;
}

// The compaction tool's one window: the warning and the button.
class CompactorWindow : public QWidget {
    Q_OBJECT
public:
    explicit CompactorWindow(QWidget *parent = nullptr);
    ~CompactorWindow() override;

    Ui::CompactorWindow *ui;

public slots:
    void compact();
};
