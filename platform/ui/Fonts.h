#pragma once

// The Chinese fonts and the look of every window.

#include <QFont>

class QApplication;
class QComboBox;

namespace ui {

// Maps the Windows Chinese font names the windows use (宋体, 楷体_GB2312, 黑体 …)
// to the CJK families installed here.
void installChineseFonts();

// The height of a list row of `font`: its Chinese characters, which reach
// past the font's own height, with room above and below.
int rowHeight(const QFont &font);

// Gives the rows of a drop-down list that height.
void fitListRows(QComboBox *box);

// 宋体 at the given pixel size.
QFont songti(int pixelSize);

// The look of every window: Fusion with a light palette and a blue
// highlight, 宋体 13 px, the lists in 宋体 9 points. Installs the font
// substitutions first.
void applyHouseStyle(QApplication &app);

}
