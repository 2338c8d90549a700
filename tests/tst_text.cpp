/*
 * Qt Test cases for the text helpers: number and date formatting and parsing in dtext, GBK
 * encoding and decoding in gbk, and decoding by charset name. Each slot pair follows the
 * data-driven pattern of QTest. The _data slot declares columns and rows, and the matching slot
 * fetches one row at a time and compares the helper's result. Failing parses are checked twice:
 * once through the throwing form via convertErrorOf for the exact message, and once through the
 * try form, which must return false and leave its output untouched. Date parsing depends on
 * today's date, so those tests pin the clock, and cleanup() unpins it after each test function.
 */
#include "core/Clock.h"
#include "core/Error.h"
#include "text/DelphiText.h"
#include "text/Gbk.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// The message of the ConvertError that f throws, or a note that it threw none.
template<typename F>
QString convertErrorOf(F f)
{
    // f is run only for its effect and its return value is discarded, so any callable fits.
    try {
        f();
    } catch (const ConvertError &e) {
        // Only ConvertError is caught here; any other exception propagates out of the test
        // function.
        return e.message();
    }
    // A marker text distinct from every expected message, so a parse that wrongly succeeds shows
    // up in the QCOMPARE diff.
    return QStringLiteral("<no ConvertError>");
}

}

class TextTest : public QObject {
    Q_OBJECT

private slots:
    // QTest runs cleanup after each test function. An invalid QDateTime unpins the clock, as
    // todayForTests shows, so a pinned date cannot leak into a later test.
    void cleanup() { appclock::setNowForTests(QDateTime()); }

    void floatToText_data();
    void floatToText();
    void textToFloat_data();
    void textToFloat();
    void textToFloatFails_data();
    void textToFloatFails();
    void textToInt_data();
    void textToInt();
    void textToIntFails_data();
    void textToIntFails();

    void shortDateText_data();
    void shortDateText();
    void parseShortDate_data();
    void parseShortDate();
    void parseShortDateFails_data();
    void parseShortDateFails();
    void otherDateTimeTexts();
    void todayForTests();

    void gbk_data();
    void gbk();
    void fromGbkInvalid_data();
    void fromGbkInvalid();
    void otherCharsets_data();
    void otherCharsets();
};

// The rows cover the switch between fixed and scientific notation. Magnitudes from 0.0001 up to
// below 1E15 print fixed, and the rest print scientific, with at most 15 significant digits. For
// example, 999999999999999.9 rounds at 15 digits to 1000000000000000, which has 16 digits, so it
// prints as 1E15.
void TextTest::floatToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    const double inf = std::numeric_limits<double>::infinity();

    // 100 + 33.33 is not exactly 133.33 in binary; rounding to 15 significant digits hides the
    // error.
    QTest::newRow("sum with binary error") << 100 + 33.33 << "133.33";
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.3";
    QTest::newRow("half") << 12.5 << "12.5";
    QTest::newRow("whole") << 3.0 << "3";
    QTest::newRow("whole with zeros") << 1200.0 << "1200";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("zero") << 0.0 << "0";
    // Negative zero prints without a sign.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("two thirds") << 2.0 / 3.0 << "0.666666666666667";
    QTest::newRow("15 digits rounded") << 1234567890.123456789 << "1234567890.12346";
    QTest::newRow("15 digits before point") << 999999999999999.0 << "999999999999999";
    QTest::newRow("1E14 fixed") << 1e14 << "100000000000000";
    QTest::newRow("1E15 scientific") << 1e15 << "1E15";
    QTest::newRow("rounds up to 16 digits") << 999999999999999.9 << "1E15";
    QTest::newRow("large mantissa") << 1.23456789012345678e20 << "1.23456789012346E20";
    QTest::newRow("0.0001 fixed") << 0.0001 << "0.0001";
    QTest::newRow("small fixed") << 0.000123 << "0.000123";
    QTest::newRow("below 0.0001 scientific") << 0.00005 << "5E-5";
    // The product lands just under 0.0001, so it switches to scientific notation and keeps its
    // seven significant digits.
    QTest::newRow("just below 0.0001") << 0.0001 * 0.9999999 << "9.999999E-5";
    QTest::newRow("small scientific") << 1.5e-7 << "1.5E-7";
    QTest::newRow("negative small") << -1e-10 << "-1E-10";
    QTest::newRow("big exponent") << 1e100 << "1E100";
    // NaN and the infinities print as uppercase words, the negative infinity with its sign.
    QTest::newRow("nan") << std::nan("") << "NAN";
    QTest::newRow("inf") << inf << "INF";
    QTest::newRow("-inf") << -inf << "-INF";
}

void TextTest::floatToText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    // The comparison is on the exact text, so a trailing zero or a lowercase e would fail.
    QCOMPARE(dtext::floatToText(value), expected);
}

// Accepted forms are surrounding blanks, an optional sign, an integer or fraction part that may be
// missing but not both, and an optional signed exponent.
void TextTest::textToFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("decimal") << "12.5" << 12.5;
    QTest::newRow("blanks around") << "  12.5  " << 12.5;
    QTest::newRow("minus") << "-2.5" << -2.5;
    QTest::newRow("plus") << "+3" << 3.0;
    QTest::newRow("no int part") << ".5" << 0.5;
    QTest::newRow("no fraction") << "5." << 5.0;
    QTest::newRow("exponent") << "1E3" << 1000.0;
    QTest::newRow("small exponent") << "1.5e-7" << 1.5e-7;
    QTest::newRow("exponent plus") << "2e+2" << 200.0;
    QTest::newRow("all parts") << " -0.25E1 " << -2.5;
    QTest::newRow("leading zeros") << "007" << 7.0;
    // Underflow yields zero rather than a failure, while overflow ("1E400" among the failing rows)
    // is refused.
    QTest::newRow("underflow is zero") << "1E-400" << 0.0;
}

void TextTest::textToFloat()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(dtext::textToFloat(text), expected);
    // out starts at -1, which no row expects, so the check proves tryTextToFloat wrote it.
    double out = -1;
    QVERIFY(dtext::tryTextToFloat(text, &out));
    QCOMPARE(out, expected);
}

// Each text is a form the parser refuses: a comma decimal, a blank inside the number, hex, a lone
// sign or point, a dangling exponent, or overflow. The text doubles as the row name.
void TextTest::textToFloatFails_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"", " ", "abc", "1,5", "1.2.3", "12a", ".", "-", "1E", "1E+", "- 1",
                             "1 2", "E5", "0x10", "1E400"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

void TextTest::textToFloatFails()
{
    QFETCH(QString, text);
    // The message quotes the text exactly as given, blanks included, between curly quotes.
    QCOMPARE(convertErrorOf([&] { dtext::textToFloat(text); }),
             QStringLiteral("“%1”不是有效的数值").arg(text));
    // 42 is a sentinel: a failing tryTextToFloat must leave its output as it was.
    double out = 42;
    QVERIFY(!dtext::tryTextToFloat(text, &out));
    QCOMPARE(out, 42.0);
}

// Integers allow leading blanks, a sign, and hex after $ or 0x. Hex is read as a 32-bit pattern,
// so $FFFFFFFF gives -1 rather than an overflow.
void TextTest::textToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("decimal") << "42" << 42;
    QTest::newRow("leading blanks") << "  42" << 42;
    QTest::newRow("minus") << "-17" << -17;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("dollar hex") << "$FF" << 255;
    QTest::newRow("0x hex") << "0x1f" << 31;
    // The sign comes before the hex marker, so -$10 is minus sixteen.
    QTest::newRow("negative hex") << "-$10" << -16;
    QTest::newRow("hex fills 32 bits") << "$FFFFFFFF" << -1;
    QTest::newRow("max") << "2147483647" << 2147483647;
    // The minimum is accepted even though its magnitude alone, 2147483648, is among the failing
    // rows.
    QTest::newRow("min") << "-2147483648" << std::numeric_limits<int>::min();
}

void TextTest::textToInt()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(dtext::textToInt(text), expected);
    int out = -1;
    QVERIFY(dtext::tryTextToInt(text, &out));
    QCOMPARE(out, expected);
}

// Unlike floats, trailing blanks fail ("12 "), as do decimals, exponents, a bare hex marker, hex
// past 32 bits and full-width digits.
void TextTest::textToIntFails_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"", " ", "abc", "12 ", "1.5", "1e3", "- 1", "$", "0x", "$G",
                             "2147483648", "-2147483649", "$100000000", "１２"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

void TextTest::textToIntFails()
{
    QFETCH(QString, text);
    // The integer message differs from the float one and ends with a full stop.
    QCOMPARE(convertErrorOf([&] { dtext::textToInt(text); }),
             QStringLiteral("“%1”不是有效的整数。").arg(text));
    int out = 42;
    QVERIFY(!dtext::tryTextToInt(text, &out));
    QCOMPARE(out, 42);
}

// Short dates join year, month and day with '-' and no leading zeros; an invalid date gives an
// empty string.
void TextTest::shortDateText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no leading zeros") << QDate(2024, 5, 6) << "2024-5-6";
    QTest::newRow("two-digit parts") << QDate(2026, 12, 15) << "2026-12-15";
    QTest::newRow("invalid") << QDate() << "";
}

void TextTest::shortDateText()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(dtext::shortDateText(date), expected);
    // This is a round trip: the text from shortDateText must parse back to the same date. It is
    // skipped for the invalid date, whose empty text is refused.
    if (date.isValid())
        QCOMPARE(dtext::parseShortDate(expected), date);
}

// Each row pins today, because two-digit years and month-day texts are resolved against the
// current year.
void TextTest::parseShortDate_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    const QDate d2026(2026, 6, 15);

    QTest::newRow("plain") << d2026 << "2024-5-6" << QDate(2024, 5, 6);
    QTest::newRow("leading zeros") << d2026 << "2024-05-06" << QDate(2024, 5, 6);
    QTest::newRow("blanks") << d2026 << " 2024 - 5 - 6 " << QDate(2024, 5, 6);
    QTest::newRow("leap day") << d2026 << "2024-2-29" << QDate(2024, 2, 29);
    // A two-digit year maps into a window from fifty years before the current year to 49 after it.
    // With today in 2026 the window is 1976..2075, so 76 becomes 1976 and 75 becomes 2075. With
    // today in 2000 it is 1950..2049.
    QTest::newRow("window start") << d2026 << "76-1-2" << QDate(1976, 1, 2);
    QTest::newRow("window end") << d2026 << "75-1-2" << QDate(2075, 1, 2);
    QTest::newRow("yy 99") << d2026 << "99-12-31" << QDate(1999, 12, 31);
    QTest::newRow("yy 0") << d2026 << "0-1-1" << QDate(2000, 1, 1);
    QTest::newRow("yy 00") << d2026 << "00-1-1" << QDate(2000, 1, 1);
    QTest::newRow("yy 26") << d2026 << "26-3-4" << QDate(2026, 3, 4);
    // A year written with four digits is kept as it stands, even below 100: 0076 is year 76, not
    // 1976.
    QTest::newRow("four-digit year kept") << d2026 << "0076-1-2" << QDate(76, 1, 2);
    QTest::newRow("window in 2000") << QDate(2000, 1, 1) << "49-1-1" << QDate(2049, 1, 1);
    QTest::newRow("window start in 2000") << QDate(2000, 1, 1) << "50-1-1" << QDate(1950, 1, 1);
    // Without a year, a month-day text takes the year of the pinned today.
    QTest::newRow("month-day") << d2026 << "5-6" << QDate(2026, 5, 6);
    QTest::newRow("month-day other year") << QDate(2030, 1, 1) << "12-31" << QDate(2030, 12, 31);
}

void TextTest::parseShortDate()
{
    QFETCH(QDate, today);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    // The clock must be pinned before the call, since the year for the window is read when
    // parseShortDate runs.
    appclock::setNowForTests(QDateTime(today, QTime(12, 0)));
    QCOMPARE(dtext::parseShortDate(text), expected);
}

// Refused are impossible days (30 February, 29 February of 2023, month 13 or 0, day 0), year 0,
// other separators, too many or too few parts, a five-digit year, and trailing text or a time.
void TextTest::parseShortDateFails_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"2024-2-30", "2023-2-29", "1990-13-01", "2024-0-1", "2024-1-0",
                             "0000-1-1", "", "  ", "abc", "2024", "2024-5-6x", "2024-5-",
                             "-5-6", "2024-5-6-7", "2024/5/6", "2024.5.6", "20240-1-1",
                             "2024-5-6 12:00"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

void TextTest::parseShortDateFails()
{
    QFETCH(QString, text);
    appclock::setNowForTests(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    // This message is in English with straight quotes, unlike the messages for numbers.
    QCOMPARE(convertErrorOf([&] { dtext::parseShortDate(text); }),
             QStringLiteral("'%1' is not a valid date").arg(text));
}

// Padding differs per format. monthDayText and longDateText use no leading zeros, timeText pads
// every field to two digits, and longTimeText pads minutes and seconds but not hours. An invalid
// value gives an empty string.
void TextTest::otherDateTimeTexts()
{
    QCOMPARE(dtext::monthDayText(QDate(2026, 3, 7)), QStringLiteral("3-7"));
    QCOMPARE(dtext::monthDayText(QDate(2026, 12, 25)), QStringLiteral("12-25"));
    // One- and two-digit months and days: every day of a leap year.
    for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
        QCOMPARE(dtext::monthDayText(d), QStringLiteral("%1-%2").arg(d.month()).arg(d.day()));
    QCOMPARE(dtext::timeText(QTime(9, 5, 3)), QStringLiteral("09:05:03"));
    QCOMPARE(dtext::timeText(QTime(23, 59, 59)), QStringLiteral("23:59:59"));
    QCOMPARE(dtext::longDateText(QDate(2026, 12, 15)), QStringLiteral("2026年12月15日"));
    QCOMPARE(dtext::longDateText(QDate(2026, 3, 7)), QStringLiteral("2026年3月7日"));
    QCOMPARE(dtext::longTimeText(QTime(9, 5, 3)), QStringLiteral("9:05:03"));
    QCOMPARE(dtext::longTimeText(QTime(0, 0, 0)), QStringLiteral("0:00:00"));
    QCOMPARE(dtext::longTimeText(QTime(14, 30, 0)), QStringLiteral("14:30:00"));
    QCOMPARE(dtext::monthDayText(QDate()), QString());
    QCOMPARE(dtext::timeText(QTime()), QString());
}

// One pinned moment drives both appclock::today() and dtext::currentYearForDates(), and an invalid
// QDateTime returns today() to the real date.
void TextTest::todayForTests()
{
    appclock::setNowForTests(QDateTime(QDate(2001, 2, 3), QTime(12, 0)));
    QCOMPARE(appclock::today(), QDate(2001, 2, 3));
    QCOMPARE(dtext::currentYearForDates(), 2001);
    appclock::setNowForTests(QDateTime());
    QCOMPARE(appclock::today(), QDate::currentDate());
}

// Each row holds the text, its GBK bytes, and what decoding those bytes gives. decoded differs
// from text only where a character has no GBK form and was encoded as '?'.
void TextTest::gbk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("ascii") << "abc 123" << QByteArray("abc 123") << "abc 123";
    QTest::newRow("empty") << "" << QByteArray() << "";
    QTest::newRow("chinese") << "会员积分" << QByteArray::fromHex("bbe1d4b1bbfdb7d6") << "会员积分";
    QTest::newRow("mixed") << "积分100点" << QByteArray::fromHex("bbfdb7d6313030b5e3") << "积分100点";
    QTest::newRow("GBK extension") << "乚" << QByteArray::fromHex("815d") << "乚";
    QTest::newRow("euro sign, code page 936") << "€5" << QByteArray::fromHex("8035") << "€5";
    // A character outside GBK encodes as one '?'. An emoji, two UTF-16 units, still yields a
    // single '?' as the next row shows.
    QTest::newRow("unmappable hangul") << "a한b" << QByteArray("a?b") << "a?b";
    QTest::newRow("unmappable emoji") << "会😀员" << QByteArray::fromHex("bbe13fd4b1") << "会?员";
}

void TextTest::gbk()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, decoded);
    QCOMPARE(gbk::toGbk(text), bytes);
    // byteLength must agree with the size of the toGbk output, '?' substitutes included.
    QCOMPARE(gbk::byteLength(text), int(bytes.size()));
    QCOMPARE(gbk::fromGbk(bytes), decoded);
}

// Each bad unit decodes to U+FFFD while the valid sequences around it survive. In the row with a
// lead byte before ASCII, the space is kept rather than swallowed as a trail byte.
void TextTest::fromGbkInvalid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString bad(QChar::ReplacementCharacter);

    QTest::newRow("lead byte at end") << QByteArray::fromHex("bbe1bb") << "会" + bad;
    QTest::newRow("0xFF") << QByteArray::fromHex("61ff62") << "a" + bad + "b";
    QTest::newRow("lead byte before ascii") << QByteArray::fromHex("6181206263") << "a" + bad + " bc";
    // A hundred invalid bytes give a hundred replacement characters, and decoding still recovers
    // for the valid pair after them.
    QTest::newRow("many invalid bytes") << QByteArray(100, '\xff') + "\xbb\xe1" << bad.repeated(100) + "会";
}

void TextTest::fromGbkInvalid()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(gbk::fromGbk(bytes), expected);
}

// charset::decode takes a set name, returns whether it knows the set, and writes the decoded text.
// For an unknown name the text must stay a null string.
void TextTest::otherCharsets_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("expected");
    const QString bad(QChar::ReplacementCharacter);

    QTest::newRow("western") << QByteArray("CP1252") << QByteArray::fromHex("43616680e9") << true << QStringLiteral("Caf€é");
    QTest::newRow("western, undefined byte") << QByteArray("CP1252") << QByteArray::fromHex("618162") << true
                                             << "a" + bad + "b";
    QTest::newRow("macintosh") << QByteArray("MACINTOSH") << QByteArray::fromHex("8e") << true << QStringLiteral("é");
    // A double-byte sequence cut off at the end of a Big5 input also becomes one replacement
    // character.
    QTest::newRow("big5, cut at the end") << QByteArray("CP950") << QByteArray::fromHex("a4a4a4") << true
                                          << QStringLiteral("中") + bad;
    QTest::newRow("unknown set") << QByteArray("CP31337") << QByteArray("abc") << false << QString();
}

void TextTest::otherCharsets()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, known);
    QFETCH(QString, expected);
    // text starts as a null string, so the unknown-set row shows decode leaves it unfilled.
    QString text;
    QCOMPARE(charset::decode(bytes, name.constData(), &text), known);
    QCOMPARE(text, expected);
}

// The suite runs without a GUI, since none of these helpers needs a window.
QTEST_GUILESS_MAIN(TextTest)
#include "tst_text.moc"
