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
    void Edit1KeyDown();
    void ComboBox1DropDown();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setLoaded(bool loaded);
    void resetBoxes();

    quint64 cardHolder_ = 0; // of the card loaded, at the lookup
};
