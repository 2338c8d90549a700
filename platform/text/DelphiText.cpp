/*
 * Converts numbers, dates and times to and from text in fixed formats that do not depend on the
 * locale. The parsers check syntax by hand: floatSyntax validates the text and rewrites it into
 * the form std::from_chars accepts, intSyntax parses 32-bit integers itself, and parseShortDate
 * splits numbers separated by dashes. The try functions return false on bad input, while their
 * plain counterparts throw ConvertError. Dates with a short year or no year depend on
 * currentYearForDates, which reads the application clock.
 */
#include "DelphiText.h"

#include "core/Clock.h"

#include "core/Error.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int hexValue(QChar c)
{
    if (isDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Only ASCII spaces are skipped; a tab or other blank counts as text and makes the syntax fail.
qsizetype skipBlanks(const QString &s, qsizetype i)
{
    while (i < s.size() && s.at(i) == u' ')
        ++i;
    return i;
}

// Checks the float syntax and gives the number in the form from_chars reads.
bool floatSyntax(const QString &text, std::string *number, int *leadExponent)
{
    const QString &s = text;
    qsizetype i = skipBlanks(s, 0);
    // Leading blanks and a '+' are left out of the copy because from_chars accepts neither; a '-'
    // is kept.
    number->clear();
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
        if (s.at(i) == u'-')
            *number += '-';
        ++i;
    }
    int intDigits = 0, fracDigits = 0;
    // The value is 0.ddd times ten to this (before the exponent part).
    int firstSignificant = 0;
    bool seenSignificant = false;
    // For "123.4" firstSignificant becomes 3 (0.1234 times ten to 3); leading zeros never count.
    for (; i < s.size() && isDigit(s.at(i)); ++i, ++intDigits) {
        *number += char(s.at(i).unicode());
        if (s.at(i) != u'0')
            seenSignificant = true;
        if (seenSignificant)
            ++firstSignificant;
    }
    if (i < s.size() && s.at(i) == u'.') {
        *number += '.';
        for (++i; i < s.size() && isDigit(s.at(i)); ++i, ++fracDigits) {
            *number += char(s.at(i).unicode());
            if (!seenSignificant && s.at(i) != u'0') {
                seenSignificant = true;
                // -fracDigits counts the zeros between the point and the first nonzero digit:
                // "0.005" gives -2, that is 0.5 times ten to -2.
                firstSignificant = -fracDigits;
            }
        }
    }
    // A sign or "." alone has no digits and fails; "5." and ".5" pass.
    if (intDigits + fracDigits == 0)
        return false;
    long exponent = 0;
    if (i < s.size() && (s.at(i) == u'e' || s.at(i) == u'E')) {
        *number += 'e';
        ++i;
        bool negative = false;
        if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
            negative = s.at(i) == u'-';
            if (negative)
                *number += '-';
            ++i;
        }
        int expDigits = 0;
        for (; i < s.size() && isDigit(s.at(i)); ++i, ++expDigits) {
            *number += char(s.at(i).unicode());
            // Accumulation stops once the exponent reaches 100000, far beyond any double's range,
            // so a long exponent cannot overflow long yet still keeps leadExponent's sign and
            // size.
            if (exponent < 100000)
                exponent = exponent * 10 + (s.at(i).unicode() - u'0');
        }
        if (expDigits == 0)
            return false;
        if (negative)
            exponent = -exponent;
    }
    if (skipBlanks(s, i) != s.size())
        return false;
    *leadExponent = seenSignificant ? int(firstSignificant + exponent) : 0;
    return true;
}

bool intSyntax(const QString &s, int *out)
{
    qsizetype i = skipBlanks(s, 0);
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    bool hex = false;
    // "$", "x" or "0x" after the sign; a prefix with no digits after it is rejected by the next
    // check, as is an empty text.
    if (i < s.size() && (s.at(i) == u'$' || s.at(i) == u'x' || s.at(i) == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s.at(i) == u'0' && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
        hex = true;
        i += 2;
    }
    if (i == s.size())
        return false;
    std::uint64_t value = 0;
    // A negative decimal may reach 2147483648, a positive one 2147483647 and hexadecimal the full
    // 32 bits; the value never exceeds the limit before the next digit, so the 64-bit product
    // cannot overflow.
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    for (; i < s.size(); ++i) {
        // Any other character, a trailing blank included, fails the whole text.
        const int digit = hex ? hexValue(s.at(i)) : isDigit(s.at(i)) ? s.at(i).unicode() - u'0' : -1;
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + std::uint64_t(digit);
        if (value > limit)
            return false;
    }
    // Hexadecimal fills the 32 bits: "$FFFFFFFF" is -1.
    auto bits = std::uint32_t(value);
    // Negation works on the 32-bit pattern, so "-$1" gives -1 and "-2147483648" stays itself.
    if (negative)
        bits = 0u - bits;
    if (out)
        *out = std::int32_t(bits);
    return true;
}

QString pad2(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

[[noreturn]] void badDate(const QString &text)
{
    throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
}

}

namespace dtext {

QString floatToText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Zero, negative zero included, prints as "0".
    if (value == 0)
        return QStringLiteral("0");

    // 15 significant digits, rounded: "d.dddddddddddddde[+-]x".
    char buf[64];
    // Precision 14 after the point gives 15 significant digits, rounded, as "d.ddd...e" followed
    // by a signed exponent.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                   std::chars_format::scientific, 14);
    const std::string sci(buf, res.ptr);
    const auto e = sci.find('e');
    // The mantissa's digits without the point, trailing zeros trimmed: 133.33 gives "13333" with
    // exponent 2.
    std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
    const int exponent = std::stoi(sci.substr(e + 1));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = value < 0 ? "-" : "";
    // Exponents from -4 to 14 print positionally, the rest in E notation without a plus sign or
    // padding, so 1.5e-7 gives "1.5E-7".
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            const size_t intLen = size_t(exponent) + 1;
            // Digits that end before the point are padded with zeros: "12" with exponent 3 gives
            // "1200".
            if (digits.size() <= intLen) {
                out += digits + std::string(intLen - digits.size(), '0');
            } else {
                out += digits.substr(0, intLen) + '.' + digits.substr(intLen);
            }
        } else {
            // Exponent -4 gives "0.", three zeros, then the digits: 0.00012 prints as "0.00012".
            out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += 'E' + std::to_string(exponent);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

bool tryTextToFloat(const QString &text, double *out)
{
    std::string number;
    int leadExponent = 0;
    if (!floatSyntax(text, &number, &leadExponent))
        return false;
    double value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small comes out as zero; too large is not a value.
        if (leadExponent > 0)
            return false;
        value = number.front() == '-' ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != number.data() + number.size()) {
        return false;
    }
    if (out)
        *out = value;
    return true;
}

double textToFloat(const QString &text)
{
    double value = 0;
    if (!tryTextToFloat(text, &value))
        throw ConvertError(QStringLiteral("“%1”不是有效的数值").arg(text));
    return value;
}

bool tryTextToInt(const QString &text, int *out)
{
    return intSyntax(text, out);
}

int textToInt(const QString &text)
{
    int value = 0;
    if (!intSyntax(text, &value))
        throw ConvertError(QStringLiteral("“%1”不是有效的整数。").arg(text));
    return value;
}

QString shortDateText(const QDate &date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(QString::number(date.year()).rightJustified(4, u'0'))
        .arg(date.month())
        .arg(date.day());
}

QDate parseShortDate(const QString &text)
{
    int numbers[3] = {0, 0, 0};
    int yearDigits = 0;
    int count = 0;
    qsizetype i = 0;
    for (;;) {
        // Each part may have blanks around it and holds at most four digits; a fifth digit ends
        // the number and then fails as a missing '-'.
        i = skipBlanks(text, i);
        const qsizetype start = i;
        int value = 0;
        while (i < text.size() && isDigit(text.at(i)) && i - start < 4)
            value = value * 10 + (text.at(i++).unicode() - u'0');
        if (i == start)
            badDate(text);
        if (count == 0)
            yearDigits = int(i - start);
        numbers[count++] = value;
        i = skipBlanks(text, i);
        if (i == text.size())
            break;
        // A fourth part, any separator other than '-', or a trailing '-' (which leaves an empty
        // part) makes the text invalid.
        if (count == 3 || text.at(i) != u'-')
            badDate(text);
        ++i;
    }

    int year, month, day;
    if (count == 3) {
        year = numbers[0];
        month = numbers[1];
        day = numbers[2];
        // With a current year of 2030, windowStart is 1980: "85" becomes 1985, while "12" becomes
        // 1912, below the window, and so 2012.
        if (yearDigits <= 2) {
            const int windowStart = currentYearForDates() - 50;
            year += windowStart / 100 * 100;
            if (year < windowStart)
                year += 100;
        }
    } else if (count == 2) {
        // Two parts are month and day in the current year.
        year = currentYearForDates();
        month = numbers[0];
        day = numbers[1];
    } else {
        // A single number is not a date.
        badDate(text);
    }
    // Years below 1 and months or days out of range throw ConvertError.
    if (year < 1 || !QDate::isValid(year, month, day))
        badDate(text);
    return QDate(year, month, day);
}

QString monthDayText(const QDate &date)
{
    if (!date.isValid())
        return QString();
    // Written by hand from one reading of the date: the import writes one for every member.
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    char16_t text[5];
    int n = 0;
    // A month is at most 12, so its tens digit can only be '1'; the longest result, "12-31", fills
    // all five slots.
    if (month >= 10)
        text[n++] = u'1';
    text[n++] = char16_t(u'0' + month % 10);
    text[n++] = u'-';
    if (day >= 10)
        text[n++] = char16_t(u'0' + day / 10);
    text[n++] = char16_t(u'0' + day % 10);
    return QString(reinterpret_cast<const QChar *>(text), n);
}

QString timeText(const QTime &time)
{
    if (!time.isValid())
        return QString();
    return QStringLiteral("%1:%2:%3").arg(pad2(time.hour()), pad2(time.minute()), pad2(time.second()));
}

QString longDateText(const QDate &date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1年%2月%3日")
        .arg(QString::number(date.year()).rightJustified(4, u'0'))
        .arg(date.month())
        .arg(date.day());
}

QString longTimeText(const QTime &time)
{
    if (!time.isValid())
        return QString();
    // Only the hour goes unpadded, unlike timeText.
    return QStringLiteral("%1:%2:%3").arg(QString::number(time.hour()), pad2(time.minute()), pad2(time.second()));
}

int currentYearForDates()
{
    return appclock::today().year();
}

}
