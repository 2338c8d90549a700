// HotelMain: the program's entry.

#include "admin/leixingxiugaifrm.h"
#include "admin/xiugaicaozuoyuanfrm.h"
#include "data/dm1frm.h"
#include "mainfrm.h"
#include "members/daorufrm.h"
#include "members/tuanduifrm.h"
#include "ui/ErrorReport.h"
#include "ui/SingleInstance.h"

int main(int argc, char **argv)
{
    // Title, translations, fonts, look and icon.
    ui::HotelApplication app(argc, argv);

    const ui::SingleInstance instance(QStringLiteral("zentavojiudianhuiyuanxiaofei"));
    if (!instance.isFirst())
        return 0;

    TDM1 dm;
    TMAIN mainWindow;
    if (!mainWindow.FormCreate())
        return 0;
    mainWindow.showMaximized();
    Ttuandui team;
    tuandui = &team;
    Txiugaicaozuoyuan operatorDialog;
    xiugaicaozuoyuan = &operatorDialog;
    Tdaoru importDialog;
    daoru = &importDialog;
    Tleixingxiugai categoryDialog;
    leixingxiugai = &categoryDialog;
    return app.exec();
}
