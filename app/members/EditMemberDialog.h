#pragma once

#include <QDialog>

namespace Ui {
class EditMemberDialog;
}

// Finds a member by card number to change, delete or show the team of.
class EditMemberDialog : public QDialog {
    Q_OBJECT
public:
    explicit EditMemberDialog(QWidget *parent = nullptr);
    ~EditMemberDialog() override;

    Ui::EditMemberDialog *ui;

public slots:
    void prepare();
    void lookUpMember();
    void fillOccupations();
    void saveMember();
    void deleteMember();
    void showTeam();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setLoaded(bool loaded);
    void resetBoxes();

    quint64 cardHolder_ = 0; // of the card loaded, at the lookup
};
