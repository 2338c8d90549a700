#include "ErrorReport.h"

#include "Fonts.h"
#include "MessageBox.h"
#include "core/Error.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

namespace {

void showReport(const QString &text)
{
    message(errorReportText(text), applicationTitle(), Icon::Error, Buttons::Ok);
}

}

HotelApplication::HotelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The title goes to the boxes that ask for it, never appended to every
    // native title as a display name would be.
    setApplicationTitle(QStringLiteral("Zentavo酒店会员消费积分管理系统"));
    installChineseTranslations(*this);
    applyHouseStyle(*this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/hotel.svg")));
}

bool installChineseTranslations(QCoreApplication &app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    auto *translator = new QTranslator(&app);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool guarded(const std::function<void()> &work) noexcept
{
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        reportError(e);
    } catch (...) {
        showReport(QStringLiteral("程序运行出错，操作没有完成。"));
    }
    return false;
}

QString errorReportText(const QString &text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + QLatin1Char('.');
    return text;
}

void reportError(const std::exception &error)
{
    logError(error);
    showReport(operatorText(error));
}

}
