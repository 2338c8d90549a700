#pragma once

#include <QDialog>

namespace Ui {
class EditCategoryDialog;
}

// Changes the points ratio of one category. It lives for the whole run and
// shows what the list window put into its boxes.
class EditCategoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit EditCategoryDialog(QWidget *parent = nullptr);
    ~EditCategoryDialog() override;

    Ui::EditCategoryDialog *ui;

public slots:
    void Edit1KeyDown();
    void Edit3KeyDown();
    void BitBtn4Click();
    void BitBtn5Click();
};

extern EditCategoryDialog *leixingxiugai;
