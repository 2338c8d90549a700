#pragma once

#include <QDialog>
#include <QStringList>

namespace Ui {
class ImportMembersDialog;
}
struct ExcelSheet;
struct ConnectionSettings;
class Connection;
class Progress;

// The modal import of member files: appends the rows of one worksheet to
// 会员卡信息, then brings every member's dates into the stored form, all in
// one transaction. One dialog lives for the whole run; show it with exec().
class ImportMembersDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportMembersDialog(QWidget *parent = nullptr);
    ~ImportMembersDialog() override;

    // The sheet columns the import takes, in the template's order.
    static const QStringList &columns();

    Ui::ImportMembersDialog *ui;
    // The browse dialog offers the file chosen last.
    QString lastFileName;

public slots:
    void prepare();
    void browseWorkbook();
    void importMembers();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The whole import, on a connection of its own in one transaction: the
    // sheet read, its rows appended, every member's dates; committed unless
    // cancelled before. Runs off the GUI thread.
    static void importInto(const ConnectionSettings &settings, const QString &path, const QString &sheetName,
                           Progress &progress);
    // Checks every row first (cells that convert, a card number that is
    // not empty, not repeated in the sheet, not held by a member and not
    // retired by a loss report), then appends them; throws Error naming the
    // row of the first fault.
    static void appendRows(Connection &connection, const ExcelSheet &sheet, Progress &progress);
    // Every member's dates, each row updated by its own rowid.
    static void updateDates(Connection &connection, Progress &progress);
};

// The one import dialog of the run, made by main(): it keeps the file chosen last.
extern ImportMembersDialog *importMembersDialog;
