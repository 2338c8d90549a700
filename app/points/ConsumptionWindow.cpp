#include "ConsumptionWindow.h"
#include "ui_ConsumptionWindow.h"

#include "core/Error.h"
#include "data/DataModule.h"
#include "db/Statement.h"
#include "login/Session.h"
#include "points/Amounts.h"
#include "points/Ledger.h"
#include "receipt/PrintReceipt.h"
#include "text/DelphiText.h"
#include "core/Clock.h"
#include "ui/EnterKey.h"
#include "ui/Fonts.h"
#include "ui/ErrorReport.h"
#include "ui/KeyFilters.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>

namespace {

// Item and price cells are edited in a drop-down of the values on file.
class ItemCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        ui::fitListRows(box);
        const bool filled = ui::guarded([&] {
            if (index.column() == 1) {
                box->addItems(distinctValues(dataModule->connection, QStringLiteral("消费记录"), QStringLiteral("消费项目")));
                return;
            }
            const QString item = index.sibling(index.row(), 1).data().toString();
            Statement s(dataModule->connection, QStringLiteral("select distinct 消费金额 from 消费记录 where 消费项目 = :i"),
                        {{QStringLiteral("i"), item}});
            while (s.step())
                box->addItem(s.column(0).asString());
        });
        if (!filled) {
            // No editor: the cell stays as it was.
            delete box;
            return nullptr;
        }
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setEditText(index.data().toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

// Setting or clearing a box lays its text out again even when it stays the
// same; a read-only box that already shows the text is left alone.
void showText(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}

// The first entry, or none in an empty list; a box that shows it already is left alone.
void showFirstEntry(QComboBox *box)
{
    const int first = box->count() > 0 ? 0 : -1;
    if (box->currentIndex() != first || box->currentText() != box->itemText(first))
        box->setCurrentIndex(first);
}

} // namespace

ConsumptionWindow::ConsumptionWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::ConsumptionWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(120, 0));

    QTableWidget *grid = ui->itemsTable;
    grid->setColumnCount(3);
    grid->setRowCount(kItemRows);
    grid->setItemDelegateForColumn(1, new ItemCellDelegate(grid));
    grid->setItemDelegateForColumn(2, new ItemCellDelegate(grid));
    grid->verticalHeader()->hide();
    grid->setMinimumSize(35 + 190 + 80 + grid->verticalScrollBar()->sizeHint().width() + 4, 21 * 20 + 4);
    ui->memberBoxes->setVerticalSpacing(2);

    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Cells the operator fills are centred like those set here.
    auto *centred = new QTableWidgetItem;
    centred->setTextAlignment(Qt::AlignCenter);
    grid->setItemPrototype(centred);

    lookupPanel = new LookupPanel(this, LookupPanel::widgetsOf(ui),
                                  {.enter = lookup::kConsumptionEnter,
                                   .doubleClick = lookup::kConsumptionDoubleClick,
                                   .loaded = [this](const FoundMember &member) { loadMember(member); },
                                   .searching =
                                       [this] {
                                           for (QLineEdit *other : {ui->referrerCardEdit, ui->referrerNameEdit,
                                                                    ui->amountEdit, ui->earnedPointsEdit})
                                               other->clear();
                                           setMemberLoaded(false);
                                       }});

    ui::installNumericFilter(ui->amountEdit, ui::NumericKeyFilter::Kind::Decimal);
    ui->amountEdit->installEventFilter(this);
    connect(ui->amountEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!text.isEmpty())
            showEarnedPoints();
    });
    ui::onExit(ui->itemsTable, [this](QWidget *) { sumItems(); });

    ui::onEnter(ui->categoryCombo, [this] { ui::focusTo(ui->cardEdit); });
    connect(ui->categoryCombo, &QComboBox::activated, this, [this] { ui::focusTo(ui->cardEdit); });
    ui::onEnter(ui->amountEdit, [this] { ui::focusTo(ui->reasonCombo); });
    ui::onEnter(ui->reasonCombo, [this] { ui::focusTo(ui->saveButton); });
    connect(ui->reasonCombo, &QComboBox::activated, this, [this] { ui::focusTo(ui->saveButton); });
    connect(ui->reasonCombo, &DropDownComboBox::dropDown, this, [this] {
        const QString text = ui->reasonCombo->currentText();
        ui::guarded([this] { fillReasons(); });
        ui->reasonCombo->setEditText(text);
    });
    ui::onEnter(ui->saveButton, [this] { ui->saveButton->click(); });

    connect(ui->saveButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { saveConsumption(); }); });
    connect(ui->closeButton, &QPushButton::clicked, this, &ConsumptionWindow::close);
}

ConsumptionWindow::~ConsumptionWindow()
{
    delete ui;
}

QString ConsumptionWindow::cell(int row, int column) const
{
    const QTableWidgetItem *item = ui->itemsTable->item(row - 1, column);
    return item ? item->text() : QString();
}

void ConsumptionWindow::setCell(int row, int column, const QString &text)
{
    QTableWidget *grid = ui->itemsTable;
    QTableWidgetItem *item = grid->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        grid->setItem(row - 1, column, item);
    }
    item->setText(text);
}

bool ConsumptionWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->amountEdit && event->type() == QEvent::FocusIn && ui->amountEdit->text() == QLatin1String("0"))
        ui->amountEdit->clear();
    return QWidget::eventFilter(watched, event);
}

void ConsumptionWindow::prepare()
{
    ui::guarded([this] {
        QTableWidget *grid = ui->itemsTable;
        grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("消费项目"), QStringLiteral("金额")});
        for (int row = 1; row <= kItemRows; ++row) {
            auto *number = new QTableWidgetItem(QString::number(row));
            number->setFlags(Qt::ItemIsEnabled);
            number->setTextAlignment(Qt::AlignCenter);
            grid->setItem(row - 1, 0, number);
            grid->setRowHeight(row - 1, 20);
        }
        grid->horizontalHeader()->setFixedHeight(20);
        grid->setColumnWidth(0, 35);
        grid->setColumnWidth(1, 190);
        grid->setColumnWidth(2, 80);

        QStringList categories;
        {
            Statement s(dataModule->connection, QStringLiteral("select distinct 消费类别 from 消费类别 "));
            while (s.step())
                categories << s.column(QStringLiteral("消费类别")).asString();
        }
        ui->categoryCombo->clear();
        ui->categoryCombo->addItems(categories);
        ui->categoryCombo->setCurrentIndex(categories.isEmpty() ? -1 : 0);
        fillReasons();

        clearBoxes();
        itemNames.clear();
        ui->categoryCombo->setFocus();
        setMemberLoaded(false);
        ui->hitsPanel->hide();
    });
}

void ConsumptionWindow::fillReasons()
{
    const QStringList reasons = distinctValues(dataModule->connection, QStringLiteral("流水记录"), QStringLiteral("增减原因"));
    QComboBox *box = ui->reasonCombo;
    // Mostly the list is the one shown: only the first entry is shown again.
    bool same = box->count() == reasons.size();
    for (int i = 0; same && i < box->count(); ++i)
        same = box->itemText(i) == reasons.at(i);
    if (!same) {
        box->clear();
        box->addItems(reasons);
    }
    showFirstEntry(box);
}

void ConsumptionWindow::clearBoxes()
{
    lookupPanel->clearMember();
    for (QLineEdit *box : {ui->referrerCardEdit, ui->referrerNameEdit, ui->amountEdit, ui->earnedPointsEdit})
        if (!box->text().isEmpty())
            box->clear();
}

void ConsumptionWindow::setMemberLoaded(bool loaded)
{
    memberLoaded_ = loaded;
    ui->amountEdit->setEnabled(loaded);
    ui->earnedPointsEdit->setEnabled(loaded);
    ui->saveButton->setEnabled(loaded);
}

void ConsumptionWindow::loadMember(const FoundMember &member)
{
    // Most members have no referrer: the boxes stay empty.
    showText(ui->referrerCardEdit, member.referrerCard);
    showText(ui->referrerNameEdit, member.referrerName);
    cardNo = ui->cardEdit->text();
    cardHolder_ = member.key;
    setMemberLoaded(true);
    ui::focusTo(ui->amountEdit);
}

int ConsumptionWindow::incompleteRow() const
{
    for (int row = 1; row <= kItemRows; ++row)
        if (cell(row, 1).isEmpty() != cell(row, 2).isEmpty())
            return row;
    return 0;
}

void ConsumptionWindow::sumItems()
{
    if (const int row = incompleteRow()) {
        ui::message(QStringLiteral("请将所购商品表格填写完整！"), QStringLiteral("提示"), ui::Icon::Error);
        ui->itemsTable->setCurrentCell(row - 1, ui->itemsTable->currentColumn());
        return;
    }
    ui::guarded([this] {
        try {
            double total = 0;
            QString names;
            for (int row = 1; row <= kItemRows; ++row) {
                if (cell(row, 1).isEmpty())
                    continue;
                const double price = dtext::textToFloat(cell(row, 2));
                amounts::requireStorable(price, QStringLiteral("第%1行的金额").arg(row));
                total += price;
                names += u' ' + cell(row, 1);
            }
            amounts::requireStorable(total, QStringLiteral("本次消费金额"));
            itemNames = names;
            ui->amountEdit->setText(dtext::floatToText(total));
        } catch (const ui::Refusal &r) {
            r.show();
        }
    });
}

bool ConsumptionWindow::categorySelected() const
{
    // An entry is selected; a text typed over it names the category looked up.
    return ui->categoryCombo->currentIndex() >= 0;
}

double ConsumptionWindow::categoryRatio() const
{
    Statement s(dataModule->connection, QStringLiteral("select 积分比例 from 消费类别 where 消费类别 = :c"),
                {{QStringLiteral("c"), ui->categoryCombo->currentText()}});
    return s.step() ? s.column(QStringLiteral("积分比例")).asFloat() : 0.0;
}

void ConsumptionWindow::showEarnedPoints()
{
    if (!categorySelected()) {
        ui::message(QStringLiteral("请选择正确的消费类型！"), QStringLiteral("提示"), ui::Icon::Error);
        ui::focusTo(ui->categoryCombo);
        return;
    }
    ui::guarded([this] {
        try {
            const double ratio = categoryRatio();
            if (ratio == 0.0)
                return;
            const double amount = dtext::textToFloat(ui->amountEdit->text());
            amounts::requireStorable(amount, QStringLiteral("本次消费金额"));
            amounts::requireStorable(amount / ratio, QStringLiteral("本次增加积分"));
            const double points = pointsOf(amount, ratio);
            amounts::requireStorable(points, QStringLiteral("本次增加积分"));
            ui->earnedPointsEdit->setText(dtext::floatToText(points));
        } catch (const ui::Refusal &r) {
            r.show();
        }
    });
}

bool ConsumptionWindow::valuesInRange(double points)
{
    bool inRange = false;
    ui::guarded([&] {
        try {
            double total = 0;
            for (int row = 1; row <= kItemRows; ++row) {
                double price = 0;
                // A price that is no number fails the save as it always has.
                if (cell(row, 1).isEmpty() || !dtext::tryTextToFloat(cell(row, 2), &price))
                    continue;
                amounts::requireStorable(price, QStringLiteral("第%1行的金额").arg(row));
                total += price;
            }
            amounts::requireStorable(total, QStringLiteral("本次消费金额"));
            double amount = 0;
            if (dtext::tryTextToFloat(ui->amountEdit->text(), &amount)) {
                amounts::requireStorable(amount, QStringLiteral("本次消费金额"));
                // The points this amount earns, even where the points rule could
                // not show them (a ratio so small they have no value).
                const double ratio = categoryRatio();
                if (ratio != 0.0)
                    amounts::requireStorable(amount / ratio, QStringLiteral("本次增加积分"));
            }
            amounts::requireStorable(points, QStringLiteral("本次增加积分"));
            inRange = true;
        } catch (const ui::Refusal &r) {
            r.show();
        }
    });
    return inRange;
}

void ConsumptionWindow::showStoredMember()
{
    if (const std::optional<FoundMember> member = lookupPanel->showStoredMember({cardNo, cardHolder_})) {
        showText(ui->referrerCardEdit, member->referrerCard);
        showText(ui->referrerNameEdit, member->referrerName);
        return;
    }
    ui->referrerCardEdit->clear();
    ui->referrerNameEdit->clear();
    setMemberLoaded(false);
}

void ConsumptionWindow::saveConsumption()
{
    const ReceiptSettings receiptSettings = readReceiptSettings();
    if (!categorySelected()) {
        ui::message(QStringLiteral("请选择正确的消费类型！"), QStringLiteral("提示"), ui::Icon::Error);
        ui::focusTo(ui->categoryCombo);
        return;
    }
    if (ui->reasonCombo->currentText().isEmpty()) {
        ui::message(QStringLiteral("请填写正确的积分增减原因！"), QStringLiteral("提示"), ui::Icon::Error);
        ui::focusTo(ui->reasonCombo);
        return;
    }
    if (const int row = incompleteRow()) {
        ui::message(QStringLiteral("请将消费详细情况填写完整！"), QStringLiteral("提示"), ui::Icon::Error);
        ui->itemsTable->setCurrentCell(row - 1, qMax(1, ui->itemsTable->currentColumn()));
        return;
    }
    if (ui->earnedPointsEdit->text().trimmed().isEmpty())
        ui->earnedPointsEdit->setText(QStringLiteral("0"));
    // One value for the balances, the ledger and the receipt.
    double points = roundTwoDecimals(dtext::textToFloat(ui->earnedPointsEdit->text().trimmed()));
    if (points < 0) {
        ui::message(QStringLiteral("积分增加小于零，不能保存！"), QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    if (points == 0)
        points = 0; // not -0
    if (!valuesInRange(points))
        return;

    const QString category = ui->categoryCombo->currentText();
    const QString reason = ui->reasonCombo->currentText();
    const QString operatorNo = currentSession().operatorNumber;
    // One moment for the ledger row and its item rows.
    const auto [day, time] = appclock::moment();
    const bool saved = dataModule->save(
        [&] {
            Consumption c;
            c.member = {cardNo, cardHolder_};
            c.name = ui->nameEdit->text();
            c.category = category;
            c.reason = reason;
            c.operatorNo = operatorNo;
            c.itemNames = itemNames;
            for (int row = 1; row <= kItemRows; ++row)
                if (!cell(row, 1).isEmpty())
                    c.items.emplace_back(cell(row, 1), dtext::textToFloat(cell(row, 2)));
            c.points = points;
            c.day = day;
            c.time = time;
            recordConsumption(c);
        },
        [] { ui::message(QStringLiteral("增加积分成功！"), QStringLiteral("提示"), ui::Icon::Information); },
        [this] { showStoredMember(); });
    if (!saved)
        return;

    if (receiptSettings.printReceipt) {
        ConsumptionReceipt receipt;
        receipt.cardNo = cardNo;
        receipt.name = ui->nameEdit->text();
        for (int row = 1; row <= kItemRows; ++row)
            if (!cell(row, 1).isEmpty())
                receipt.items << cell(row, 1);
        receipt.amount = ui->amountEdit->text();
        receipt.points = dtext::floatToText(points);
        printReceipt(receiptSettings, receipt);
    }

    clearBoxes();
    showFirstEntry(ui->categoryCombo);
    ui::focusTo(ui->categoryCombo);
    setMemberLoaded(false);
    for (int row = 1; row <= kItemRows; ++row)
        for (int column : {1, 2})
            if (!cell(row, column).isEmpty())
                setCell(row, column, QString());
    itemNames.clear();
    fillReasons();
}
