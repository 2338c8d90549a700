#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// The program's clock; tests can stop it at a chosen moment.
namespace ui {

QDateTime now();
QDate today();
// The time of day to the second.
QTime currentTime();

// Stops the clock at `moment` (tests), and today() of the date rules with
// it; an invalid moment goes back to the real clock.
void setNowForTests(const QDateTime &moment);

}
