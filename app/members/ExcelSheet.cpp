/*
 * Turns one worksheet of a .xls file into an ExcelSheet. readExcelSheet checks and reads the file,
 * and parseExcelSheet maps each biff reader refusal to an operator message. Each cell becomes a
 * QVariant according to its kind and number form, and is placed in its row sorted by column. The
 * first row is then split off as the header. cell() and column() search these structures, and
 * excelCellText turns values back into text.
 */
#include "ExcelSheet.h"

#include "core/Error.h"
#include "xls/Biff8Reader.h"
#include "text/DelphiText.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

// No .xls comes near this; a larger file is not read into memory.
constexpr qint64 kMaxWorkbookSize = qint64(1) << 30;

// Wraps a path or name in Chinese quotation marks for the messages.
QString quoted(const QString &s)
{
    return QStringLiteral("“%1”").arg(s);
}

[[noreturn]] void notAWorkbook(const QString &path)
{
    throw Error(QStringLiteral("文件%1不是有效的EXCEL文件（Excel 97-2003 工作簿 *.xls）。").arg(quoted(path)));
}

// Text, Boolean and error cells map directly. Numbers are read by their form: a time keeps only
// the fraction of the day, and a date or date-time keeps its day.
QVariant cellValue(const biff::Cell &c, bool date1904)
{
    switch (c.kind) {
    case biff::CellKind::Text:
        return c.text;
    case biff::CellKind::Boolean:
        return c.code != 0;
    case biff::CellKind::Error:
        return QVariant::fromValue(ExcelError{biff::errorText(c.code)});
    case biff::CellKind::Number:
        break;
    }
    // 0.5 gives 43200 seconds, which is 12:00:00, and 1.25 gives 06:00:00. A fraction that rounds
    // to 86400 wraps to 00:00:00 through the modulo.
    if (c.form == biff::NumberForm::Time && std::isfinite(c.number) && c.number >= 0) {
        const double fraction = c.number - std::floor(c.number);
        return QTime(0, 0).addSecs(int(std::llround(fraction * 86400.0) % 86400));
    }
    if (c.form == biff::NumberForm::Date || c.form == biff::NumberForm::DateTime) {
        // The day is what is kept; a serial that is no day stays a number.
        if (const auto moment = biff::dateTimeOf(c.number, date1904))
            return moment->date();
    }
    return c.number;
}

// A static null value lets cell() return a reference even where no cell exists.
const QVariant kNoCell;

} // namespace

// Rows are sorted by column, which parseExcelSheet guarantees, so a binary search finds the cell.
// A row out of range or a column with no cell yields the shared null.
const QVariant &ExcelSheet::cell(int row, int column) const
{
    if (row < 0 || row >= rows.size())
        return kNoCell;
    const QVector<Cell> &cells = rows.at(row);
    const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const Cell &c, int col) { return c.column < col; });
    return it != cells.end() && it->column == column ? it->value : kNoCell;
}

// A linear scan in which the first match wins when names repeat. Gaps in the header are empty
// strings.
int ExcelSheet::column(const QString &name) const
{
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (header.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// All missing names are collected before the throw, so a single message lists every one of them.
QVector<int> ExcelSheet::requireColumns(const QStringList &names) const
{
    QVector<int> columns;
    QStringList missing;
    for (const QString &n : names) {
        const int c = column(n);
        if (c < 0)
            missing << n;
        columns << c;
    }
    if (!missing.isEmpty())
        throw Error(QStringLiteral("工作表%1的第一行没有列：%2。").arg(quoted(name), missing.join(QStringLiteral("、"))));
    return columns;
}

ExcelSheet readExcelSheet(const QString &path, const QString &sheetName)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("找不到文件%1。").arg(quoted(path)));
    if (!info.isFile() || !info.isReadable())
        throw Error(QStringLiteral("无法读取文件%1。").arg(quoted(path)));
    // Files above 1 GiB are reported as not a workbook and are never read into memory.
    if (info.size() > kMaxWorkbookSize)
        notAWorkbook(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取文件%1。").arg(quoted(path)));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("无法读取文件%1。").arg(quoted(path)));
    return parseExcelSheet(bytes, path, sheetName);
}

ExcelSheet parseExcelSheet(const QByteArray &bytes, const QString &path, const QString &sheetName)
{
    biff::Sheet read;
    try {
        read = biff::readSheet(bytes, sheetName);
    } catch (const biff::ReadError &e) {
        // Each refusal has its own message except Damaged, which, like any other value, ends in
        // the generic not-a-workbook error after the switch.
        switch (e.reason()) {
        case biff::Refusal::Encrypted:
            throw Error(QStringLiteral("EXCEL文件%1有密码保护，无法读取。").arg(quoted(path)));
        case biff::Refusal::NoSheet:
            throw Error(QStringLiteral("EXCEL文件%1中没有名为%2的工作表。").arg(quoted(path), quoted(sheetName)));
        case biff::Refusal::OldFormat:
            throw Error(QStringLiteral("文件%1是Excel 4.0或更早版本的工作簿，无法读取。请在EXCEL中另存为"
                                       "“Excel 97-2003 工作簿(*.xls)”后再导入。").arg(quoted(path)));
        case biff::Refusal::Damaged:
            break;
        }
        notAWorkbook(path);
    }

    ExcelSheet sheet;
    sheet.name = read.name;
    QVector<QVector<ExcelSheet::Cell>> grid(read.rowCount);
    for (const biff::Cell &c : read.cells) {
        QVector<ExcelSheet::Cell> &row = grid[c.row];
        ExcelSheet::Cell cell{c.col, cellValue(c, read.date1904)};
        // Cells come by column as a rule; a later one replaces an earlier.
        if (row.isEmpty() || row.last().column < c.col) {
            row.append(std::move(cell));
            continue;
        }
        const auto it = std::lower_bound(row.begin(), row.end(), int(c.col),
                                         [](const ExcelSheet::Cell &x, int col) { return x.column < col; });
        if (it->column == c.col)
            *it = std::move(cell);
        else
            row.insert(it, std::move(cell));
    }
    // A sheet with no rows gives an empty header and no data rows.
    if (grid.isEmpty())
        return sheet;
    const QVector<ExcelSheet::Cell> &titles = grid.first();
    // The header is as wide as the last title cell, and columns with no title stay empty. Titles
    // in columns 0 and 3 give four header entries, with the middle two empty.
    const int width = titles.isEmpty() ? 0 : titles.last().column + 1;
    for (int c = 0; c < width; ++c)
        sheet.header << QString();
    for (const ExcelSheet::Cell &t : titles)
        sheet.header[t.column] = excelCellText(t.value);
    // Dropping the title row makes rows[0] the workbook's second row.
    grid.removeFirst();
    sheet.rows = std::move(grid);
    return sheet;
}

QString excelCellText(const QVariant &cell)
{
    switch (cell.typeId()) {
    case QMetaType::Double: {
        const double v = cell.toDouble();
        // A whole number is printed without a fraction, so 1001.0 gives "1001". The bound keeps
        // the value inside qint64 before the cast, and anything else goes to dtext::floatToText.
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e18)
            return QString::number(static_cast<qint64>(v));
        return dtext::floatToText(v);
    }
    case QMetaType::QDate:
        return dtext::shortDateText(cell.toDate());
    case QMetaType::QTime:
        return dtext::timeText(cell.toTime());
    case QMetaType::Bool:
        return cell.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        if (cell.userType() == qMetaTypeId<ExcelError>())
            return cell.value<ExcelError>().text;
        return cell.isNull() ? QString() : cell.toString();
    }
}

bool excelCellIsEmpty(const QVariant &cell)
{
    // A text cell holding "" counts as empty, just like a missing cell.
    return cell.isNull() || (cell.typeId() == QMetaType::QString && cell.toString().isEmpty());
}
