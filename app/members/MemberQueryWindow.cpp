/*
 * Shows one member read-only through a LookupPanel and remembers the card of the member last
 * loaded; the ledger button opens that card's 流水记录 rows in the points detail window.
 */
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
    // The card box also goes into the member boxes the panel fills and clears.
    widgets.boxes.card = ui->cardEdit;
    // Only loaded is given: it remembers the card box text, which for a hit is the member's card
    // set just before loading.
    lookupPanel = new LookupPanel(this, widgets,
                                  {.enter = lookup::kQueryEnter,
                                   .doubleClick = lookup::kQueryDoubleClick,
                                   .loaded = [this](const FoundMember &) { shownCard = ui->cardEdit->text(); },
                                   .focusAfterEnter = ui->closeButton});
    // A focused button takes Enter as a click.
    for (QPushButton *b : {ui->closeButton, ui->hideHitsButton, ui->ledgerButton, ui->searchNameButton,
                           ui->searchIdNumberButton, ui->searchPhoneButton, ui->searchMobileButton})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->ledgerButton, &QPushButton::clicked, this, &MemberQueryWindow::showLedger);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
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

void MemberQueryWindow::showLedger()
{
    ui::guarded([this] {
        // prepare does not clear shownCard, so the ledger opens for the member shown last; if
        // opening the list throws, the child window is not opened and the error is reported.
        dataModule->ledgerList.open(QStringLiteral("流水记录"), QStringLiteral("会员卡号 = :c"), {{QStringLiteral("c"), shownCard}});
        openChildWindow(ChildKind::PointsDetail);
    });
}
