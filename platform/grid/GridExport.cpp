#include "GridExport.h"

#include "grid/DataGrid.h"
#include "grid/ExportWriters.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialogs.h"
#include "ui/MessageBox.h"

namespace {

const char *const kExtensions[] = {"txt", "csv", "htm", "rtf", "xls"};

} // namespace

QString exportFileName(const QString &chosen, int filterIndex)
{
    const int i = (filterIndex >= 1 && filterIndex <= 5) ? filterIndex - 1 : 4;
    const QString extension = QString::fromLatin1(kExtensions[i]);
    if (chosen.right(3).toUpper() != extension.toUpper())
        return chosen + u'.' + extension;
    return chosen;
}

void exportGrid(const DataGrid &grid, ExportDialog &dialog, const QString &message, const QString &title)
{
    dialog.fileName = QStringLiteral("file1");
    ui::FileDialogRequest request;
    request.save = true;
    request.filter = ExportDialog::kFilter;
    request.filterIndex = dialog.filterIndex;
    request.fileName = dialog.fileName;
    request.overwritePrompt = true;
    const ui::FileDialogResult result = ui::runFileDialog(request);
    if (!result.accepted)
        return;
    dialog.filterIndex = result.filterIndex >= 1 && result.filterIndex <= 5 ? result.filterIndex : 5;
    dialog.fileName = exportFileName(result.fileName, dialog.filterIndex);
    try {
        writeExport(grid.rows(), static_cast<ExportKind>(dialog.filterIndex), dialog.fileName);
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    ui::message(message, title, ui::Icon::Information);
}
