// CompactorMain: the compaction tool's entry.

#include "CompactorWindow.h"

#include "ui/ErrorReport.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellory软件数据压缩工具"));
    ui::installChineseTranslations(app);
    ui::applyHouseStyle(app);

    CompactorWindow window;
    // A fixed frame: the system menu and the close box, nothing to resize.
    window.setFixedSize(window.sizeHint());
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           app.primaryScreen()->availableGeometry()));
    window.show();
    return app.exec();
}
