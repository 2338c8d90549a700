#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// The program's one clock: every window, save and date rule reads it; tests
// can stop it at a chosen moment.
namespace appclock {

QDateTime now();
QDate today();
// The time of day to the second.
QTime currentTime();
// The day and the time of day to the second, read at one moment.
struct Moment {
    QDate day;
    QTime time;
};
Moment moment();

// Stops the clock at `moment` (tests); an invalid moment goes back to the
// real clock.
void setNowForTests(const QDateTime &moment);

}
