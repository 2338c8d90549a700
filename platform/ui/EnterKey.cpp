#include "EnterKey.h"

#include "ErrorReport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

class EnterFilter : public QObject {
public:
    EnterFilter(QWidget *box, std::function<void()> action) : QObject(box), action_(std::move(action))
    {
        box->installEventFilter(this);
    }

    void setAction(std::function<void()> action) { action_ = std::move(action); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        event->accept();
        // The action may delete the box and this filter with it: run a copy
        // and touch nothing afterwards.
        const std::function<void()> action = action_;
        guarded(action);
        return true;
    }

private:
    std::function<void()> action_;
};

class ExitWatch : public QObject {
public:
    ExitWatch(QWidget *box, std::function<void(QWidget *)> action)
        : QObject(box), box_(box), action_(std::move(action))
    {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget *old, QWidget *now) { focusChanged(old, now); });
    }

    void setAction(std::function<void(QWidget *)> action) { action_ = std::move(action); }

private:
    bool inside(QWidget *w) const { return w == box_ || box_->isAncestorOf(w); }

    void focusChanged(QWidget *old, QWidget *now)
    {
        if (!box_ || !old || !now || !inside(old) || inside(now))
            return;
        if (now->window() != box_->window())
            return;
        const std::function<void(QWidget *)> action = action_;
        guarded([&] { action(now); });
    }

    QPointer<QWidget> box_;
    std::function<void(QWidget *)> action_;
};

class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QWidget *box, std::function<void()> action) : QObject(box), action_(std::move(action))
    {
        box->installEventFilter(this);
    }

    void setAction(std::function<void()> action) { action_ = std::move(action); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick
            || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        const std::function<void()> action = action_;
        guarded(action);
        return true;
    }

private:
    std::function<void()> action_;
};

template<typename Handler, typename Action>
void setHandler(QWidget *box, Action action)
{
    if (!box)
        return;
    Handler *existing = nullptr;
    for (QObject *child : box->children())
        if (auto *h = dynamic_cast<Handler *>(child))
            existing = h;
    if (!action) {
        delete existing;
    } else if (existing) {
        existing->setAction(std::move(action));
    } else {
        new Handler(box, std::move(action));
    }
}

}

void onEnter(QWidget *box, std::function<void()> action)
{
    setHandler<EnterFilter>(box, std::move(action));
}

void onExit(QWidget *box, std::function<void(QWidget *next)> action)
{
    setHandler<ExitWatch>(box, std::move(action));
}

void onDoubleClick(QWidget *view, std::function<void()> action)
{
    if (auto *area = qobject_cast<QAbstractScrollArea *>(view))
        view = area->viewport();
    setHandler<DoubleClickFilter>(view, std::move(action));
}

void focusTo(QWidget *w)
{
    if (w)
        w->setFocus(Qt::TabFocusReason);
}

}
