#pragma once

#include "ui/ChildWindow.h"

#include <QPointer>

#include <functional>

namespace Ui {
class OperatorsWindow;
}

// The operators: their numbers and names, the flags of the selected one,
// new, modify and delete. The list is rebuilt whenever the window comes back
// into view (shown, restored, brought to the front, or a dialog over it
// closed), so changes made elsewhere reach it, and each rebuild selects the
// first operator again.
class OperatorsWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit OperatorsWindow(QWidget *parent = nullptr);
    ~OperatorsWindow() override;

    Ui::OperatorsWindow *ui;

public slots:
    void prepare() override;
    void fillOperatorsTable();
    void showPermissions();
    void selectOperator(int row, int column);
    void openNewOperator();
    void modifyOperator();
    void deleteOperator();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Rebuilds once the event at hand is done.
    void scheduleRebuild();
    QString cell(int row, int column) const;
    // Runs a read of the operators; a failure is reported once, not again
    // when the main window is activated by its box closing.
    bool guardedRead(const std::function<void()> &read);

    QPointer<QWidget> topLevel_;
    bool rebuildPending_ = false;
    bool errorShown_ = false;
};
