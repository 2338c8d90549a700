#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// One worksheet of an Excel 97-2003 workbook (.xls): the first row names the
// columns, every further row is a record. Cells are QString (text), double
// (numbers), QDate (date and date-time cells: the day), QTime (time cells)
// or null (empty). Every row is as wide as the sheet.
struct ExcelSheet {
    QString name; // as stored in the workbook
    QStringList header;
    QVector<QVector<QVariant>> rows;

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
// unreadable, not a workbook or protected, or has no such sheet.
ExcelSheet readExcelSheet(const QString &path, const QString &sheetName);

// A cell as text: text as it is, whole numbers without a fraction ("1001"),
// other numbers as the program writes them, days as short-date text, times
// as "hh:mm:ss", an empty cell as "".
QString excelCellText(const QVariant &cell);
// Whether a cell is empty or holds an empty text.
bool excelCellIsEmpty(const QVariant &cell);
