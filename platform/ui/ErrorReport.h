#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

// The program's application object: its title, translations, locale, fonts,
// look and icon.
namespace ui {

class HotelApplication : public QApplication {
    Q_OBJECT

public:
    HotelApplication(int &argc, char **argv);
};

// Qt's simplified-Chinese translations and zh_CN as the default locale, so
// Qt's own dialogs, buttons and calendars speak Chinese. False when the
// translation file is missing.
bool installChineseTranslations(QCoreApplication &app);

// The text as the report shows it: a "." is appended when the last
// character's code is above '.'.
QString errorReportText(const QString &text);

// Shows the error's operator text (operatorText) in an error box under the
// application's title; what the maintainer needs goes to standard error.
void reportError(const std::exception &error);

// Runs a slot's work: an exception that would leave the slot (which Qt leaves
// undefined) is shown by reportError instead, and the program goes on.
// Every handler that can fail runs its work here: nothing under the handlers
// catches what escapes one. Returns whether the work ended without an error.
bool guarded(const std::function<void()> &work) noexcept;

}
