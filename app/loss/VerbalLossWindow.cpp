#include "VerbalLossWindow.h"
#include "ui_VerbalLossWindow.h"

#include "data/DataModule.h"
#include "login/Session.h"
#include "loss/CardLoss.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

VerbalLossWindow::VerbalLossWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::VerbalLossWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(200, 0));
    ui->choiceGroup->setId(ui->reportRadio, Report);
    ui->choiceGroup->setId(ui->cancelRadio, Cancel);

    lookupPanel = new LookupPanel(this, LookupPanel::widgetsOf(ui),
                                  {.enter = lookup::kVerbalEnter,
                                   .doubleClick = lookup::kVerbalDoubleClick,
                                   .loaded = [this](const FoundMember &member) { loadMember(member); },
                                   .refused = [this] { unloadMember(); },
                                   .searching = [this] { unloadMember(); }});
    connect(ui->cardEdit, &QLineEdit::textEdited, this, [this] { unloadMember(); });
    // A focused button takes Enter as a click.
    for (QPushButton *b : {ui->saveButton, ui->closeButton, ui->hideHitsButton, ui->searchNameButton,
                           ui->searchIdNumberButton, ui->searchPhoneButton, ui->searchMobileButton})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->saveButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { saveVerbalLoss(); }); });
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
}

VerbalLossWindow::~VerbalLossWindow()
{
    delete ui;
}

void VerbalLossWindow::clearBoxes()
{
    lookupPanel->clearMember();
    ui->verbalLossCheckBox->setChecked(false);
}

void VerbalLossWindow::prepare()
{
    clearBoxes();
}

void VerbalLossWindow::loadMember(const FoundMember &member)
{
    loadedCard_ = {ui->cardEdit->text(), member.key};
    ui->saveButton->setEnabled(true);
    ui::focusTo(ui->saveButton);
}

void VerbalLossWindow::unloadMember()
{
    loadedCard_ = {};
    ui->saveButton->setEnabled(false);
}

void VerbalLossWindow::saveVerbalLoss()
{
    const bool report = ui->choiceGroup->checkedId() != Cancel;
    // The flag as the lookup showed it; the table is not read again.
    const bool flagged = ui->verbalLossCheckBox->isChecked();
    if (report && flagged) {
        ui::message(QStringLiteral("此卡号已经口头挂失！"), QStringLiteral("提示"), ui::Icon::Error);
        ui->saveButton->setEnabled(false);
        return;
    }
    if (!report && !flagged) {
        ui::message(QStringLiteral("此卡号还没有口头挂失！"), QStringLiteral("提示"), ui::Icon::Error);
        ui->saveButton->setEnabled(false);
        return;
    }
    if (ui->cardEdit->text().isEmpty()) {
        ui::message(QStringLiteral("请将卡号填写完整！"), QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    // Only the member the window shows.
    if (loadedCard_.card.isEmpty() || ui->cardEdit->text() != loadedCard_.card)
        return;

    const LoadedCard card = loadedCard_;
    const QString name = ui->nameEdit->text();
    const QString operatorNo = currentSession().operatorNumber;
    const bool saved = dataModule->save(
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
