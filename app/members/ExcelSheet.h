#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// An error value of a cell ("#DIV/0!", "#N/A", ...), typed or a formula's result.
struct ExcelError {
    QString text;
    bool operator==(const ExcelError &other) const { return text == other.text; }
};
Q_DECLARE_METATYPE(ExcelError)

// One worksheet of an Excel 97-2003 workbook (.xls): the first row names the
// columns, every further row is a record. Cells are as the workbook holds
// them, a formula's by its stored result: QString (text), double (numbers),
// QDate (date and date-time cells: the day), QTime (time cells), bool,
// ExcelError, or null (empty).
struct ExcelSheet {
    QString name; // as stored in the workbook
    QStringList header;
    struct Cell {
        int column;
        QVariant value;
    };
    // The data rows (0 is the row under the header), each with the cells
    // the workbook holds, by column; memory grows with the cells in the
    // file, not with the sheet's extent.
    QVector<QVector<Cell>> rows;

    // The cell of a data row; null where the row has no cell.
    const QVariant &cell(int row, int column) const;
    // The column with this name in the first row, -1 when there is none.
    // Names compare as the Excel driver compares them: without regard to
    // letter case.
    int column(const QString &name) const;
    // The columns of these names, in the order asked; throws Error naming
    // every missing one.
    QVector<int> requireColumns(const QStringList &names) const;
};

// Reads the worksheet whose name equals sheetName without regard to letter
// case. Throws Error with a text for the operator when the file is missing,
// unreadable, not a workbook, damaged, of a format older than Excel 5.0 or
// protected, or has no such sheet.
ExcelSheet readExcelSheet(const QString &path, const QString &sheetName);
// The same from the bytes of a workbook; `path` only names it in messages.
ExcelSheet parseExcelSheet(const QByteArray &bytes, const QString &path, const QString &sheetName);

// A cell as text: text as it is, whole numbers without a fraction ("1001"),
// other numbers as the program writes them, days as short-date text, times
// as "hh:mm:ss", Booleans as "TRUE" or "FALSE", errors as Excel shows them,
// an empty cell as "".
QString excelCellText(const QVariant &cell);
// Whether a cell is empty or holds an empty text.
bool excelCellIsEmpty(const QVariant &cell);
