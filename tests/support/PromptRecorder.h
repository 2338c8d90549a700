#pragma once

#include "ui/MessageBox.h"

#include <QList>

// Answers message boxes from a script while it lives, and keeps what was asked.
// A box with no scripted answer gets OK (or Yes for a Yes/No box).
class PromptRecorder {
public:
    PromptRecorder();
    ~PromptRecorder();

    void answer(ui::Answer a) { script_.append(a); }
    const QList<ui::MessageRequest> &asked() const { return asked_; }
    // The last box asked; an empty request when there was none.
    ui::MessageRequest last() const { return asked_.isEmpty() ? ui::MessageRequest{} : asked_.last(); }
    void clear() { asked_.clear(); }

private:
    QList<ui::Answer> script_;
    QList<ui::MessageRequest> asked_;
};

// Equal when text, title, icon and buttons are: a box's reason line is
// checked on its own (MessageRequest::reason).
namespace ui {
bool operator==(const ui::MessageRequest &a, const ui::MessageRequest &b);
char *toString(const ui::MessageRequest &r);
}
