#include "Clock.h"

#include "text/DelphiText.h"

namespace ui {

namespace {

QDateTime &fixedNow()
{
    static QDateTime moment;
    return moment;
}

}

QDateTime now()
{
    const QDateTime &fixed = fixedNow();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

QDate today()
{
    const QDateTime &fixed = fixedNow();
    return fixed.isValid() ? fixed.date() : dtext::today();
}

QTime currentTime()
{
    const QTime t = now().time();
    return QTime(t.hour(), t.minute(), t.second());
}

void setNowForTests(const QDateTime &moment)
{
    fixedNow() = moment;
    dtext::setTodayForTests(moment.isValid() ? moment.date() : QDate());
}

}
