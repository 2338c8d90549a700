#include "MemberQueryWindow.h"
#include "ui_MemberQueryWindow.h"

#include "data/DataModule.h"
#include "ChildWindows.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"

MemberQueryWindow::MemberQueryWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::MemberQueryWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 0));

    LookupPanel::Widgets widgets = LookupPanel::widgetsOf(ui);
    widgets.boxes.card = ui->cardEdit;
    lookupPanel = new LookupPanel(this, widgets,
                                  {.enter = lookup::kQueryEnter,
                                   .doubleClick = lookup::kQueryDoubleClick,
                                   .loaded = [this](const FoundMember &) { CardNo = ui->cardEdit->text(); },
                                   .focusAfterEnter = ui->BitBtn2});
    // A focused button takes Enter as a click.
    for (QPushButton *b : {ui->BitBtn2, ui->hideHitsButton, ui->BitBtn4, ui->searchNameButton, ui->searchIdNumberButton,
                           ui->searchPhoneButton, ui->searchMobileButton})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->BitBtn4, &QPushButton::clicked, this, &MemberQueryWindow::BitBtn4Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &MemberQueryWindow::BitBtn2Click);
}

MemberQueryWindow::~MemberQueryWindow()
{
    delete ui;
}

void MemberQueryWindow::prepare()
{
    lookupPanel->clearMember();
    ui->verbalLossCheckBox->setChecked(false);
}

void MemberQueryWindow::BitBtn4Click()
{
    try {
        dataModule->ledgerQuery
            .prepareStatement(QStringLiteral("select * from 流水记录 where 会员卡号 = :c"), {{QStringLiteral("c"), CardNo}})
            .open();
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    openChildWindow(ChildKind::PointsDetail);
}

void MemberQueryWindow::BitBtn2Click()
{
    close();
}
