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
    void saveRatio();
};

// The one modify dialog of the run, made by main() and filled by the category list.
extern EditCategoryDialog *editCategoryDialog;
