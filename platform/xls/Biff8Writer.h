#pragma once

// Writing an .xls workbook of one worksheet.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;

// An Excel 97-2003 workbook (BIFF8 in an OLE2 compound file) with one
// worksheet. Text goes to the shared string table (SST + LABELSST), numbers
// are NUMBER records. Cells are kept compactly until written: about 16 bytes
// a cell, plus each distinct text once in its encoded form and 12 bytes.
class Biff8Writer {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    // Characters a cell's text holds in Excel.
    static constexpr int kMaxTextLength = 32767;

    // The name has 1 to 31 characters, none of []:*?/\ and no ' at either
    // end; throws Error otherwise.
    explicit Biff8Writer(QString sheetName);

    // Rows and columns count from 0. An empty text leaves the cell blank. A
    // later value for the same cell replaces the earlier one. Throws Error
    // for a cell beyond 65536 rows or 256 columns, a text longer than
    // kMaxTextLength, or a number that is not finite.
    void setCell(int row, int col, const QString &text);
    void setCell(int row, int col, double value);
    // Column width as shown, in pixels; 0 or less keeps the default width.
    void setColumnWidth(int col, int pixels);

    QByteArray toBytes() const;
    // Throws Error when the device does not take the bytes.
    void write(QIODevice &out) const;
    // Replaces the file only when it is written completely; throws Error
    // with the path on failure.
    void save(const QString &path) const;

private:
    enum class Kind : std::uint8_t { Text, Number };
    struct Cell {
        std::uint16_t col;
        Kind kind;
        union {
            std::uint32_t sst;
            double number;
        };
    };

    static void checkCell(int row, int col);
    Cell &cellAt(int row, int col);
    std::uint32_t internText(const QString &text);
    QByteArrayView sstEntry(std::uint32_t index) const;
    void clearCell(int row, int col);
    QByteArray globals() const;
    QByteArray sheet() const;

    QString sheetName_;
    std::vector<std::vector<Cell>> rows_;
    std::vector<std::uint16_t> widths_; // COLINFO units, 0 for default
    // Distinct texts as SST entries (length, flags, characters) one after
    // another, where each begins, and a hash table of entry numbers + 1.
    QByteArray sstData_;
    std::vector<std::uint32_t> sstOffsets_;
    std::vector<std::uint32_t> sstSlots_;
};
