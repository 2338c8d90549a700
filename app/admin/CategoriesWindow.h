#pragma once

#include "ui/ChildWindow.h"

namespace Ui {
class CategoriesWindow;
}

// The consumption categories: the list of categoriesList, adding one, deleting
// the current one and opening the change dialog for it.
class CategoriesWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit CategoriesWindow(QWidget *parent = nullptr);
    ~CategoriesWindow() override;

    Ui::CategoriesWindow *ui;

public slots:
    void prepare() override;
    void addCategory();
    void modifyCategory();
    void deleteCategory();

private:
    // Whether the name in nameEdit is refused as one that exists (or the check
    // failed); a refused name is cleared and focused.
    bool nameRefused();
};
