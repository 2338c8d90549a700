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

    CompactorWindow Form1;
    // A fixed frame: the system menu and the close box, nothing to resize.
    Form1.setFixedSize(Form1.sizeHint());
    Form1.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, Form1.size(),
                                          app.primaryScreen()->availableGeometry()));
    Form1.show();
    return app.exec();
}
