#pragma once

class QWidget;

namespace ui {

// Centres a top-level window, its frame included, on the available area of
// its screen. The window manager's frame becomes known only a little after
// the window is mapped, so the window is centred again once it has one and
// until it stays put.
void centreOnScreen(QWidget *window);

}
