// The program's entry: one copy per session, the data module, the main window, the dialogs of the run.

#include "admin/EditCategoryDialog.h"
#include "admin/EditOperatorWindow.h"
#include "data/DataModule.h"
#include "data/DatabaseFile.h"
#include "MainWindow.h"
#include "members/ImportMembersDialog.h"
#include "members/TeamDialog.h"
#include "ui/ErrorReport.h"
#include "ui/SingleInstance.h"

int main(int argc, char **argv)
{
    // Title, translations, fonts, look and icon.
    ui::HotelApplication app(argc, argv);

    const ui::SingleInstance instance(QStringLiteral("zentavojiudianhuiyuanxiaofei"));
    if (!instance.isFirst())
        return 0;

    DataModule dm;
    // A file of an earlier version is brought up to date at the first open,
    // with progress, before the login.
    showUpdatesAtOpen(dm.connection);
    MainWindow mainWindow;
    if (!mainWindow.start())
        return 0;
    mainWindow.showMaximized();
    TeamDialog team;
    teamDialog = &team;
    EditOperatorWindow operatorDialog;
    editOperatorWindow = &operatorDialog;
    ImportMembersDialog importDialog;
    importMembersDialog = &importDialog;
    EditCategoryDialog categoryDialog;
    editCategoryDialog = &categoryDialog;
    return app.exec();
}
