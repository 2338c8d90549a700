/*
 * Lays a list's rows out as a ruled table on printer pages and paints it, with an optional centred
 * header on every page, a paragraph above the table on the first page only, and a centred footer
 * whose page placeholders are filled in per page. layOut measures the fonts on the printer and
 * fixes column widths, one scale factor, the rows each page takes and the page count. printGrid
 * and printedColumnEdges both call it after setMargins, so the painted table and the reported
 * column edges come from the same layout. previewGrid runs the Qt preview dialog, which calls back
 * into printGrid, or into printToFile when the print names a file.
 */
#include "GridPrint.h"

#include "core/Error.h"
#include "core/ProgramFiles.h"
#include "grid/ExportSource.h"
#include "ui/ErrorReport.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QWidget>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

QFont font(const QString &family, double points)
{
    QFont f(family);
    f.setPointSizeF(points);
    return f;
}

// Every occurrence of both placeholders is replaced; "&[pages]" does not contain "&[page]", so
// replacing "&[page]" first leaves it intact.
QString pageText(QString text, int page, int pages)
{
    text.replace(QStringLiteral("&[page]"), QString::number(page));
    text.replace(QStringLiteral("&[pages]"), QString::number(pages));
    return text;
}

// Everything one painting pass needs; the area and the band heights are in printer device pixels,
// while rowHeight and widths are measured before scaling.
struct Layout {
    QRectF area;           // inside the margins
    double headerHeight = 0;
    double footerHeight = 0;
    double aboveHeight = 0;
    // The table is laid out at the cell font's own size and painted scaled
    // by `scale`, so that texts and columns shrink together.
    double scale = 1;
    double rowHeight = 0;  // unscaled
    std::vector<double> widths; // unscaled
    int firstPageRows = 0;
    int rowsPerPage = 0;
    int pages = 1;
};

QFont cellFont()
{
    return font(QStringLiteral("宋体"), 9);
}

// Header and footer bands get 1.6 lines of their font, the first-page paragraph 1.2 lines of its
// font plus one line of the same family at 8 points, and each table row 1.5 lines of the cell
// font, all measured on the printer so they come out in its device pixels.
Layout layOut(const ExportSource &rows, const GridPrintSettings &s, QPaintDevice *device, const QRectF &area, double dpi)
{
    Layout l;
    l.area = area;
    const QFontMetricsF cell(cellFont(), device);
    l.rowHeight = cell.height() * 1.5;
    if (!s.headerText.isEmpty())
        l.headerHeight = QFontMetricsF(s.headerFont, device).height() * 1.6;
    if (!s.footerText.isEmpty())
        l.footerHeight = QFontMetricsF(s.footerFont, device).height() * 1.6;
    if (!s.textAbove.isEmpty())
        l.aboveHeight = QFontMetricsF(s.textAboveFont, device).height() * 1.2
                        + QFontMetricsF(font(s.textAboveFont.family(), 8), device).height();

    const int columns = rows.columnCount();
    l.widths.assign(static_cast<size_t>(columns), 0.0);
    if (s.fitToPageWidth) {
        // Each column as wide as its widest text plus the cell padding.
        const double pad = l.rowHeight * 0.15;
        // Only the first 5000 rows are measured, which bounds the work on a long list; rows
        // further down never widen a column.
        const int sample = std::min(rows.rowCount(), 5000);
        for (int c = 0; c < columns; ++c) {
            double w = cell.horizontalAdvance(rows.title(c));
            for (int r = 0; r < sample; ++r)
                w = std::max(w, cell.horizontalAdvance(rows.text(r, c)));
            // The widest of the title and the sampled texts, plus padding on both sides and one
            // average character to spare.
            l.widths[static_cast<size_t>(c)] = w + 2 * pad + cell.averageCharWidth();
        }
        double total = 0;
        for (double w : l.widths)
            total += w;
        // A table that is too wide shrinks as a whole: columns totalling 2000 pixels in a
        // 1500-pixel area give a scale of 0.75, which shrinks the row height as well.
        if (total > area.width()) {
            l.scale = area.width() / total;
        } else if (total > 0) {
            // A narrow table gets wider columns; the font keeps its size.
            for (double &w : l.widths)
                w *= area.width() / total;
        }
    } else {
        // Widths from the source are taken as 96 per inch, so 96 becomes 600 device pixels at 600
        // dpi; the scale stays 1 here, so such a table may run wider than the area.
        for (int c = 0; c < columns; ++c)
            l.widths[static_cast<size_t>(c)] = rows.columnWidth(c) * dpi / 96.0;
    }

    const double row = l.rowHeight * l.scale;
    const double body = area.height() - l.headerHeight - l.footerHeight;
    // floor(body / row) rows fit on a page, and one of them is the column-title row repeated on
    // each page; max keeps at least one data row even when the bands leave no room, and the first
    // page also gives up the paragraph's height.
    l.rowsPerPage = std::max(1, static_cast<int>(std::floor(body / row)) - 1);
    l.firstPageRows = std::max(1, static_cast<int>(std::floor((body - l.aboveHeight) / row)) - 1);
    const int rest = std::max(0, rows.rowCount() - l.firstPageRows);
    // Ceiling division over the rows after the first page: 100 rows with 20 on page one and 24 per
    // page after gives 1 + (80 + 23) / 24 = 5 pages; an empty source still gets one page holding
    // the titles.
    l.pages = 1 + (rest + l.rowsPerPage - 1) / l.rowsPerPage;
    return l;
}

// One row of the table in its unscaled units, from x = 0, y = 0.
void drawRow(QPainter &p, const Layout &l, const ExportSource &rows, int row)
{
    double x = 0;
    for (int c = 0; c < rows.columnCount(); ++c) {
        const QRectF cellRect(x, 0, l.widths[static_cast<size_t>(c)], l.rowHeight);
        p.drawRect(cellRect);
        // A negative row means the title row: titles are centred, while data cells take their
        // column's horizontal alignment; both are centred vertically.
        const QString text = row < 0 ? rows.title(c) : rows.text(row, c);
        const Qt::Alignment align = row < 0 ? Qt::AlignHCenter : (rows.alignment(c) & Qt::AlignHorizontal_Mask);
        const double pad = l.rowHeight * 0.15;
        p.drawText(cellRect.adjusted(pad, 0, -pad, 0), int(align | Qt::AlignVCenter), text);
        x += l.widths[static_cast<size_t>(c)];
    }
}

void drawTableRow(QPainter &p, const Layout &l, double y, const ExportSource &rows, int row)
{
    // save and restore undo the translation and the scale, so each row starts from the page's own
    // coordinates rather than from the previous row's.
    p.save();
    p.translate(l.area.left(), y);
    p.scale(l.scale, l.scale);
    drawRow(p, l, rows, row);
    p.restore();
}

QRectF paintArea(QPrinter *printer)
{
    // Only the size of the printable rectangle is kept, in device pixels at the printer's
    // resolution, placed at the painter's origin.
    return QRectF(QPointF(0, 0), QSizeF(printer->pageLayout().paintRectPixels(printer->resolution()).size()));
}

// Printing to a file: the name the print dialog took goes through the checks
// of every file written at an operator's choice, and the file is written
// under a temporary name that replaces it only when whole.
void printToFile(const ExportSource &rows, const GridPrintSettings &s, QPrinter *printer)
{
    // The chosen name is restored after printing and in the catch, so the printer names the
    // operator's file again, not the descriptor path.
    const QString target = printer->outputFileName();
    try {
        programfiles::OutputFile file(target);
        printer->setOutputFileName(file.descriptorPath());
        const int pages = printGrid(rows, s, printer);
        printer->setOutputFileName(target);
        // A page count of zero means the painter could not begin; that or a printer error skips
        // commit, and the error is reported rather than passed out of the preview callback.
        if (pages == 0 || printer->printerState() == QPrinter::Error)
            throw Error(QStringLiteral("无法写入文件“%1”。").arg(QDir::toNativeSeparators(target)));
        file.commit();
    } catch (const std::exception &e) {
        printer->setOutputFileName(target);
        ui::reportError(e);
    }
}

void setMargins(const GridPrintSettings &s, QPrinter *printer)
{
    // Centimetres to millimetres, the same on all four sides; it runs before any layout reads the
    // paint rectangle.
    const double mm = s.marginCm * 10.0;
    printer->setPageMargins(QMarginsF(mm, mm, mm, mm), QPageLayout::Millimeter);
}

} // namespace

// Fitted columns, a large header on every page and a footer with the page number and count.
GridPrintSettings memberListPrintSettings()
{
    GridPrintSettings s;
    s.fitToPageWidth = true;
    s.headerText = QStringLiteral("会员档案");
    s.headerFont = font(QStringLiteral("楷体_GB2312"), 18);
    s.footerText = QStringLiteral("第&[page]页 共&[pages]页");
    s.footerFont = font(QStringLiteral("宋体"), 9);
    return s;
}

// Column widths from the source, no header or footer, and a paragraph above the table on the first
// page.
GridPrintSettings birthdayListPrintSettings()
{
    GridPrintSettings s;
    s.textAbove = QStringLiteral("三日或五日后过生日的会员");
    s.textAboveFont = font(QStringLiteral("MS Sans Serif"), 13);
    return s;
}

int printGrid(const ExportSource &rows, const GridPrintSettings &s, QPrinter *printer)
{
    // Margins go on before the painter begins and before paintArea reads the paint rectangle.
    // Returns 0 without painting when the painter cannot begin.
    setMargins(s, printer);
    QPainter p;
    if (!p.begin(printer))
        return 0;
    const QRectF area = paintArea(printer);
    const Layout l = layOut(rows, s, printer, area, printer->resolution());
    QPen pen(Qt::black);
    // Lines are drawn under each row's scale, so dividing by it keeps them at least one device
    // pixel wide after scaling; at 1200 dpi they come out 8 device pixels wide.
    pen.setWidthF(std::max(1.0, printer->resolution() / 150.0) / l.scale);
    const double rowHeight = l.rowHeight * l.scale;

    // The row index runs across pages; each page takes the title row and then up to its share of
    // data rows.
    int row = 0;
    for (int page = 1; page <= l.pages; ++page) {
        if (page > 1)
            printer->newPage();
        double y = area.top();
        if (!s.headerText.isEmpty()) {
            p.setFont(s.headerFont);
            p.drawText(QRectF(area.left(), y, area.width(), l.headerHeight), Qt::AlignCenter, s.headerText);
            y += l.headerHeight;
        }
        if (page == 1 && !s.textAbove.isEmpty()) {
            p.setFont(s.textAboveFont);
            p.drawText(QRectF(area.left(), y, area.width(), l.aboveHeight), Qt::AlignLeft | Qt::AlignTop, s.textAbove);
            y += l.aboveHeight;
        }
        p.setFont(cellFont());
        p.setPen(pen);
        drawTableRow(p, l, y, rows, -1);
        y += rowHeight;
        const int count = page == 1 ? l.firstPageRows : l.rowsPerPage;
        for (int i = 0; i < count && row < rows.rowCount(); ++i, ++row) {
            drawTableRow(p, l, y, rows, row);
            y += rowHeight;
        }
        // The default pen again before the footer text.
        p.setPen(QPen(Qt::black));
        if (!s.footerText.isEmpty()) {
            p.setFont(s.footerFont);
            p.drawText(QRectF(area.left(), area.bottom() - l.footerHeight, area.width(), l.footerHeight), Qt::AlignCenter,
                       pageText(s.footerText, page, l.pages));
        }
    }
    p.end();
    return l.pages;
}

QList<double> printedColumnEdges(const ExportSource &rows, const GridPrintSettings &s, QPrinter *printer)
{
    setMargins(s, printer);
    const double dpi = printer->resolution();
    const Layout l = layOut(rows, s, printer, paintArea(printer), dpi);
    // The printable area's left edge in points from the paper's edge; device-pixel offsets become
    // points by 72 / dpi, so 600 device pixels at 600 dpi add 72 points.
    const double left = printer->pageLayout().paintRect(QPageLayout::Point).left();
    QList<double> edges{left};
    double x = 0;
    for (double w : l.widths) {
        x += w * l.scale;
        edges.append(left + x * 72.0 / dpi);
    }
    return edges;
}

void previewGrid(const ExportSource &rows, const GridPrintSettings &settings, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("打印预览"));
    // Large enough to read a page.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        preview.resize(screen->availableSize() * 4 / 5);
    // Painting reads the rest of the rows, which may fail.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&rows, &settings](QPrinter *p) {
        ui::guarded([&] {
            // The preview paints into pictures; the print itself may name a file.
            const bool toFile = p->paintEngine() && p->paintEngine()->type() != QPaintEngine::Picture
                && !p->outputFileName().isEmpty();
            if (toFile)
                printToFile(rows, settings, p);
            else
                printGrid(rows, settings, p);
        });
    });
    preview.exec();
}
