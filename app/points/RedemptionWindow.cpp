/*
 * Lets an operator find a member through the lookup panel, choose a gift or cash back, give a
 * reason and the points, and save a redemption through recordRedemption, optionally printing a
 * receipt. The points box, the cash or gift box and the save button stay disabled until loadMember
 * runs. loadMember records cardNo and cardHolder_ and fixes the kind from the radio group; the
 * save and showStoredMember reuse these. saveRedemption checks the points and the reason in the
 * window, then saves in one transaction. After a save the window clears and returns to the card
 * box.
 */
#include "RedemptionWindow.h"
#include "ui_RedemptionWindow.h"

#include "core/Error.h"
#include "data/DataModule.h"
#include "login/Session.h"
#include "points/Amounts.h"
#include "points/Ledger.h"
#include "receipt/PrintReceipt.h"
#include "text/DelphiText.h"
#include "core/Clock.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/KeyFilters.h"
#include "ui/MessageBox.h"

#include <QShowEvent>

namespace {

const QString kReason = QStringLiteral("增减原因");
const QString kGift = QStringLiteral("兑换礼品");
} // namespace

RedemptionWindow::RedemptionWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::RedemptionWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(150, 0));
    // The ids tie each radio to a Kind, so checkedId can be compared with Cash and Gift.
    ui->kindGroup->setId(ui->giftRadio, Gift);
    ui->kindGroup->setId(ui->cashRadio, Cash);
    // The hidden box carries the receipt tail from the settings read at save time to the printer.
    ui->receiptTailEdit->hide();

    lookupPanel = new LookupPanel(this, LookupPanel::widgetsOf(ui),
                                  {.enter = lookup::kRedemptionEnter,
                                   .doubleClick = lookup::kRedemptionDoubleClick,
                                   .loaded = [this](const FoundMember &member) { loadMember(member); },
                                   .searching =
                                       [this] {
                                           // A new search empties the amounts and the gift list,
                                           // so nothing typed for the previous member is carried
                                           // over.
                                           ui->cashEdit->clear();
                                           ui->redeemedPointsEdit->clear();
                                           ui->giftCombo->clear();
                                           ui->giftCombo->clearEditText();
                                       }});

    ui::installNumericFilter(ui->redeemedPointsEdit, ui::NumericKeyFilter::Kind::Decimal);
    ui::installNumericFilter(ui->cashEdit, ui::NumericKeyFilter::Kind::Decimal);

    ui::onEnter(ui->reasonCombo, [this] { focusPoints(); });
    connect(ui->reasonCombo, &QComboBox::activated, this, &RedemptionWindow::focusPoints);
    ui::onEnter(ui->redeemedPointsEdit, [this] { focusAfterPoints(); });
    ui::onEnter(ui->cashEdit, [this] { focusSave(); });
    ui::onEnter(ui->giftCombo, [this] { focusSave(); });
    connect(ui->giftCombo, &QComboBox::activated, this, &RedemptionWindow::focusSave);
    // Both lists reload from the ledger each time they drop down; reloadList keeps the typed text.
    connect(ui->giftCombo, &DropDownComboBox::dropDown, this, &RedemptionWindow::reloadGifts);
    connect(ui->reasonCombo, &DropDownComboBox::dropDown, this, &RedemptionWindow::reloadReasons);

    // A focused button takes Enter as a click.
    for (QPushButton *b : {ui->saveButton, ui->closeButton, ui->hideHitsButton, ui->searchNameButton,
                           ui->searchIdNumberButton, ui->searchPhoneButton, ui->searchMobileButton})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->saveButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { saveRedemption(); }); });
    connect(ui->closeButton, &QPushButton::clicked, this, &RedemptionWindow::close);
}

RedemptionWindow::~RedemptionWindow()
{
    delete ui;
}

void RedemptionWindow::fillList(QComboBox *list, const QString &column)
{
    const QStringList values = distinctValues(dataModule->connection, QStringLiteral("流水记录"), column);
    list->clear();
    list->clearEditText();
    list->addItems(values);
    // The values are the distinct texts of that 流水记录 column; the first is selected, or none when
    // there are none.
    list->setCurrentIndex(values.isEmpty() ? -1 : 0);
}

void RedemptionWindow::reloadList(QComboBox *list, const QString &column)
{
    // The text is saved before the refill, which wipes it, and put back with no entry selected;
    // this also holds when the fill fails.
    const QString text = list->currentText();
    ui::guarded([&] { fillList(list, column); });
    list->setCurrentIndex(-1);
    list->setEditText(text);
}

void RedemptionWindow::clearEdits()
{
    lookupPanel->clearMember();
    ui->cashEdit->clear();
    ui->redeemedPointsEdit->clear();
}

void RedemptionWindow::focusIfEnabled(QWidget *w)
{
    // Focus moves only to enabled widgets, so Enter never lands on a disabled button or box.
    if (w->isEnabled())
        ui::focusTo(w);
}

void RedemptionWindow::prepare()
{
    ui::guarded([this] {
        // A failure while filling a list skips the steps after it in this lambda.
        fillList(ui->reasonCombo, kReason);
        fillList(ui->giftCombo, kGift);
        clearEdits();
        ui->cardEdit->setFocus();
        ui->cashEdit->setEnabled(false);
        ui->redeemedPointsEdit->setEnabled(false);
        ui->saveButton->setEnabled(false);
        ui->hitsPanel->hide();
    });
}

void RedemptionWindow::loadMember(const FoundMember &member)
{
    // The card as typed at load time, with the member's key, names the member for the save and for
    // showStoredMember, even if the card box changes later.
    cardNo = ui->cardEdit->text();
    cardHolder_ = member.key;
    // The kind is read only here: switching the radio afterwards changes nothing until the next
    // member is loaded.
    kind_ = ui->kindGroup->checkedId() == Cash ? Cash : Gift;
    ui->giftCombo->setEnabled(kind_ == Gift);
    ui->cashEdit->setEnabled(kind_ == Cash);
    ui->redeemedPointsEdit->setEnabled(true);
    ui->saveButton->setEnabled(true);
    ui::focusTo(ui->reasonCombo);
}

void RedemptionWindow::showStoredMember()
{
    // If the panel cannot show the member as stored, the points box and save button are disabled,
    // so no redemption is saved for that member.
    if (lookupPanel->showStoredMember({cardNo, cardHolder_}))
        return;
    ui->redeemedPointsEdit->setEnabled(false);
    ui->saveButton->setEnabled(false);
}

void RedemptionWindow::focusPoints()
{
    focusIfEnabled(ui->redeemedPointsEdit);
}

void RedemptionWindow::focusAfterPoints()
{
    // Cash kind goes on to the cash box, gift kind to the gift list.
    focusIfEnabled(ui->cashEdit->isEnabled() ? static_cast<QWidget *>(ui->cashEdit) : ui->giftCombo);
}

void RedemptionWindow::focusSave()
{
    focusIfEnabled(ui->saveButton);
}

void RedemptionWindow::reloadGifts()
{
    reloadList(ui->giftCombo, kGift);
}

void RedemptionWindow::reloadReasons()
{
    reloadList(ui->reasonCombo, kReason);
}

void RedemptionWindow::saveRedemption()
{
    const ReceiptSettings receiptSettings = readReceiptSettings();
    ui->receiptTailEdit->setPlainText(receiptSettings.tail);

    // Empty boxes become "0", so they read as numbers; empty points are then refused as not above
    // zero.
    if (ui->redeemedPointsEdit->text().isEmpty())
        ui->redeemedPointsEdit->setText(QStringLiteral("0"));
    if (ui->cashEdit->text().isEmpty())
        ui->cashEdit->setText(QStringLiteral("0"));

    double points = 0;
    double shown = 0;
    bool valid = false;
    ui::guarded([&] {
        try {
            // One value for the limit, the balance, the ledger and the receipt.
            points = roundTwoDecimals(dtext::textToFloat(ui->redeemedPointsEdit->text()));
            if (points <= 0) {
                ui::message(QStringLiteral("兑换积分小于或等于零，不能保存！"), QStringLiteral("提示"), ui::Icon::Error);
                return;
            }
            amounts::requireStorable(points, QStringLiteral("本次兑换积分"));
            shown = dtext::textToFloat(ui->pointsEdit->text());
            valid = true;
        } catch (const ui::Refusal &r) {
            r.show();
        }
    });
    if (!valid)
        return;
    // This compares against the balance the window shows; recordRedemption checks the stored
    // balance again and throws the same refusal.
    if (points > shown) {
        pointsAboveBalance().show();
        return;
    }
    const QString reason = ui->reasonCombo->currentText();
    if (reason.isEmpty()) {
        ui::message(QStringLiteral("请填写积分增减原因！"), QStringLiteral("提示"), ui::Icon::Error);
        ui::focusTo(ui->reasonCombo);
        return;
    }

    const QString pointsText = dtext::floatToText(points);
    const QString gift = kind_ == Gift ? ui->giftCombo->currentText() : QString();
    // For a gift the cash stored is "0", whatever the cash box holds; for cash back the gift is
    // empty and recordRedemption stores it as Null.
    const QString cash = kind_ == Cash ? ui->cashEdit->text() : QStringLiteral("0");
    const QString name = ui->nameEdit->text();
    const QString operatorNo = currentSession().operatorNumber;
    // One moment gives the row its day and its time.
    const appclock::Moment at = appclock::moment();
    // Besides the work and the success message, save is given showStoredMember, which shows the
    // member as stored or disables saving.
    const bool saved = dataModule->save(
        [&] { recordRedemption({{cardNo, cardHolder_}, name, gift, cash, points, reason, operatorNo, at.day, at.time}); },
        [] { ui::message(QStringLiteral("兑换积分成功！"), QStringLiteral("系统提示"), ui::Icon::Question); },
        [this] { showStoredMember(); });
    if (!saved)
        return;

    // The receipt is printed only after a save, with the tail as the hidden box holds it.
    if (receiptSettings.printReceipt) {
        ReceiptSettings printer = receiptSettings;
        printer.tail = ui->receiptTailEdit->toPlainText();
        printReceipt(printer, RedemptionReceipt{cardNo, name, pointsText, gift, cash});
    }

    // The reason list is refilled so a new reason appears; the gift list stays empty until it is
    // next dropped down.
    ui::guarded([this] { fillList(ui->reasonCombo, kReason); });
    ui->giftCombo->clear();
    ui->giftCombo->clearEditText();
    clearEdits();
    ui::focusTo(ui->cardEdit);
    // Saving stays off until the next member is loaded.
    ui->redeemedPointsEdit->setEnabled(false);
    ui->saveButton->setEnabled(false);
}
