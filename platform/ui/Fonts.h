#pragma once

// The Chinese fonts and the look of every window.

#include <QFont>

class QApplication;

namespace ui {

// Maps the Windows Chinese font names the windows use (宋体, 楷体_GB2312, 黑体 …)
// to the CJK families installed here.
void installChineseFonts();

// 宋体 at the given pixel size.
QFont songti(int pixelSize);

// The look of every window: Fusion with a light palette and a blue
// highlight, 宋体 13 px, the lists in 宋体 9 points. Installs the font
// substitutions first.
void applyHouseStyle(QApplication &app);

}
