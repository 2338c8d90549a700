#include "guashifrm.h"
#include "ui_guashifrm.h"

#include "data/dm1frm.h"
#include "login/login.h"
#include "loss/CardLoss.h"
#include "loss/guashilishifrm.h"
#include "mainfrm.h"
#include "members/SearchPanel.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QHeaderView>

Tguashi::Tguashi(QWidget *parent) : ChildForm(parent), ui(new Ui::Tguashi)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 0));
    ui->GroupBox2->hide();

    ui->DBGridEh1->setQuery(&DM1->ADOQuery7);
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

    connect(ui->BitBtn1, &QPushButton::clicked, this, &Tguashi::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &Tguashi::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &Tguashi::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &Tguashi::BitBtn4Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &Tguashi::BitBtn5Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &Tguashi::BitBtn6Click);
    connect(ui->BitBtn7, &QPushButton::clicked, this, &Tguashi::BitBtn7Click);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &Tguashi::BitBtn8Click);
}

Tguashi::~Tguashi()
{
    delete ui;
}

MemberBoxes Tguashi::boxes() const
{
    return memberBoxesOf(ui);
}

void Tguashi::reset()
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

void Tguashi::FormShow()
{
    reset();
}

void Tguashi::loadMember()
{
    fillMemberBoxes(boxes(), DM1->ADOall);
    loadedCard_ = loadedCard(ui->Edit1->text());
    ui->Edit12->setEnabled(true);
    ui->BitBtn1->setEnabled(true);
    ui::focusTo(ui->Edit12);
}

void Tguashi::unloadMember()
{
    loadedCard_ = {};
    ui->BitBtn1->setEnabled(false);
}

void Tguashi::Edit1KeyPress()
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

void Tguashi::Edit12KeyDown()
{
    if (ui->BitBtn1->isEnabled())
        ui::focusTo(ui->BitBtn1);
}

void Tguashi::DBGridEh1DblClick()
{
    if (!searchpanel::lookUpHit(lookup::kFormalDoubleClick, ui->Edit1, ui->GroupBox2, [this] { loadMember(); }))
        unloadMember();
}

void Tguashi::search(SearchField field, QLineEdit *box)
{
    unloadMember();
    ui->Edit12->clear();
    searchpanel::search(ui->Edit1, boxes(), field, box, ui->DBGridEh1, ui->GroupBox2);
}

void Tguashi::BitBtn5Click()
{
    search(SearchField::Name, ui->Edit3);
}

void Tguashi::BitBtn6Click()
{
    search(SearchField::IdNumber, ui->Edit4);
}

void Tguashi::BitBtn7Click()
{
    search(SearchField::Phone, ui->Edit5);
}

void Tguashi::BitBtn8Click()
{
    search(SearchField::Mobile, ui->Edit6);
}

void Tguashi::BitBtn3Click()
{
    ui->GroupBox2->hide();
}

void Tguashi::BitBtn1Click()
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
                                            loginform ? loginform->CurrentOperator : QString()};
    const bool saved = DM1->runSave([&] { cardloss::replaceCard(replacement); }, [] {
        ui::message(QStringLiteral("会员卡挂失、补发新卡成功!"), QStringLiteral("提示"), ui::Icon::Information);
    });
    if (saved)
        reset();
}

void Tguashi::BitBtn4Click()
{
    try {
        DM1->ADOQuery9.prepareStatement(QStringLiteral("select * from 挂失记录 ")).open();
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    MAIN->OpenChildForm<Tguashilishi>(QStringLiteral("全部挂失历史记录"));
}

void Tguashi::BitBtn2Click()
{
    close();
}
