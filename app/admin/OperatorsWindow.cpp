/*
 * Lists operators by number and name, with the permission boxes of the current row beside the
 * list. scheduleRebuild refills the list when the window is shown, when its frame activates,
 * restores or changes size, and when the top-level window activates. prepare must run once the
 * window is in its frame, because the frame and top-level hooks are set up there. Every read goes
 * through guardedRead, and its errorShown_ flag keeps the closing of an error box from starting
 * another rebuild. Modify and delete take the number from the current row.
 */
#include "OperatorsWindow.h"
#include "ui_OperatorsWindow.h"

#include "admin/OperatorForm.h"
#include "admin/EditOperatorWindow.h"
#include "data/DataModule.h"
#include "db/Statement.h"
#include "ChildWindows.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>

namespace {

// The sizes are in pixels. The headers' Fixed resize mode keeps the user from changing them.
constexpr int kColumnWidth = 88;
constexpr int kHeaderHeight = 20;
constexpr int kRowHeight = 21;

} // namespace

OperatorsWindow::OperatorsWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::OperatorsWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(270, 0));
    QTableWidget *table = ui->operatorsTable;
    // Two boxes per row from row 0, tabbed after the table. Passing true gives flag 7 the list's
    // own caption.
    operators::addPermissionBoxes(ui->permissionsLayout, 0, 2, table, true);
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("姓名")});
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->horizontalHeader()->setFixedHeight(kHeaderHeight);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setColumnWidth(0, kColumnWidth);
    table->setColumnWidth(1, kColumnWidth);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Single selection means currentRow always names one operator, the one modify and delete act
    // on.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setToolTip(QStringLiteral("双击编号即在右边显示该操作人员的权限！"));
    connect(table, &QTableWidget::cellDoubleClicked, this, &OperatorsWindow::selectOperator);

    connect(ui->newButton, &QPushButton::clicked, this, &OperatorsWindow::openNewOperator);
    connect(ui->modifyButton, &QPushButton::clicked, this, &OperatorsWindow::modifyOperator);
    connect(ui->deleteButton, &QPushButton::clicked, this, &OperatorsWindow::deleteOperator);
    connect(ui->exitButton, &QPushButton::clicked, this, &OperatorsWindow::close);
}

OperatorsWindow::~OperatorsWindow()
{
    delete ui;
}

void OperatorsWindow::prepare()
{
    // Watched once the window sits in its frame: a restore, a move to the
    // front and the main window's return from a dialog rebuild the list.
    topLevel_ = window();
    // eventFilter sees the top-level window's WindowActivate, for example when the main window
    // returns from a dialog.
    topLevel_->installEventFilter(this);
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        connect(frame, &QMdiSubWindow::aboutToActivate, this, &OperatorsWindow::scheduleRebuild);
        // Activation alone is aboutToActivate's, and losing it uncovers
        // nothing: only a restore or a change of size counts here.
        connect(frame, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates old, Qt::WindowStates now) {
            // Example: old = Active|Minimized and now = Active give a masked difference of
            // Minimized, and now is not minimized, so a rebuild is scheduled. old = 0 and now =
            // Active mask down to nothing, so no rebuild.
            if (((old ^ now) & ~Qt::WindowStates(Qt::WindowActive)) && !(now & Qt::WindowMinimized))
                scheduleRebuild();
        });
    }
}

void OperatorsWindow::showEvent(QShowEvent *event)
{
    ChildWindow::showEvent(event);
    // A rebuild is requested each time the window is shown.
    scheduleRebuild();
}

bool OperatorsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == topLevel_ && event->type() == QEvent::WindowActivate) {
        // Not when the box that reported a failed rebuild closes, or a
        // database that keeps failing would report it again and again.
        if (errorShown_)
            errorShown_ = false;
        else
            scheduleRebuild();
    }
    return ChildWindow::eventFilter(watched, event);
}

void OperatorsWindow::scheduleRebuild()
{
    // Requests made before the timer fires collapse into a single rebuild.
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildPending_ = false;
        // A hidden window skips the refill. Its next showEvent schedules one again.
        if (isVisible())
            fillOperatorsTable();
    });
}

bool OperatorsWindow::guardedRead(const std::function<void()> &read)
{
    // Set before the box shows: its closing activates the main window again.
    errorShown_ = true;
    const bool ok = ui::guarded(read);
    // On failure the flag stays set, so the WindowActivate caused by the error box closing is
    // swallowed once.
    if (ok)
        errorShown_ = false;
    return ok;
}

QString OperatorsWindow::cell(int row, int column) const
{
    const QTableWidgetItem *item = ui->operatorsTable->item(row, column);
    // An empty cell gives an empty string.
    return item ? item->text() : QString();
}

void OperatorsWindow::fillOperatorsTable()
{
    QTableWidget *table = ui->operatorsTable;
    table->clearContents();
    const bool filled = guardedRead([table] {
        Statement s(dataModule->connection, QStringLiteral("select * from 操作员"));
        // Rows are dropped only once the query statement exists. Rows are added one by one as the
        // statement steps.
        table->setRowCount(0);
        while (s.step()) {
            const QString number = s.column(QStringLiteral("操作员")).asString();
            const QString name = s.column(QStringLiteral("姓名")).asString();
            // A row with neither number nor name is not shown.
            if (number.isEmpty() && name.isEmpty())
                continue;
            const int row = table->rowCount();
            table->insertRow(row);
            int column = 0;
            for (const QString &text : {number, name}) {
                auto *item = new QTableWidgetItem(text);
                item->setTextAlignment(Qt::AlignCenter);
                table->setItem(row, column++, item);
            }
        }
    });
    // After a failed read the permission boxes are left as they were.
    if (!filled)
        return;
    if (table->rowCount() > 0)
        table->setCurrentCell(0, 0);
    showPermissions();
}

void OperatorsWindow::showPermissions()
{
    const int row = ui->operatorsTable->currentRow();
    // With no current row the number is empty. readOperator then finds nothing, unless a row has
    // an empty number, and every box is unticked.
    const QString number = row < 0 ? QString() : cell(row, 0);
    guardedRead([&] {
        operators::showFlags(operators::permissionBoxes(ui->permissionsGroup), operators::readOperator(number).flags);
    });
}

void OperatorsWindow::selectOperator(int row, int column)
{
    ui->operatorsTable->setCurrentCell(row, column);
    showPermissions();
}

void OperatorsWindow::openNewOperator()
{
    ui::guarded([] { openChildWindow(ChildKind::NewOperator); });
}

void OperatorsWindow::modifyOperator()
{
    const int row = ui->operatorsTable->currentRow();
    const QString number = row < 0 ? QString() : cell(row, 0);
    // An empty number passes mayModify and goes on to editOperatorWindow.
    if (!operators::mayModify(number)) {
        ui::message(QStringLiteral("对不起！系统管理员的信息不能修改！如要修改密码，请点击“密码修改”！"), QStringLiteral("提示"),
                    ui::Icon::Error);
        return;
    }
    // Nothing happens while editOperatorWindow is null.
    if (!editOperatorWindow)
        return;
    editOperatorWindow->showOperator(number);
    // Uncovered again: the list shows what the dialog saved.
    scheduleRebuild();
}

void OperatorsWindow::deleteOperator()
{
    const int row = ui->operatorsTable->currentRow();
    // Taken now: a rebuild while the question is open selects another row.
    const QString number = row < 0 ? QString() : cell(row, 0);
    const QString name = row < 0 ? QString() : cell(row, 1);
    // With no current row, both number and name are empty, so the check passes. The delete then
    // removes no row, unless one has an empty number, and deleteOperator throws goneRefusal.
    if (!operators::mayDelete(number, name)) {
        ui::message(QStringLiteral("对不起！系统管理员不能删除！"), QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    if (ui::message(QStringLiteral("确实删除记录？该操作不可恢复！"), QStringLiteral("删除记录"), ui::Icon::Question,
                    ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    // fillOperatorsTable is passed to save as a third callback. It also runs below when save
    // reports that the delete committed.
    const bool deleted = dataModule->save([&] { operators::deleteOperator(number); },
                                          [] {
                                              ui::message(QStringLiteral("删除操作人员成功！"), QStringLiteral("提示"),
                                                          ui::Icon::Information);
                                          },
                                          [this] { fillOperatorsTable(); }, DataModule::FailureBox::ErrorReport);
    if (deleted)
        fillOperatorsTable();
}
