#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Numbers, dates and times as text, the way the old program wrote and read
// them: "." as decimal point and the short date format "yyyy-M-d".
// Conversions that fail throw ConvertError.
namespace dtext {

// General format with 15 significant digits: "133.33", "3", "1E15", "1.5E-7".
QString floatToText(double value);
// Optional blanks around an optional sign, digits with an optional "." and
// an optional exponent.
double textToFloat(const QString &text);
bool tryTextToFloat(const QString &text, double *out);

// Optional leading blanks, optional sign, decimal digits or hexadecimal
// after "$", "x" or "0x"; the whole text must be used.
int textToInt(const QString &text);
bool tryTextToInt(const QString &text, int *out);

// "2024-5-6"; an invalid date gives "".
QString shortDateText(const QDate &date);
// Year-month-day separated by "-", or month-day of the current year. A
// year of one or two digits falls within the hundred years that begin 50
// years before the current year.
QDate parseShortDate(const QString &text);
// "3-7"
QString monthDayText(const QDate &date);
// "09:05:03"
QString timeText(const QTime &time);
// "2026年12月15日"
QString longDateText(const QDate &date);
// "9:05:03"
QString longTimeText(const QTime &time);

int currentYearForDates();

}
