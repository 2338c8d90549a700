#include "FormalLossWindow.h"
#include "ui_FormalLossWindow.h"

#include "data/DataModule.h"
#include "ChildWindows.h"
#include "login/Session.h"
#include "loss/CardLoss.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

FormalLossWindow::FormalLossWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::FormalLossWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 0));

    lookupPanel = new LookupPanel(this, LookupPanel::widgetsOf(ui),
                                  {.enter = lookup::kFormalEnter,
                                   .doubleClick = lookup::kFormalDoubleClick,
                                   .loaded = [this](const FoundMember &) { loadMember(); },
                                   .refused = [this] { unloadMember(); },
                                   .searching =
                                       [this] {
                                           unloadMember();
                                           ui->Edit12->clear();
                                       }});
    connect(ui->cardEdit, &QLineEdit::textEdited, this, [this] { unloadMember(); });
    ui::onEnter(ui->Edit12, [this] { Edit12KeyDown(); });
    // A focused button takes Enter as a click.
    for (QPushButton *b : {ui->BitBtn1, ui->BitBtn2, ui->hideHitsButton, ui->BitBtn4, ui->searchNameButton,
                           ui->searchIdNumberButton, ui->searchPhoneButton, ui->searchMobileButton})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->BitBtn1, &QPushButton::clicked, this, &FormalLossWindow::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &FormalLossWindow::BitBtn2Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &FormalLossWindow::BitBtn4Click);
}

FormalLossWindow::~FormalLossWindow()
{
    delete ui;
}

void FormalLossWindow::reset()
{
    lookupPanel->clearMember();
    ui->Edit12->clear();
    ui::focusTo(ui->cardEdit);
    loadedCard_ = {};
    ui->Edit12->setEnabled(false);
    ui->BitBtn1->setEnabled(false);
    ui->hitsPanel->hide();
}

void FormalLossWindow::prepare()
{
    reset();
}

void FormalLossWindow::loadMember()
{
    loadedCard_ = loadedCard(ui->cardEdit->text());
    ui->Edit12->setEnabled(true);
    ui->BitBtn1->setEnabled(true);
    ui::focusTo(ui->Edit12);
}

void FormalLossWindow::unloadMember()
{
    loadedCard_ = {};
    ui->BitBtn1->setEnabled(false);
}

void FormalLossWindow::Edit12KeyDown()
{
    if (ui->BitBtn1->isEnabled())
        ui::focusTo(ui->BitBtn1);
}

void FormalLossWindow::BitBtn1Click()
{
    // Only the member the window shows.
    if (loadedCard_.card.isEmpty() || ui->cardEdit->text() != loadedCard_.card)
        return;
    const QString newCard = ui->Edit12->text();
    try {
        switch (CheckNewCard(newCard, newcard::kReplacement)) {
        case NewCard::Accepted:
            break;
        case NewCard::Exists:
            ui->Edit12->clear();
            return;
        case NewCard::Empty:
        case NewCard::Retired:
            return;
        }
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }

    const cardloss::Replacement replacement{loadedCard_, newCard, ui->nameEdit->text(), ui->pointsEdit->text(),
                                            currentSession().operatorNumber};
    const bool saved = dataModule->runSave([&] { cardloss::replaceCard(replacement); }, [] {
        ui::message(QStringLiteral("会员卡挂失、补发新卡成功!"), QStringLiteral("提示"), ui::Icon::Information);
    });
    if (saved)
        reset();
}

void FormalLossWindow::BitBtn4Click()
{
    try {
        dataModule->lossReportsQuery.prepareStatement(QStringLiteral("select * from 挂失记录 ")).open();
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    openChildWindow(ChildKind::LossHistory);
}

void FormalLossWindow::BitBtn2Click()
{
    close();
}
