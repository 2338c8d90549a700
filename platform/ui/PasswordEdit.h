#pragma once

// Password boxes.

#include <QLineEdit>

namespace ui {

// A password box masked with "*" instead of the style's dot.
inline void maskWithStars(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

}
