#pragma once

#include <QComboBox>

// A combo box that tells when its list is about to open, so the list can be
// filled afresh each time.
class DropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override
    {
        emit dropDown();
        QComboBox::showPopup();
    }

signals:
    void dropDown();
};
