#include "Clock.h"

namespace appclock {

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
    return now().date();
}

QTime currentTime()
{
    return moment().time;
}

Moment moment()
{
    const QDateTime at = now();
    const QTime t = at.time();
    return {at.date(), QTime(t.hour(), t.minute(), t.second())};
}

void setNowForTests(const QDateTime &moment)
{
    fixedNow() = moment;
}

}
