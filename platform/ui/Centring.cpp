#include "Centring.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace ui {

namespace {

void place(QWidget *w, ScreenArea which)
{
    const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = which == ScreenArea::Whole ? s->geometry() : s->availableGeometry();
    const QSize outer = w->frameGeometry().size();
    const QPoint topLeft(area.left() + (area.width() - outer.width()) / 2,
                         area.top() + (area.height() - outer.height()) / 2);
    if (w->frameGeometry().topLeft() != topLeft)
        w->move(topLeft);
}

}

void centreOnScreen(QWidget *window, ScreenArea area)
{
    place(window, area);
    // Every 20 ms for up to 5 s: done when the framed window has stayed
    // centred for 1.5 s (a busy window manager may frame it late, and the
    // frame's extents can change once more after they first appear).
    auto *timer = new QTimer(window);
    timer->setInterval(20);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, clock, area, still = 0]() mutable {
        if (!window->isVisible() || clock.hasExpired(5000)) {
            timer->deleteLater();
            return;
        }
        if (window->frameGeometry().size() == window->size())
            return;
        const QPoint before = window->pos();
        place(window, area);
        still = window->pos() == before ? still + 1 : 0;
        if (still >= 75)
            timer->deleteLater();
    });
    timer->start();
}

}
