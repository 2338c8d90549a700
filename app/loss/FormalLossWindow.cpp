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
                                   .loaded = [this](const FoundMember &member) { loadMember(member); },
                                   .refused = [this] { unloadMember(); },
                                   .searching =
                                       [this] {
                                           unloadMember();
                                           ui->newCardEdit->clear();
                                       }});
    connect(ui->cardEdit, &QLineEdit::textEdited, this, [this] { unloadMember(); });
    ui::onEnter(ui->newCardEdit, [this] { newCardEntered(); });
    // A focused button takes Enter as a click.
    for (QPushButton *b : {ui->saveButton, ui->closeButton, ui->hideHitsButton, ui->lossHistoryButton,
                           ui->searchNameButton, ui->searchIdNumberButton, ui->searchPhoneButton, ui->searchMobileButton})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->saveButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { replaceCard(); }); });
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->lossHistoryButton, &QPushButton::clicked, this, &FormalLossWindow::showLossHistory);
}

FormalLossWindow::~FormalLossWindow()
{
    delete ui;
}

void FormalLossWindow::reset()
{
    lookupPanel->clearMember();
    ui->newCardEdit->clear();
    ui::focusTo(ui->cardEdit);
    loadedCard_ = {};
    ui->newCardEdit->setEnabled(false);
    ui->saveButton->setEnabled(false);
    ui->hitsPanel->hide();
}

void FormalLossWindow::prepare()
{
    reset();
}

void FormalLossWindow::loadMember(const FoundMember &member)
{
    loadedCard_ = {ui->cardEdit->text(), member.key};
    ui->newCardEdit->setEnabled(true);
    ui->saveButton->setEnabled(true);
    ui::focusTo(ui->newCardEdit);
}

void FormalLossWindow::unloadMember()
{
    loadedCard_ = {};
    ui->saveButton->setEnabled(false);
}

void FormalLossWindow::newCardEntered()
{
    if (ui->saveButton->isEnabled())
        ui::focusTo(ui->saveButton);
}

void FormalLossWindow::replaceCard()
{
    // Only the member the window shows.
    if (loadedCard_.card.isEmpty() || ui->cardEdit->text() != loadedCard_.card)
        return;
    const QString newCard = ui->newCardEdit->text();
    NewCard check = NewCard::Empty;
    if (!ui::guarded([&] { check = checkNewCard(newCard, newcard::kReplacement); }))
        return;
    switch (check) {
    case NewCard::Accepted:
        break;
    case NewCard::Exists:
        ui->newCardEdit->clear();
        return;
    case NewCard::Empty:
    case NewCard::Retired:
        return;
    }

    const cardloss::Replacement replacement{loadedCard_, newCard, ui->nameEdit->text(), ui->pointsEdit->text(),
                                            currentSession().operatorNumber};
    const bool saved = dataModule->save([&] { cardloss::replaceCard(replacement); }, [] {
        ui::message(QStringLiteral("会员卡挂失、补发新卡成功!"), QStringLiteral("提示"), ui::Icon::Information);
    });
    if (saved)
        reset();
}

void FormalLossWindow::showLossHistory()
{
    ui::guarded([] {
        dataModule->lossReportsList.open(QStringLiteral("挂失记录"));
        openChildWindow(ChildKind::LossHistory);
    });
}
