#pragma once

// What long work running on a worker thread tells the display that shows it,
// and the operator's cancel: shared between the worker and the GUI thread.

#include "Error.h"

#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>

// Thrown by Progress::checkCancel() when the operator cancelled; the work
// stops there, with everything as it was.
class Cancelled : public Error {
public:
    Cancelled() : Error(QStringLiteral("操作已取消。")) {}
};

class Progress {
public:
    // What the display says is being done.
    void setLabel(const QString &label);
    // The amount of work, in any unit; 0 when it is not known (a busy bar).
    void setTotal(qint64 total) { total_.store(total); }
    void setDone(qint64 done) { done_.store(done); }
    void advance(qint64 by = 1) { done_.fetch_add(by); }
    // Whether stopping here still leaves everything as it was; the display
    // offers 取消 only while it does. Off for good at a point of no return.
    void setCancellable(bool cancellable) { cancellable_.store(cancellable); }

    // From the display: the operator asked to stop.
    void requestCancel() { cancelRequested_.store(true); }
    bool cancelRequested() const { return cancelRequested_.load() && cancellable_.load(); }
    // Called by the work where it may stop: throws Cancelled once asked.
    void checkCancel();

    struct State {
        QString label;
        qint64 total = 0;
        qint64 done = 0;
        bool cancellable = false;
    };
    State state() const;

    // Tests: runs on the worker at every checkCancel(), so a test can hold
    // the work at a known point; empty for none.
    static void setCheckHookForTests(std::function<void()> hook);

private:
    mutable QMutex mutex_;
    QString label_;
    std::atomic<qint64> total_{0};
    std::atomic<qint64> done_{0};
    std::atomic<bool> cancellable_{false};
    std::atomic<bool> cancelRequested_{false};
};
