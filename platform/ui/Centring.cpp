#include "Centring.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace ui {

namespace {

// The frame's extents as the window manager last set them on the window
// (_NET_FRAME_EXTENTS). Qt keeps the extents it first read, and a window
// manager may change them once it has read the window's hints; nothing off X11.
std::optional<QMargins> frameExtents(QWidget *w)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c || !w->windowHandle())
        return std::nullopt;
    static const xcb_atom_t atom = [c] {
        static const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    }();
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(w->winId()), atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> extents;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 16) {
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
        extents = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(r);
    return extents;
}

// The window's frame: as the window manager has it where it says, else as Qt has it.
QRect frameOf(QWidget *w)
{
    if (const std::optional<QMargins> extents = frameExtents(w))
        return w->geometry().marginsAdded(*extents);
    return w->frameGeometry();
}

void place(QWidget *w, ScreenArea which)
{
    const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = which == ScreenArea::Whole ? s->geometry() : s->availableGeometry();
    const QRect frame = frameOf(w);
    const QPoint topLeft(area.left() + (area.width() - frame.width()) / 2,
                         area.top() + (area.height() - frame.height()) / 2);
    // A move places the frame's corner (north-west gravity).
    if (frame.topLeft() != topLeft)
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
        if (frameOf(window).size() == window->size())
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
