#pragma once

// Enter and leaving-a-box handlers of edit boxes, and moving the focus.

#include <functional>

class QWidget;

// Per-box handlers for Enter and for leaving a box, set in each window:
//   ui::onEnter(ui->cardEdit, [this] { ui::focusTo(ui->amountEdit); });
//   ui::onExit(ui->amountEdit, [this](QWidget *next) { ... });
// A box has one handler of each kind: a later call replaces it, and an
// empty action removes it. The handler may close or delete the window; an
// error that leaves it is shown as guarded() shows it.
namespace ui {

// Runs `action` when Return or Enter is pressed in `box`; the key goes no
// further (no default button, no returnPressed).
void onEnter(QWidget *box, std::function<void()> action);

// Runs `action` when the keyboard focus leaves `box` for another widget of
// the same window, with that widget. Popups, menus and switching windows do
// not count.
void onExit(QWidget *box, std::function<void(QWidget *next)> action);

// Runs `action` at a left double-click anywhere in `view` (its viewport for a
// scroll area), on a row or not; the click goes no further.
void onDoubleClick(QWidget *view, std::function<void()> action);

// Moves the focus to `w` as the Tab key would (a line edit selects its text).
void focusTo(QWidget *w);

}
