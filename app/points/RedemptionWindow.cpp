#include "RedemptionWindow.h"
#include "ui_RedemptionWindow.h"

#include "core/Error.h"
#include "data/DataModule.h"
#include "login/Session.h"
#include "points/Ledger.h"
#include "receipt/PrintReceipt.h"
#include "text/DelphiText.h"
#include "ui/Clock.h"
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
    ui->RzRadioGroup1->setId(ui->RzRadioGroup1Item0, Gift);
    ui->RzRadioGroup1->setId(ui->RzRadioGroup1Item1, Cash);
    ui->Memo2->hide();

    lookupPanel = new LookupPanel(this, LookupPanel::widgetsOf(ui),
                                  {.enter = lookup::kRedemptionEnter,
                                   .doubleClick = lookup::kRedemptionDoubleClick,
                                   .loaded = [this](const FoundMember &) { loadMember(); },
                                   .searching =
                                       [this] {
                                           ui->Edit12->clear();
                                           ui->Edit13->clear();
                                           ui->ComboBox1->clear();
                                           ui->ComboBox1->clearEditText();
                                       }});

    ui::installNumericFilter(ui->Edit13, ui::NumericKeyFilter::Kind::Decimal);
    ui::installNumericFilter(ui->Edit12, ui::NumericKeyFilter::Kind::Decimal);

    ui::onEnter(ui->ComboBox2, [this] { ComboBox2KeyDown(); });
    connect(ui->ComboBox2, &QComboBox::activated, this, &RedemptionWindow::ComboBox2Select);
    ui::onEnter(ui->Edit13, [this] { Edit13KeyDown(); });
    ui::onEnter(ui->Edit12, [this] { Edit12KeyDown(); });
    ui::onEnter(ui->ComboBox1, [this] { ComboBox1KeyDown(); });
    connect(ui->ComboBox1, &QComboBox::activated, this, &RedemptionWindow::ComboBox1Select);
    connect(ui->ComboBox1, &DropDownComboBox::dropDown, this, &RedemptionWindow::ComboBox1DropDown);
    connect(ui->ComboBox2, &DropDownComboBox::dropDown, this, &RedemptionWindow::ComboBox2DropDown);

    // A focused button takes Enter as a click.
    for (QPushButton *b : {ui->BitBtn1, ui->BitBtn2, ui->hideHitsButton, ui->searchNameButton, ui->searchIdNumberButton,
                           ui->searchPhoneButton, ui->searchMobileButton})
        ui::onEnter(b, [b] { b->click(); });

    connect(ui->BitBtn1, &QPushButton::clicked, this, &RedemptionWindow::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &RedemptionWindow::BitBtn2Click);
}

RedemptionWindow::~RedemptionWindow()
{
    delete ui;
}

void RedemptionWindow::fillList(QComboBox *list, const QString &column)
{
    const QStringList values = distinctValues(dataModule->ADOall, QStringLiteral("流水记录"), column);
    list->clear();
    list->clearEditText();
    list->addItems(values);
    list->setCurrentIndex(values.isEmpty() ? -1 : 0);
}

void RedemptionWindow::reloadList(QComboBox *list, const QString &column)
{
    const QString text = list->currentText();
    try {
        fillList(list, column);
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    list->setCurrentIndex(-1);
    list->setEditText(text);
}

void RedemptionWindow::clearEdits()
{
    lookupPanel->clearMember();
    ui->Edit12->clear();
    ui->Edit13->clear();
}

void RedemptionWindow::focusIfEnabled(QWidget *w)
{
    if (w->isEnabled())
        ui::focusTo(w);
}

void RedemptionWindow::prepare()
{
    fillList(ui->ComboBox2, kReason);
    fillList(ui->ComboBox1, kGift);
    clearEdits();
    ui->cardEdit->setFocus();
    ui->Edit12->setEnabled(false);
    ui->Edit13->setEnabled(false);
    ui->BitBtn1->setEnabled(false);
    ui->hitsPanel->hide();
}

void RedemptionWindow::loadMember()
{
    CardNo = ui->cardEdit->text();
    cardHolder_ = loadedCard(CardNo).holder;
    kind_ = ui->RzRadioGroup1->checkedId() == Cash ? Cash : Gift;
    ui->ComboBox1->setEnabled(kind_ == Gift);
    ui->Edit12->setEnabled(kind_ == Cash);
    ui->Edit13->setEnabled(true);
    ui->BitBtn1->setEnabled(true);
    ui::focusTo(ui->ComboBox2);
}

void RedemptionWindow::Edit13KeyDown()
{
    focusIfEnabled(ui->Edit12->isEnabled() ? static_cast<QWidget *>(ui->Edit12) : ui->ComboBox1);
}

void RedemptionWindow::Edit12KeyDown()
{
    focusIfEnabled(ui->BitBtn1);
}

void RedemptionWindow::ComboBox1KeyDown()
{
    focusIfEnabled(ui->BitBtn1);
}

void RedemptionWindow::ComboBox2KeyDown()
{
    focusIfEnabled(ui->Edit13);
}

void RedemptionWindow::ComboBox1Select()
{
    focusIfEnabled(ui->BitBtn1);
}

void RedemptionWindow::ComboBox2Select()
{
    focusIfEnabled(ui->Edit13);
}

void RedemptionWindow::ComboBox1DropDown()
{
    reloadList(ui->ComboBox1, kGift);
}

void RedemptionWindow::ComboBox2DropDown()
{
    reloadList(ui->ComboBox2, kReason);
}

void RedemptionWindow::BitBtn1Click()
{
    const ReceiptSettings receiptSettings = readReceiptSettings();
    ui->Memo2->setPlainText(receiptSettings.tail);

    if (ui->Edit13->text().isEmpty())
        ui->Edit13->setText(QStringLiteral("0"));
    if (ui->Edit12->text().isEmpty())
        ui->Edit12->setText(QStringLiteral("0"));

    double points = 0;
    double shown = 0;
    try {
        // One value for the limit, the balance, the ledger and the receipt.
        points = RoundTwoDecimals(dtext::textToFloat(ui->Edit13->text()));
        if (points <= 0) {
            ui::message(QStringLiteral("兑换积分小于或等于零，不能保存！"), QStringLiteral("提示"), ui::Icon::Error);
            return;
        }
        shown = dtext::textToFloat(ui->pointsEdit->text());
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    if (points > shown) {
        ui::message(QStringLiteral("兑换积分大于现有积分，不能保存！"), QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    const QString reason = ui->ComboBox2->currentText();
    if (reason.isEmpty()) {
        ui::message(QStringLiteral("请填写积分增减原因！"), QStringLiteral("提示"), ui::Icon::Error);
        ui::focusTo(ui->ComboBox2);
        return;
    }

    const QString pointsText = dtext::floatToText(points);
    const QString gift = kind_ == Gift ? ui->ComboBox1->currentText() : QString();
    const QString cash = kind_ == Cash ? ui->Edit12->text() : QStringLiteral("0");
    const QString name = ui->nameEdit->text();
    const QString operatorNo = currentSession().operatorNumber;
    const bool saved = dataModule->runSave(
        [&] {
            // 返现金 is a number column: a cash text that is no number fails the save.
            const double cashValue = dtext::textToFloat(cash);
            Query &q = dataModule->ADOall;
            // The member as stored now: still on this card, not reported lost,
            // and still holding the points the lookup showed.
            const StoredMember member = requireLoadedMember(q, {CardNo, cardHolder_}, true);
            if (points > member.points)
                throw Error(QStringLiteral("兑换积分大于现有积分，不能保存！"));
            if (ChangePoints(q, CardNo, -points) == 0)
                throw Error(QStringLiteral("此卡号不存在！"));
            const QString serial = NextSerialNumber();
            q.prepareStatement(QStringLiteral("insert into 流水记录 (编号, 会员卡号, 会员姓名, 兑换礼品, 返现金, 增减积分, "
                                              "增减原因, 日期, 时间, 经手人) values (:serial, :card, :name, :gift, :cash, "
                                              ":points, :reason, :day, :time, :op)"),
                               {{QStringLiteral("serial"), serial},
                                {QStringLiteral("card"), CardNo},
                                {QStringLiteral("name"), name},
                                // No gift is stored as Null, like the rows of other kinds.
                                {QStringLiteral("gift"), gift.isEmpty() ? QVariant() : QVariant(gift)},
                                {QStringLiteral("cash"), cashValue},
                                {QStringLiteral("points"), -points},
                                {QStringLiteral("reason"), reason},
                                {QStringLiteral("day"), ui::today()},
                                {QStringLiteral("time"), ui::currentTime()},
                                {QStringLiteral("op"), operatorNo}})
                .execSql();
        },
        [] { ui::message(QStringLiteral("兑换积分成功！"), QStringLiteral("系统提示"), ui::Icon::Question); });
    if (!saved)
        return;

    if (receiptSettings.printReceipt) {
        ReceiptSettings printer = receiptSettings;
        printer.tail = ui->Memo2->toPlainText();
        PrintReceipt(printer, RedemptionReceipt{CardNo, name, pointsText, gift, cash});
    }

    try {
        fillList(ui->ComboBox2, kReason);
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    ui->ComboBox1->clear();
    ui->ComboBox1->clearEditText();
    clearEdits();
    ui::focusTo(ui->cardEdit);
    ui->Edit13->setEnabled(false);
    ui->BitBtn1->setEnabled(false);
}

void RedemptionWindow::BitBtn2Click()
{
    close();
}
