#pragma once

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

// Replaces the real boxes (tests); an empty handler restores them.
using MessageHandler = std::function<Answer(const MessageRequest &)>;
void setMessageHandler(MessageHandler handler);

}
