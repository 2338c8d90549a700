/*
 * Shows the rows of the shared ledgerList in a grid with a count and a points sum. It reloads them
 * from the query boxes on the query button or Enter in the value box, exports the grid, and
 * reverses the current row. prepare resets the boxes and lists, except under the detail caption,
 * where the rows the opener loaded are kept. reverseEntry checks the operator's permission and
 * confirmation, copies the current row into a LedgerEntry and hands it to reverseLedgerEntry
 * inside dataModule->save. It drops the row from the list only when that save went through.
 */
#include "PointsHistoryWindow.h"
#include "ui_PointsHistoryWindow.h"

#include "data/DataModule.h"
#include "login/Session.h"
#include "points/Ledger.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

PointsHistoryWindow::PointsHistoryWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::PointsHistoryWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(0, 0));

    ui->ledgerGrid->setColumns(gridColumns());
    ui->ledgerGrid->setFooterColor(QColor(Qt::yellow));
    // The grid shows whatever the shared ledgerList was last opened with, so rows loaded by the
    // opener appear without a query here.
    ui->ledgerGrid->setList(&dataModule->ledgerList);

    ui::onEnter(ui->valueEdit, [this] { listEntries(); });
    connect(ui->queryButton, &QPushButton::clicked, this, &PointsHistoryWindow::listEntries);
    connect(ui->deleteButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { reverseEntry(); }); });
    connect(ui->exportButton, &QPushButton::clicked, this, &PointsHistoryWindow::exportRows);
    connect(ui->closeButton, &QPushButton::clicked, this, &PointsHistoryWindow::close);
}

PointsHistoryWindow::~PointsHistoryWindow()
{
    delete ui;
}

QVector<GridColumn> PointsHistoryWindow::gridColumns()
{
    QVector<GridColumn> c = {
        GridColumn::of(QStringLiteral("会员卡号"), 100), GridColumn::of(QStringLiteral("会员姓名"), 70),
        GridColumn::of(QStringLiteral("引荐人卡号"), 100), GridColumn::of(QStringLiteral("引荐人姓名"), 75),
        GridColumn::of(QStringLiteral("消费类型"), 80),   GridColumn::of(QStringLiteral("消费项目"), 90),
        GridColumn::of(QStringLiteral("兑换礼品"), 100),  GridColumn::of(QStringLiteral("返现金"), 55),
        GridColumn::of(QStringLiteral("增减积分"), 55),   GridColumn::of(QStringLiteral("日期"), 80),
        GridColumn::of(QStringLiteral("时间"), 80),       GridColumn::of(QStringLiteral("经手人"), 70),
    };
    // Of the twelve columns, 0 labels the count under column 1 (会员姓名), and 7 (返现金) labels the sum
    // under column 8 (增减积分).
    c[0].footer = GridColumn::Footer::Text;
    c[0].footerText = QStringLiteral("合计次数");
    c[1].footer = GridColumn::Footer::Count;
    c[7].footer = GridColumn::Footer::Text;
    c[7].footerText = QStringLiteral("合计积分");
    c[8].footer = GridColumn::Footer::Sum;
    return c;
}

FieldAndDateBoxes PointsHistoryWindow::boxes() const
{
    return {ui->allDatesCheckBox, ui->allOtherCheckBox, ui->fieldCombo, ui->valueEdit, ui->fromDateEdit, ui->toDateEdit};
}

void PointsHistoryWindow::prepare()
{
    boxes().reset(recordlist::kLedger);
    // Opened for one member, the list shows the rows the opener loaded.
    if (windowTitle() != kDetailCaption)
        listEntries();
}

void PointsHistoryWindow::listEntries()
{
    ui::guarded([this] { openByFieldAndDate(dataModule->ledgerList, recordlist::kLedger, boxes()); });
    // The list is set again whether or not the open succeeded; openByFieldAndDate leaves the list
    // closed after a refused field or a failed open.
    ui->ledgerGrid->setList(&dataModule->ledgerList);
}

void PointsHistoryWindow::reverseEntry()
{
    ListModel &list = dataModule->ledgerList;
    // Nothing is reversed on a closed list or with the cursor past the last row.
    if (!list.isActive() || list.eof())
        return;
    // The row is taken before the dialogs, so the row removed at the end is the one the operator
    // confirmed.
    const int row = list.currentRow();
    LedgerEntry entry;
    bool confirmed = false;
    ui::guarded([&] {
        // The permission is read from the database at each click.
        if (!mayReverseEntries(currentSession().operatorNumber)) {
            ui::message(QStringLiteral("对不起，您没有删除消费记录的权限，请与管理员联系！"), QStringLiteral("提示"),
                        ui::Icon::Error);
            return;
        }
        if (ui::message(QStringLiteral("确实删除该历史记录？该操作不可恢复！请谨慎操作！"), QStringLiteral("提示"),
                        ui::Icon::Question, ui::Buttons::OkCancel)
            != ui::Answer::Ok)
            return;
        // Name, day, time and operator travel with the serial so that reverseLedgerEntry can tell
        // this row from a later one given the same serial.
        const auto text = [&](const char16_t *field) {
            return list.field(row, list.columnIndex(QString::fromUtf16(field))).asString();
        };
        entry.serial = text(u"编号");
        entry.card = text(u"会员卡号");
        entry.points = list.field(row, list.columnIndex(QStringLiteral("增减积分"))).asFloat();
        entry.name = text(u"会员姓名");
        entry.day = text(u"日期");
        entry.time = text(u"时间");
        entry.operatorNo = text(u"经手人");
        confirmed = true;
    });
    // confirmed stays false when the permission is missing, the operator cancels, or reading the
    // row's fields throws.
    if (!confirmed)
        return;
    // One transaction: on any error nothing of the reversal stays.
    const bool saved = dataModule->save([&] { reverseLedgerEntry(entry); },
                                    [] {
                                        ui::message(QStringLiteral("删除成功！如果是错误录入，请重新录入！"),
                                                    QStringLiteral("提示"), ui::Icon::Information);
                                    });
    // The row leaves the list only after a successful save, and only if the list still holds that
    // many rows.
    if (saved && row < list.rowCount())
        list.removeRow(row);
}

void PointsHistoryWindow::exportRows()
{
    exportGrid(*ui->ledgerGrid, exportDialog, QStringLiteral("导出数据成功！"), QStringLiteral("提示"));
}
