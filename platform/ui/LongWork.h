#pragma once

// Long work off the GUI thread behind a modal progress dialog: the window
// stays painted, timers keep firing, and nothing the operator can reach
// meanwhile runs.

#include "core/Progress.h"

#include <QString>
#include <functional>

namespace ui {

struct LongWorkRequest {
    QString title;            // the progress dialog's title
    QString label;            // what it first says is being done
    bool cancellable = false; // 取消 offered from the start (the work may turn it off)
};

enum class LongWorkOutcome { Done, Cancelled };

// The progress dialog shows when the work has run this long.
inline constexpr int kProgressDelayMs = 200;

// Runs work(progress) on a worker thread of its own while the event loop
// turns. Until the progress dialog shows, the operator's input is held back;
// then the dialog is application-modal, shows the progress's label and a bar
// (busy while the total is unknown), and 取消 while the progress is
// cancellable. Returns when the work has ended: Cancelled when it threw
// Cancelled, Done otherwise; any other exception of the work is thrown here,
// on the GUI thread. The work must not touch widgets or the GUI thread's
// connection. When the work has ended well, `finish` (if any) runs on the
// GUI thread with the dialog still showing the work's last label, and its
// exceptions are thrown here too: for a short last step that must be done
// there.
LongWorkOutcome runLongWork(const LongWorkRequest &request, const std::function<void(Progress &)> &work,
                            const std::function<void()> &finish = {});

} // namespace ui
