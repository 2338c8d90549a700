#include "data/dm1frm.h"
#include "settings/Settings.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Zentavo酒店会员消费积分管理系统"));

    TDM1 dm;
    try {
        dm.connectDatabase(settings::readString(settings::kDatabasePassword, QString()));
    } catch (const std::exception &) {
        ui::message(QStringLiteral("无法连接到指定的数据库！请重试！"), QStringLiteral("错误"), ui::Icon::Error);
        return 0;
    }
    QLabel label(QStringLiteral("酒店会员消费积分管理系统"));
    label.show();
    return app.exec();
}
