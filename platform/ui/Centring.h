#pragma once

// Centring top-level windows on the screen.

class QWidget;

namespace ui {

enum class ScreenArea { Available, Whole };

// Centres a top-level window, its frame included, on its screen (the area
// left by panels, or the whole screen). The window manager's frame becomes
// known only a little after the window is mapped, so the window is centred
// again once it has one and until it stays put.
void centreOnScreen(QWidget *window, ScreenArea area = ScreenArea::Available);

}
