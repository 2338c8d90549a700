#pragma once

// Watches the long work a window runs through ui::runLongWork: a timer
// started before it keeps firing while it runs; the work is held at its
// first look at the cancel until the progress dialog has shown and the timer
// has fired there a few times, then let go (after a click on 取消 when the
// watch cancels). No timing is assumed.

#include <QSemaphore>
#include <QStringList>
#include <QTimer>

#include <atomic>

class LongWorkWatch {
public:
    enum class Then { GoOn, Cancel };
    explicit LongWorkWatch(Then then = Then::GoOn);
    ~LongWorkWatch();
    LongWorkWatch(const LongWorkWatch &) = delete;
    LongWorkWatch &operator=(const LongWorkWatch &) = delete;

    QStringList labels;        // the dialog's texts, each once, in order
    QStringList titles;        // its titles
    int ticksWhileShown = 0;   // the timer's firings while the dialog showed
    bool cancelOffered = false; // 取消 was shown when it was let go
    bool modal = false;
    bool held() const { return held_ == 1; } // the work came to its first look

private:
    void tick();
    Then then_;
    QTimer timer_;
    QSemaphore go_;
    std::atomic<int> held_{0};
    std::atomic<bool> waiting_{false};
    bool released_ = false;
    int ticks_ = 0;
};
