#pragma once

#include "grid/GridExport.h"

#include <QDialog>

namespace Ui {
class TeamDialog;
}

// The members one member referred: what referredList holds.
class TeamDialog : public QDialog {
    Q_OBJECT
public:
    explicit TeamDialog(QWidget *parent = nullptr);
    ~TeamDialog() override;

    // Runs the dialog on the team of the member with that card and name
    // (referredList, opened by the caller); returns its result.
    int showTeam(const QString &card, const QString &name);

    Ui::TeamDialog *ui;
    ExportDialog exportDialog;

public slots:
    void exportMembers();

protected:
    void showEvent(QShowEvent *event) override;
};

// The one team list of the run, made by main() and filled by the member dialog.
extern TeamDialog *teamDialog;
