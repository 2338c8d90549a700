/*
 * Maps SQLite declared types and storage classes to the five ColumnType kinds, turns cells into
 * Values typed by them, and converts a Value on demand to text, number, boolean, date or time.
 * Dates and times are read from ISO text in the cell, and an unreadable one becomes a null Value.
 * The conversions turn null into an empty or zero result and throw ConvertError where a type has
 * no reading.
 */
#include "Value.h"

#include "core/Error.h"
#include "text/DelphiText.h"

#include <sqlite3.h>

ColumnType columnTypeOf(const char *declared, int storageClass)
{
    // Substrings are tried in order and the first match wins: "DATETIME" is a Date because DATE is
    // tried before TIME, "TIMESTAMP" a Time, "NVARCHAR" Text, and any name holding INT or DEC a
    // Double.
    if (declared) {
        const QByteArray d = QByteArray(declared).toUpper();
        if (d.contains("BOOL"))
            return ColumnType::Boolean;
        if (d.contains("DATE"))
            return ColumnType::Date;
        if (d.contains("TIME"))
            return ColumnType::Time;
        if (d.contains("CHAR") || d.contains("TEXT") || d.contains("CLOB"))
            return ColumnType::Text;
        if (d.contains("DOUB") || d.contains("REAL") || d.contains("FLOA") || d.contains("INT")
            || d.contains("NUM") || d.contains("DEC") || d.contains("CURR"))
            return ColumnType::Double;
    }
    // An undeclared or unmatched type falls back to the storage class: integer or float gives
    // Double, while text, blob or null gives Text.
    return (storageClass == SQLITE_INTEGER || storageClass == SQLITE_FLOAT) ? ColumnType::Double : ColumnType::Text;
}

namespace {

int digits(const unsigned char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

}

bool parseIsoDay(const unsigned char *p, int n, qint64 &julianDay)
{
    // Only the first 10 bytes are read, so a "yyyy-MM-dd HH:mm:ss" value yields its day; the parts
    // must form a valid QDate.
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return false;
    const QDate date(digits(p, 4), digits(p + 5, 2), digits(p + 8, 2));
    if (!date.isValid())
        return false;
    julianDay = date.toJulianDay();
    return true;
}

bool parseIsoTime(const unsigned char *p, int n, int &seconds)
{
    // A value of 19 or more bytes with a space at offset 10 is taken as "yyyy-MM-dd HH:mm:ss" and
    // its time part is read.
    if (n >= 19 && p[10] == ' ') {
        p += 11;
        n -= 11;
    }
    if (n < 8 || p[2] != ':' || p[5] != ':')
        return false;
    const int h = digits(p, 2), m = digits(p + 3, 2), s = digits(p + 6, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return false;
    // For example "13:05:09" gives 13*3600 + 5*60 + 9 = 47109 seconds; bytes after the eighth,
    // such as fractions, are ignored.
    seconds = h * 3600 + m * 60 + s;
    return true;
}

Value valueOf(sqlite3_value *cell, ColumnType type)
{
    // A null cell keeps its column's type, so later conversions still know which kind of column it
    // came from.
    if (sqlite3_value_type(cell) == SQLITE_NULL)
        return Value(type, QVariant());
    switch (type) {
    case ColumnType::Text:
        return Value(type, QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(cell)),
                                             sqlite3_value_bytes(cell)));
    case ColumnType::Double:
        return Value(type, sqlite3_value_double(cell));
    case ColumnType::Boolean:
        return Value(type, sqlite3_value_int64(cell) != 0);
    // An unreadable date or time gives a null Value instead of an error.
    case ColumnType::Date: {
        qint64 day = 0;
        if (parseIsoDay(sqlite3_value_text(cell), sqlite3_value_bytes(cell), day))
            return Value(type, QDate::fromJulianDay(day));
        return Value(type, QVariant());
    }
    case ColumnType::Time: {
        int seconds = 0;
        if (parseIsoTime(sqlite3_value_text(cell), sqlite3_value_bytes(cell), seconds))
            return Value(type, QTime::fromMSecsSinceStartOfDay(seconds * 1000));
        return Value(type, QVariant());
    }
    }
    return Value(type, QVariant());
}

QString Value::asString() const
{
    if (isNull())
        return QString();
    switch (type_) {
    case ColumnType::Text:
        return value_.toString();
    case ColumnType::Double:
        return dtext::floatToText(value_.toDouble());
    case ColumnType::Boolean:
        return value_.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ColumnType::Date:
        return dtext::shortDateText(value_.toDate());
    case ColumnType::Time:
        return dtext::longTimeText(value_.toTime());
    }
    return QString();
}

double Value::asFloat() const
{
    if (isNull())
        return 0.0;
    switch (type_) {
    case ColumnType::Double:
        return value_.toDouble();
    case ColumnType::Boolean:
        // A true Boolean reads as -1, not 1.
        return value_.toBool() ? -1.0 : 0.0;
    case ColumnType::Text:
        return dtext::textToFloat(value_.toString());
    case ColumnType::Date:
    case ColumnType::Time:
        break;
    }
    // Date and Time have no numeric reading and end here, with the value's text form in the
    // message.
    throw ConvertError(QStringLiteral("“%1”不是有效的数值。").arg(asString()));
}

bool Value::asBoolean() const
{
    if (isNull())
        return false;
    switch (type_) {
    case ColumnType::Boolean:
        return value_.toBool();
    case ColumnType::Double:
        return value_.toDouble() != 0.0;
    // Only the first non-blank character counts, in either case: " yes" is true, "No" is false,
    // and "1" throws.
    case ColumnType::Text: {
        const QString t = value_.toString().trimmed();
        if (!t.isEmpty()) {
            const QChar c = t[0].toUpper();
            if (c == u'T' || c == u'Y')
                return true;
            if (c == u'F' || c == u'N')
                return false;
        }
        break;
    }
    case ColumnType::Date:
    case ColumnType::Time:
        break;
    }
    throw ConvertError(QStringLiteral("“%1”不是有效的布尔值。").arg(asString()));
}

QDate Value::asDate() const
{
    if (isNull())
        return QDate();
    if (type_ == ColumnType::Date)
        return value_.toDate();
    // Text is parsed by dtext::parseShortDate; a Double or Boolean throws.
    if (type_ == ColumnType::Text)
        return dtext::parseShortDate(value_.toString());
    throw ConvertError(QStringLiteral("“%1”不是有效的日期。").arg(asString()));
}

QTime Value::asTime() const
{
    if (isNull())
        return QTime();
    // Only a Time value converts; a Text holding a time still throws.
    if (type_ == ColumnType::Time)
        return value_.toTime();
    throw ConvertError(QStringLiteral("“%1”不是有效的时间。").arg(asString()));
}
