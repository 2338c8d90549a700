#include "jifenchaxunfrm.h"
#include "ui_jifenchaxunfrm.h"

#include "data/dm1frm.h"
#include "mainfrm.h"
#include "members/SearchPanel.h"
#include "points/xiangxijilufrm.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"

#include <QHeaderView>

Tjifenchaxun::Tjifenchaxun(QWidget *parent) : ChildForm(parent), ui(new Ui::Tjifenchaxun)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 0));
    ui->GroupBox2->hide();

    ui->DBGridEh1->setQuery(&DM1->ADOQuery7);
    ui->DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A double-click anywhere in the hit grid, on a row or not, loads the hit.
    ui::onDoubleClick(ui->DBGridEh1, [this] { DBGridEh1DblClick(); });

    ui::onEnter(ui->Edit1, [this] { Edit1KeyPress(); });
    searchpanel::connectSearchBoxes(ui);
    // A focused button takes Enter as a click.
    for (QPushButton *b : {ui->BitBtn2, ui->BitBtn3, ui->BitBtn4, ui->BitBtn5, ui->BitBtn6, ui->BitBtn7, ui->BitBtn8})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->BitBtn5, &QPushButton::clicked, this, &Tjifenchaxun::BitBtn5Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &Tjifenchaxun::BitBtn6Click);
    connect(ui->BitBtn7, &QPushButton::clicked, this, &Tjifenchaxun::BitBtn7Click);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &Tjifenchaxun::BitBtn8Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &Tjifenchaxun::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &Tjifenchaxun::BitBtn4Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &Tjifenchaxun::BitBtn2Click);
}

Tjifenchaxun::~Tjifenchaxun()
{
    delete ui;
}

MemberBoxes Tjifenchaxun::boxes() const
{
    MemberBoxes b = memberBoxesOf(ui);
    b.card = ui->Edit1;
    b.verbalLoss = ui->CheckBox1;
    return b;
}

void Tjifenchaxun::FormShow()
{
    clearMemberBoxes(boxes());
    ui->CheckBox1->setChecked(false);
}

void Tjifenchaxun::showMember()
{
    fillMemberBoxes(boxes(), DM1->ADOall);
    CardNo = ui->Edit1->text();
}

void Tjifenchaxun::Edit1KeyPress()
{
    try {
        if (!LookUpCard(ui->Edit1->text(), lookup::kQueryEnter))
            return;
        showMember();
        ui::focusTo(ui->BitBtn2);
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

void Tjifenchaxun::DBGridEh1DblClick()
{
    searchpanel::lookUpHit(lookup::kQueryDoubleClick, ui->Edit1, ui->GroupBox2, [this] { showMember(); });
}

void Tjifenchaxun::search(SearchField field, QLineEdit *box)
{
    searchpanel::search(ui->Edit1, boxes(), field, box, ui->DBGridEh1, ui->GroupBox2);
}

void Tjifenchaxun::BitBtn5Click()
{
    search(SearchField::Name, ui->Edit3);
}

void Tjifenchaxun::BitBtn6Click()
{
    search(SearchField::IdNumber, ui->Edit4);
}

void Tjifenchaxun::BitBtn7Click()
{
    search(SearchField::Phone, ui->Edit5);
}

void Tjifenchaxun::BitBtn8Click()
{
    search(SearchField::Mobile, ui->Edit6);
}

void Tjifenchaxun::BitBtn3Click()
{
    ui->GroupBox2->hide();
}

void Tjifenchaxun::BitBtn4Click()
{
    try {
        DM1->ADOQuery8
            .prepareStatement(QStringLiteral("select * from 流水记录 where 会员卡号 = :c"), {{QStringLiteral("c"), CardNo}})
            .open();
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    MAIN->OpenChildForm<Txiangxijilu>(Txiangxijilu::kDetailCaption);
}

void Tjifenchaxun::BitBtn2Click()
{
    close();
}
