#include "VerbalLossWindow.h"
#include "ui_VerbalLossWindow.h"

#include "data/DataModule.h"
#include "login/Session.h"
#include "loss/CardLoss.h"
#include "members/SearchPanel.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QHeaderView>

VerbalLossWindow::VerbalLossWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::VerbalLossWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(200, 0));
    ui->RzRadioGroup1->setId(ui->RzRadioGroup1Item0, Report);
    ui->RzRadioGroup1->setId(ui->RzRadioGroup1Item1, Cancel);
    ui->GroupBox2->hide();

    ui->DBGridEh1->setQuery(&dataModule->searchHitsQuery);
    ui->DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui::onDoubleClick(ui->DBGridEh1, [this] { DBGridEh1DblClick(); });

    ui::onEnter(ui->Edit1, [this] { Edit1KeyPress(); });
    connect(ui->Edit1, &QLineEdit::textEdited, this, [this] { unloadMember(); });
    searchpanel::connectSearchBoxes(ui);
    // A focused button takes Enter as a click.
    for (QPushButton *b : {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3, ui->BitBtn5, ui->BitBtn6, ui->BitBtn7, ui->BitBtn8})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->BitBtn1, &QPushButton::clicked, this, &VerbalLossWindow::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &VerbalLossWindow::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &VerbalLossWindow::BitBtn3Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &VerbalLossWindow::BitBtn5Click);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &VerbalLossWindow::BitBtn6Click);
    connect(ui->BitBtn7, &QPushButton::clicked, this, &VerbalLossWindow::BitBtn7Click);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &VerbalLossWindow::BitBtn8Click);
}

VerbalLossWindow::~VerbalLossWindow()
{
    delete ui;
}

MemberBoxes VerbalLossWindow::boxes() const
{
    return memberBoxesOf(ui);
}

void VerbalLossWindow::clearBoxes()
{
    ui->Edit1->clear();
    clearMemberBoxes(boxes());
    ui->CheckBox1->setChecked(false);
}

void VerbalLossWindow::prepare()
{
    clearBoxes();
}

void VerbalLossWindow::loadMember()
{
    fillMemberBoxes(boxes(), dataModule->ADOall);
    loadedCard_ = loadedCard(ui->Edit1->text());
    ui->BitBtn1->setEnabled(true);
    ui::focusTo(ui->BitBtn1);
}

void VerbalLossWindow::unloadMember()
{
    loadedCard_ = {};
    ui->BitBtn1->setEnabled(false);
}

void VerbalLossWindow::Edit1KeyPress()
{
    try {
        if (LookUpCard(ui->Edit1->text(), lookup::kVerbalEnter)) {
            loadMember();
            return;
        }
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    unloadMember();
}

void VerbalLossWindow::DBGridEh1DblClick()
{
    if (!searchpanel::lookUpHit(lookup::kVerbalDoubleClick, ui->Edit1, ui->GroupBox2, [this] { loadMember(); }))
        unloadMember();
}

void VerbalLossWindow::search(SearchField field, QLineEdit *box)
{
    unloadMember();
    searchpanel::search(ui->Edit1, boxes(), field, box, ui->DBGridEh1, ui->GroupBox2);
}

void VerbalLossWindow::BitBtn5Click()
{
    search(SearchField::Name, ui->Edit3);
}

void VerbalLossWindow::BitBtn6Click()
{
    search(SearchField::IdNumber, ui->Edit4);
}

void VerbalLossWindow::BitBtn7Click()
{
    search(SearchField::Phone, ui->Edit5);
}

void VerbalLossWindow::BitBtn8Click()
{
    search(SearchField::Mobile, ui->Edit6);
}

void VerbalLossWindow::BitBtn3Click()
{
    ui->GroupBox2->hide();
}

void VerbalLossWindow::BitBtn1Click()
{
    const bool report = ui->RzRadioGroup1->checkedId() != Cancel;
    // The flag as the lookup showed it; the table is not read again.
    const bool flagged = ui->CheckBox1->isChecked();
    if (report && flagged) {
        ui::message(QStringLiteral("此卡号已经口头挂失！"), QStringLiteral("提示"), ui::Icon::Error);
        ui->BitBtn1->setEnabled(false);
        return;
    }
    if (!report && !flagged) {
        ui::message(QStringLiteral("此卡号还没有口头挂失！"), QStringLiteral("提示"), ui::Icon::Error);
        ui->BitBtn1->setEnabled(false);
        return;
    }
    if (ui->Edit1->text().isEmpty()) {
        ui::message(QStringLiteral("请将卡号填写完整！"), QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    // Only the member the window shows.
    if (loadedCard_.card.isEmpty() || ui->Edit1->text() != loadedCard_.card)
        return;

    const LoadedCard card = loadedCard_;
    const QString name = ui->Edit3->text();
    const QString operatorNo = currentSession().operatorNumber;
    const bool saved = dataModule->runSave(
        [&] {
            if (report)
                cardloss::reportVerbal(card, name, operatorNo);
            else
                cardloss::cancelVerbal(card, operatorNo);
        },
        [report] {
            ui::message(report ? QStringLiteral("口头挂失成功！") : QStringLiteral("取消口头挂失成功！"),
                        QStringLiteral("提示"), ui::Icon::Information);
        });
    if (!saved)
        return;
    unloadMember();
    clearBoxes();
}

void VerbalLossWindow::BitBtn2Click()
{
    close();
}
