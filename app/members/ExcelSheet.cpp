#include "ExcelSheet.h"

#include "core/Error.h"
#include "text/DelphiText.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <freexl.h>

#include <cmath>

namespace {

// Closes the workbook however the read ends; freexl_close also frees what a
// failed open left behind.
class Workbook {
public:
    explicit Workbook(const QString &path)
    {
        rc_ = freexl_open(QFile::encodeName(path).constData(), &handle_);
    }
    ~Workbook()
    {
        if (handle_)
            freexl_close(handle_);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Some damaged files open "successfully" without a handle.
    bool isOpen() const { return rc_ == FREEXL_OK && handle_; }
    int openResult() const { return rc_; }
    const void *handle() const { return handle_; }

private:
    const void *handle_ = nullptr;
    int rc_ = FREEXL_NULL_HANDLE;
};

QString quoted(const QString &s)
{
    return QStringLiteral("“%1”").arg(s);
}

[[noreturn]] void notAWorkbook(const QString &path)
{
    throw Error(QStringLiteral("文件%1不是有效的EXCEL文件（Excel 97-2003 工作簿 *.xls）。").arg(quoted(path)));
}

QVariant cellValue(const FreeXL_CellValue &v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return double(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return v.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(v.value.text_value);
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME: {
        // "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss": the day is what is kept.
        const QString text = QString::fromUtf8(v.value.text_value);
        const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        return day.isValid() ? QVariant(day) : QVariant(text);
    }
    case FREEXL_CELL_TIME: {
        const QString text = QString::fromUtf8(v.value.text_value);
        const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        return time.isValid() ? QVariant(time) : QVariant(text);
    }
    default:
        return QVariant();
    }
}

} // namespace

int ExcelSheet::column(const QString &name) const
{
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (header.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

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

    Workbook book(path);
    if (!book.isOpen()) {
        if (book.openResult() == FREEXL_FILE_NOT_FOUND)
            throw Error(QStringLiteral("无法读取文件%1。").arg(quoted(path)));
        notAWorkbook(path);
    }
    const void *h = book.handle();

    unsigned int protection = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK && protection == FREEXL_BIFF_OBFUSCATED)
        throw Error(QStringLiteral("EXCEL文件%1有密码保护，无法读取。").arg(quoted(path)));

    unsigned int sheets = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        notAWorkbook(path);

    ExcelSheet sheet;
    int index = -1;
    for (unsigned int i = 0; i < sheets && i <= 0xFFFF && index < 0; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
            continue;
        const QString n = QString::fromUtf8(name);
        if (n.compare(sheetName, Qt::CaseInsensitive) == 0) {
            index = int(i);
            sheet.name = n;
        }
    }
    if (index < 0)
        throw Error(QStringLiteral("EXCEL文件%1中没有名为%2的工作表。").arg(quoted(path), quoted(sheetName)));

    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(h, static_cast<unsigned short>(index)) != FREEXL_OK
        || freexl_worksheet_dimensions(h, &rows, &columns) != FREEXL_OK)
        throw Error(QStringLiteral("无法读取工作表%1。").arg(quoted(sheet.name)));

    auto readRow = [&](unsigned int r) {
        QVector<QVariant> cells(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
                throw Error(QStringLiteral("无法读取工作表%1第%2行第%3列的单元格。")
                                .arg(quoted(sheet.name)).arg(r + 1).arg(c + 1));
            cells[c] = cellValue(v);
        }
        return cells;
    };

    if (rows == 0)
        return sheet;
    for (const QVariant &cell : readRow(0))
        sheet.header << excelCellText(cell);
    sheet.rows.reserve(int(rows - 1));
    for (unsigned int r = 1; r < rows; ++r)
        sheet.rows << readRow(r);
    return sheet;
}

QString excelCellText(const QVariant &cell)
{
    switch (cell.typeId()) {
    case QMetaType::Double: {
        const double v = cell.toDouble();
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e18)
            return QString::number(static_cast<qint64>(v));
        return dtext::floatToText(v);
    }
    case QMetaType::QDate:
        return dtext::shortDateText(cell.toDate());
    case QMetaType::QTime:
        return dtext::timeText(cell.toTime());
    default:
        return cell.isNull() ? QString() : cell.toString();
    }
}

bool excelCellIsEmpty(const QVariant &cell)
{
    return cell.isNull() || (cell.typeId() == QMetaType::QString && cell.toString().isEmpty());
}
