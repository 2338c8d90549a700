#pragma once

// Exporting a list window's grid: the save dialog, the file name and the message.

#include <QString>

class DataGrid;

// The export dialog of a list window: file name "file1" at every showing,
// the kind chosen last (Excel when the window is new).
struct ExportDialog {
    static inline const QString kFilter = QStringLiteral("文本|*.TXT|CSV|*.CSV|HTLM|*.HTM|RTF|*.RTF|XLS|*.XLS");
    int filterIndex = 5;
    QString fileName = QStringLiteral("file1");
};

// The name written for a chosen name and filter index: the extension is
// appended unless the name's last three characters already are it.
QString exportFileName(const QString &chosen, int filterIndex);

// Asks for a file and writes every row of the grid to it, then shows the
// window's success message (information icon). Cancel writes and shows
// nothing; a write error goes to the general error report.
void exportGrid(const DataGrid &grid, ExportDialog &dialog, const QString &message, const QString &title);
