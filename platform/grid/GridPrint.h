#pragma once

// Printing a list window's grid, and its print preview.

#include <QFont>
#include <QList>
#include <QString>

class ExportSource;
class QPrinter;
class QWidget;

// How a list is laid out on paper.
struct GridPrintSettings {
    double marginCm = 2.0;
    // Column widths from the contents, scaled so the grid fits the page width.
    bool fitToPageWidth = false;
    QString headerText;
    QFont headerFont;
    // "&[page]" and "&[pages]" stand for the page number and the page count.
    QString footerText;
    QFont footerFont;
    // A paragraph printed above the grid on the first page.
    QString textAbove;
    QFont textAboveFont;
};

// The settings of the member list and of the birthday list.
GridPrintSettings memberListPrintSettings();
GridPrintSettings birthdayListPrintSettings();

// Paints every row of the source onto the printer's pages; returns the page count.
int printGrid(const ExportSource &rows, const GridPrintSettings &settings, QPrinter *printer);

// Where the columns' edges fall on the printed page, in points from the
// paper's left edge: the first column's left edge, then each column's right.
QList<double> printedColumnEdges(const ExportSource &rows, const GridPrintSettings &settings, QPrinter *printer);

// The print preview window ("打印预览"), from which the operator prints.
void previewGrid(const ExportSource &rows, const GridPrintSettings &settings, QWidget *parent);
