#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

// Reads one worksheet of an Excel workbook held in memory: BIFF8 (Excel 97
// to 2003) and BIFF5/7 (Excel 5.0 and 95) in a compound file. A pure parser:
// it opens no file, and every length and offset is checked against the bytes
// there are.
namespace biff {

enum class CellKind : std::uint8_t { Text, Number, Boolean, Error };
// How a number's format shows it.
enum class NumberForm : std::uint8_t { Plain, Date, Time, DateTime };

struct Cell {
    std::uint16_t row = 0;
    std::uint16_t col = 0;
    CellKind kind = CellKind::Text;
    NumberForm form = NumberForm::Plain;
    bool formula = false; // the value is a formula's stored result
    std::uint8_t code = 0; // Boolean: 0 or 1; Error: the error code
    double number = 0;
    QString text;
};

struct Sheet {
    QString name; // as stored
    bool date1904 = false; // dates count from 1904-01-01
    int rowCount = 0;      // up to the last row with a cell
    int columnCount = 0;   // up to the last column with a cell
    // In the file's order; a later cell of the same row and column replaces
    // an earlier one. Blank cells are left out.
    std::vector<Cell> cells;
};

enum class Refusal : std::uint8_t {
    Damaged,   // not a workbook, or damaged
    OldFormat, // Excel 2.x to 4.0
    Encrypted, // password protected
    NoSheet,   // no worksheet of that name
};

class ReadError : public std::exception {
public:
    explicit ReadError(Refusal reason) : reason_(reason) {}
    Refusal reason() const noexcept { return reason_; }
    const char *what() const noexcept override { return "workbook not read"; }

private:
    Refusal reason_;
};

// The worksheet whose name equals `sheetName` without regard to letter case.
// Throws ReadError.
Sheet readSheet(QByteArrayView file, QStringView sheetName);

// The names of the worksheets, in the workbook's order. Throws ReadError.
QStringList sheetNames(QByteArrayView file);

// The text Excel shows for an error code, e.g. "#DIV/0!".
QString errorText(std::uint8_t code);

// The moment of a date serial in the workbook's date system; nothing for a
// serial that is no day Excel shows (negative, the 1900-02-29 that never
// was, or past 9999).
std::optional<QDateTime> dateTimeOf(double serial, bool date1904);

}
