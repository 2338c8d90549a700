#include "ErrorReport.h"

#include "MessageBox.h"
#include "core/Error.h"

namespace ui {

namespace {

void showReport(const QString &text)
{
    message(errorReportText(text), applicationTitle(), Icon::Error, Buttons::Ok);
}

}

HotelApplication::HotelApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool HotelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportError(e);
    } catch (...) {
        showReport(QStringLiteral("未知错误"));
    }
    // The failed handler counts as having handled the event, so it does
    // not travel on to the parents.
    return true;
}

QString errorReportText(const QString &text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + QLatin1Char('.');
    return text;
}

void reportError(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const Error *>(&error))
        showReport(e->message());
    else
        showReport(QString::fromUtf8(error.what()));
}

}
