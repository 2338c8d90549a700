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

// Stops the clock at `moment` (tests); an invalid moment goes back to the
// real clock.
void setNowForTests(const QDateTime &moment);

}
