#pragma once

// The panes of the main window's status bar: the scrolling text and the clock.

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace ui {

// A status pane whose text scrolls from right to left, one pixel per step.
class MarqueePane : public QWidget {
    Q_OBJECT
public:
    explicit MarqueePane(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return text_; }
    void setScrollDelay(int milliseconds) { timer_.setInterval(milliseconds); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString text_;
    QTimer timer_;
    int offset_ = 0;
};

// A status pane showing the current long date and long time, every second.
class ClockPane : public QLabel {
    Q_OBJECT
public:
    explicit ClockPane(QWidget *parent = nullptr);
    void refresh();

private:
    QTimer timer_;
};

}
