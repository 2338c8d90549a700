#include "Centring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace ui {

namespace {

void place(QWidget *w)
{
    const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    const QSize outer = w->frameGeometry().size();
    const QPoint topLeft(area.left() + (area.width() - outer.width()) / 2,
                         area.top() + (area.height() - outer.height()) / 2);
    if (w->frameGeometry().topLeft() != topLeft)
        w->move(topLeft);
}

}

void centreOnScreen(QWidget *window)
{
    place(window);
    // Every 20 ms for up to 3 s: done when the framed window has stayed
    // centred five times running.
    auto *timer = new QTimer(window);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, tries = 150, still = 0]() mutable {
        if (!window->isVisible() || --tries <= 0) {
            timer->deleteLater();
            return;
        }
        if (window->frameGeometry().size() == window->size())
            return;
        const QPoint before = window->pos();
        place(window);
        still = window->pos() == before ? still + 1 : 0;
        if (still >= 5)
            timer->deleteLater();
    });
    timer->start();
}

}
