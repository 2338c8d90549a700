#include "MemberQueryWindow.h"
#include "ui_MemberQueryWindow.h"

#include "data/DataModule.h"
#include "ChildWindows.h"
#include "members/SearchPanel.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"

#include <QHeaderView>

MemberQueryWindow::MemberQueryWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::MemberQueryWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(250, 0));
    ui->GroupBox2->hide();

    ui->DBGridEh1->setQuery(&dataModule->searchHitsQuery);
    ui->DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A double-click anywhere in the hit grid, on a row or not, loads the hit.
    ui::onDoubleClick(ui->DBGridEh1, [this] { DBGridEh1DblClick(); });

    ui::onEnter(ui->Edit1, [this] { Edit1KeyPress(); });
    searchpanel::connectSearchBoxes(ui);
    // A focused button takes Enter as a click.
    for (QPushButton *b : {ui->BitBtn2, ui->BitBtn3, ui->BitBtn4, ui->BitBtn5, ui->BitBtn6, ui->BitBtn7, ui->BitBtn8})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->BitBtn5, &QPushButton::clicked, this, &MemberQueryWindow::BitBtn5Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &MemberQueryWindow::BitBtn6Click);
    connect(ui->BitBtn7, &QPushButton::clicked, this, &MemberQueryWindow::BitBtn7Click);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &MemberQueryWindow::BitBtn8Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &MemberQueryWindow::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &MemberQueryWindow::BitBtn4Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &MemberQueryWindow::BitBtn2Click);
}

MemberQueryWindow::~MemberQueryWindow()
{
    delete ui;
}

MemberBoxes MemberQueryWindow::boxes() const
{
    MemberBoxes b = memberBoxesOf(ui);
    b.card = ui->Edit1;
    b.verbalLoss = ui->CheckBox1;
    return b;
}

void MemberQueryWindow::prepare()
{
    clearMemberBoxes(boxes());
    ui->CheckBox1->setChecked(false);
}

void MemberQueryWindow::showMember()
{
    fillMemberBoxes(boxes(), dataModule->ADOall);
    CardNo = ui->Edit1->text();
}

void MemberQueryWindow::Edit1KeyPress()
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

void MemberQueryWindow::DBGridEh1DblClick()
{
    searchpanel::lookUpHit(lookup::kQueryDoubleClick, ui->Edit1, ui->GroupBox2, [this] { showMember(); });
}

void MemberQueryWindow::search(SearchField field, QLineEdit *box)
{
    searchpanel::search(ui->Edit1, boxes(), field, box, ui->DBGridEh1, ui->GroupBox2);
}

void MemberQueryWindow::BitBtn5Click()
{
    search(SearchField::Name, ui->Edit3);
}

void MemberQueryWindow::BitBtn6Click()
{
    search(SearchField::IdNumber, ui->Edit4);
}

void MemberQueryWindow::BitBtn7Click()
{
    search(SearchField::Phone, ui->Edit5);
}

void MemberQueryWindow::BitBtn8Click()
{
    search(SearchField::Mobile, ui->Edit6);
}

void MemberQueryWindow::BitBtn3Click()
{
    ui->GroupBox2->hide();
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
