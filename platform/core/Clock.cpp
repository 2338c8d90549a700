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
    const QTime t = now().time();
    return QTime(t.hour(), t.minute(), t.second());
}

void setNowForTests(const QDateTime &moment)
{
    fixedNow() = moment;
}

}
