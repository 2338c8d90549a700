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
    // Every 20 ms: done when the framed window has stayed centred for 1.5 s.
    // A busy window manager may frame it late, and the frame's extents can
    // change once more after they first appear, so the 5 s allowed count
    // from the first frame seen (30 s at most in all).
    auto *timer = new QTimer(window);
    timer->setInterval(20);
    QElapsedTimer shown;
    shown.start();
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, shown, area, framed = QElapsedTimer(), still = 0]() mutable {
        if (!window->isVisible() || shown.hasExpired(30000) || (framed.isValid() && framed.hasExpired(5000))) {
            timer->deleteLater();
            return;
        }
        if (window->frameGeometry().size() == window->size())
            return;
        if (!framed.isValid())
            framed.start();
        const QPoint before = window->pos();
        place(window, area);
        still = window->pos() == before ? still + 1 : 0;
        if (still >= 75)
            timer->deleteLater();
    });
    timer->start();
}

}
