#include "LongWork.h"

#include "db/ListModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>

namespace ui {

namespace {

// How often the dialog reads the worker's progress.
constexpr int kPollMs = 50;

// A progress dialog that stays until the work ends: closing it or Escape
// asks to cancel where cancelling is offered, and is ignored otherwise.
class LongWorkDialog : public QProgressDialog {
public:
    LongWorkDialog(const LongWorkRequest &request, Progress &progress, QWidget *parent)
        : QProgressDialog(parent), progress_(progress)
    {
        setObjectName(QStringLiteral("longWorkDialog"));
        setWindowTitle(request.title);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setWindowModality(Qt::ApplicationModal);
        setAutoReset(false);
        setAutoClose(false);
        setMinimumDuration(0);
        setMinimumWidth(360);
        cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
        cancelButton_->setObjectName(QStringLiteral("cancelButton"));
        setCancelButton(cancelButton_);
        // QProgressDialog hides itself on cancel; this one waits for the work.
        disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
        connect(this, &QProgressDialog::canceled, this, [this] {
            if (!progress_.state().cancellable)
                return;
            progress_.requestCancel();
            cancelButton_->setEnabled(false);
        });
        update();
    }

    // Follows the worker's progress.
    void update()
    {
        const Progress::State s = progress_.state();
        if (labelText() != s.label)
            setLabelText(s.label);
        if (s.total <= 0) {
            if (maximum() != 0)
                setRange(0, 0);
        } else {
            // The bar counts in thousandths, whatever the unit of the work.
            if (maximum() != 1000)
                setRange(0, 1000);
            setValue(int(std::min<qint64>(1000, s.done * 1000 / s.total)));
        }
        cancelButton_->setVisible(s.cancellable);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (progress_.state().cancellable)
                emit canceled();
            event->accept();
            return;
        }
        QProgressDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (progress_.state().cancellable)
            emit canceled();
        event->ignore();
    }

private:
    Progress &progress_;
    QPushButton *cancelButton_ = nullptr;
};

// Holds back the operator's input to every window until the dialog shows
// (and to any window but the dialog after).
class InputBlocker : public QObject {
public:
    QPointer<QWidget> dialog;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        if (event->type() == QEvent::Close && !event->spontaneous())
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (dialog && widget && (widget == dialog || dialog->isAncestorOf(widget)))
            return false;
        if (event->type() == QEvent::Close)
            event->ignore();
        return true;
    }
};

} // namespace

LongWorkOutcome runLongWork(const LongWorkRequest &request, const std::function<void(Progress &)> &work,
                            const std::function<void()> &finish)
{
    Progress progress;
    progress.setLabel(request.label);
    progress.setCancellable(request.cancellable);

    std::exception_ptr failure;
    bool cancelled = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work(progress);
        } catch (const Cancelled &) {
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    thread->setObjectName(QStringLiteral("longWork"));

    std::optional<ListModel::SlicesHeld> listsWait;
    listsWait.emplace();
    InputBlocker blocker;
    qApp->installEventFilter(&blocker);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Over the window the work was started from; that window may go during
    // the work's last step (a restore closes the business windows).
    QPointer<LongWorkDialog> dialog;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (dialog)
            dialog->update();
    });
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, [&] {
        dialog = new LongWorkDialog(request, progress, QApplication::activeWindow());
        blocker.dialog = dialog;
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
        poll.start();
    });

    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    delay.start(kProgressDelayMs);
    thread->start();
    if (!thread->isFinished())
        loop.exec(QEventLoop::AllEvents);
    thread->wait();
    listsWait.reset();

    poll.stop();
    delay.stop();
    const auto cleanUp = [&] {
        if (dialog) {
            dialog->hide();
            delete dialog;
        }
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(&blocker);
    };
    if (!failure && !cancelled && finish) {
        // What finish may ask (a message box) is modal on its own.
        qApp->removeEventFilter(&blocker);
        if (dialog) {
            dialog->update();
            dialog->repaint();
        }
        try {
            finish();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    cleanUp();
    if (failure)
        std::rethrow_exception(failure);
    return cancelled ? LongWorkOutcome::Cancelled : LongWorkOutcome::Done;
}

} // namespace ui
