#pragma once

// One value read from the database, with the type its column declares, and
// the conversions the windows read it through.

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

typedef struct Mem sqlite3_value;

// How the values of a column are kept and shown, from its declared type.
enum class ColumnType { Text, Double, Boolean, Date, Time };

// The type of a column declared as `declared` (may be null); an expression's
// column takes the type of its value's storage class (an SQLITE_* code).
ColumnType columnTypeOf(const char *declared, int storageClass);

// A value of a column: a QString for Text, a double for Double, a bool for
// Boolean, a QDate for Date, a QTime for Time; null for Null (and for a day or
// a time that is no valid ISO text).
class Value {
public:
    Value() = default;
    Value(ColumnType type, QVariant value) : type_(type), value_(std::move(value)) {}

    ColumnType type() const { return type_; }
    bool isNull() const { return value_.isNull(); }
    // Text as shown: numbers as dtext::floatToText writes them, days as short
    // date, times as long time, Booleans "True"/"False"; Null gives "".
    QString asString() const;
    // A text converts strictly (ConvertError); Null gives 0.
    double asFloat() const;
    // A text converts ("True", "Y", ...); Null gives false.
    bool asBoolean() const;
    // A text converts from short date; Null gives an invalid date.
    QDate asDate() const;
    QTime asTime() const;
    QVariant asVariant() const { return value_; }

private:
    ColumnType type_ = ColumnType::Text;
    QVariant value_;
};

// The value of a cell as a column of that type holds it.
Value valueOf(sqlite3_value *cell, ColumnType type);

// ISO text as days and seconds: "yyyy-MM-dd" (a time may follow) as a Julian
// day, "HH:mm:ss" (also as the time of "yyyy-MM-dd HH:mm:ss") as seconds of
// the day; false when the text is neither.
bool parseIsoDay(const unsigned char *text, int bytes, qint64 &julianDay);
bool parseIsoTime(const unsigned char *text, int bytes, int &seconds);
