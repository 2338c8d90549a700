#include "FormalLossWindow.h"
#include "ui_FormalLossWindow.h"

#include "data/DataModule.h"
#include "ChildWindows.h"
#include "login/Session.h"
#include "loss/CardLoss.h"
#include "members/SearchPanel.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QHeaderView>

FormalLossWindow::FormalLossWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::FormalLossWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 0));
    ui->GroupBox2->hide();

    ui->DBGridEh1->setQuery(&dataModule->searchHitsQuery);
    ui->DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui::onDoubleClick(ui->DBGridEh1, [this] { DBGridEh1DblClick(); });

    ui::onEnter(ui->Edit1, [this] { Edit1KeyPress(); });
    connect(ui->Edit1, &QLineEdit::textEdited, this, [this] { unloadMember(); });
    ui::onEnter(ui->Edit12, [this] { Edit12KeyDown(); });
    searchpanel::connectSearchBoxes(ui);
    // A focused button takes Enter as a click.
    for (QPushButton *b :
         {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3, ui->BitBtn4, ui->BitBtn5, ui->BitBtn6, ui->BitBtn7, ui->BitBtn8})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->BitBtn1, &QPushButton::clicked, this, &FormalLossWindow::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &FormalLossWindow::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &FormalLossWindow::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &FormalLossWindow::BitBtn4Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &FormalLossWindow::BitBtn5Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &FormalLossWindow::BitBtn6Click);
    connect(ui->BitBtn7, &QPushButton::clicked, this, &FormalLossWindow::BitBtn7Click);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &FormalLossWindow::BitBtn8Click);
}

FormalLossWindow::~FormalLossWindow()
{
    delete ui;
}

MemberBoxes FormalLossWindow::boxes() const
{
    return memberBoxesOf(ui);
}

void FormalLossWindow::reset()
{
    ui->Edit1->clear();
    clearMemberBoxes(boxes());
    ui->Edit12->clear();
    ui::focusTo(ui->Edit1);
    loadedCard_ = {};
    ui->Edit12->setEnabled(false);
    ui->BitBtn1->setEnabled(false);
    ui->GroupBox2->hide();
}

void FormalLossWindow::prepare()
{
    reset();
}

void FormalLossWindow::loadMember()
{
    fillMemberBoxes(boxes(), dataModule->ADOall);
    loadedCard_ = loadedCard(ui->Edit1->text());
    ui->Edit12->setEnabled(true);
    ui->BitBtn1->setEnabled(true);
    ui::focusTo(ui->Edit12);
}

void FormalLossWindow::unloadMember()
{
    loadedCard_ = {};
    ui->BitBtn1->setEnabled(false);
}

void FormalLossWindow::Edit1KeyPress()
{
    try {
        if (LookUpCard(ui->Edit1->text(), lookup::kFormalEnter)) {
            loadMember();
            return;
        }
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    unloadMember();
}

void FormalLossWindow::Edit12KeyDown()
{
    if (ui->BitBtn1->isEnabled())
        ui::focusTo(ui->BitBtn1);
}

void FormalLossWindow::DBGridEh1DblClick()
{
    if (!searchpanel::lookUpHit(lookup::kFormalDoubleClick, ui->Edit1, ui->GroupBox2, [this] { loadMember(); }))
        unloadMember();
}

void FormalLossWindow::search(SearchField field, QLineEdit *box)
{
    unloadMember();
    ui->Edit12->clear();
    searchpanel::search(ui->Edit1, boxes(), field, box, ui->DBGridEh1, ui->GroupBox2);
}

void FormalLossWindow::BitBtn5Click()
{
    search(SearchField::Name, ui->Edit3);
}

void FormalLossWindow::BitBtn6Click()
{
    search(SearchField::IdNumber, ui->Edit4);
}

void FormalLossWindow::BitBtn7Click()
{
    search(SearchField::Phone, ui->Edit5);
}

void FormalLossWindow::BitBtn8Click()
{
    search(SearchField::Mobile, ui->Edit6);
}

void FormalLossWindow::BitBtn3Click()
{
    ui->GroupBox2->hide();
}

void FormalLossWindow::BitBtn1Click()
{
    // Only the member the window shows.
    if (loadedCard_.card.isEmpty() || ui->Edit1->text() != loadedCard_.card)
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

    const cardloss::Replacement replacement{loadedCard_, newCard, ui->Edit3->text(), ui->Edit10->text(),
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
