#pragma once

#include "core/Error.h"

#include <QString>
#include <functional>

// Every message box of the programs goes through message(), so tests can
// answer them from a script and check what was asked.
namespace ui {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo };
enum class Answer { Ok, Cancel, Yes, No };

struct MessageRequest {
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    // A second line under the text that says why, when there is one.
    QString reason = {};
};

Answer message(const QString &text, const QString &title, Icon icon, Buttons buttons = Buttons::Ok,
               const QString &reason = {});

// The application's title, used by plain boxes and the general error report.
QString applicationTitle();
void setApplicationTitle(const QString &text);
// The text alone under the application's title, with an OK button.
void plainMessage(const QString &text);

// A check that refuses an action, found where no box can be shown at once
// (inside a save's transaction): it carries the box the same check shows
// elsewhere, so the operator reads the refusal alike wherever it is found.
class Refusal : public Error {
public:
    Refusal(QString text, QString title, Icon icon) : Error(std::move(text)), title_(std::move(title)), icon_(icon) {}
    const QString &title() const noexcept { return title_; }
    Icon icon() const noexcept { return icon_; }
    // Shows its box, with the OK button alone.
    void show() const { ui::message(message(), title_, icon_); }

private:
    QString title_;
    Icon icon_;
};

// Replaces the real boxes (tests); an empty handler restores them.
using MessageHandler = std::function<Answer(const MessageRequest &)>;
void setMessageHandler(MessageHandler handler);

}
