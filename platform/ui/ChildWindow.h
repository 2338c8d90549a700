#pragma once

#include <QShowEvent>
#include <QWidget>

// A business window inside the main window. It is made for one opening, so
// prepare runs once, when it is first shown; restoring it from minimized
// shows it again without resetting what the operator typed.
class ChildWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

public slots:
    virtual void prepare() = 0;

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (!shown_ && !event->spontaneous()) {
            shown_ = true;
            prepare();
        }
    }

private:
    bool shown_ = false;
};
