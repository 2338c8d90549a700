#pragma once

#include <QDialog>

namespace Ui {
class EditCategoryDialog;
}

// Changes the points ratio of one category. It lives for the whole run and
// is shown by editCategory for the category chosen in the list.
class EditCategoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit EditCategoryDialog(QWidget *parent = nullptr);
    ~EditCategoryDialog() override;

    Ui::EditCategoryDialog *ui;

    // Shows the category's name and ratio (as the list shows them) in the
    // boxes and runs the dialog; returns its result.
    int editCategory(const QString &name, const QString &ratio);

public slots:
    void saveRatio();
};

// The one modify dialog of the run, made by main() and filled by the category list.
extern EditCategoryDialog *editCategoryDialog;
