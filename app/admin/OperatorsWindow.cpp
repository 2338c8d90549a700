#include "OperatorsWindow.h"
#include "ui_OperatorsWindow.h"

#include "admin/OperatorForm.h"
#include "admin/EditOperatorWindow.h"
#include "data/DataModule.h"
#include "ChildWindows.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>

namespace {

constexpr int kColumnWidth = 88;
constexpr int kHeaderHeight = 20;
constexpr int kRowHeight = 21;

} // namespace

OperatorsWindow::OperatorsWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::OperatorsWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("formPosition", QPoint(270, 0));
    operators::captionFlagBoxes(operators::flagBoxes(ui->GroupBox2), true);

    QTableWidget *grid = ui->AdvStringGrid1;
    grid->setColumnCount(2);
    grid->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("姓名")});
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->horizontalHeader()->setFixedHeight(kHeaderHeight);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->setColumnWidth(0, kColumnWidth);
    grid->setColumnWidth(1, kColumnWidth);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setToolTip(QStringLiteral("双击编号即在右边显示该操作人员的权限！"));
    connect(grid, &QTableWidget::cellDoubleClicked, this, &OperatorsWindow::AdvStringGrid1DblClick);

    connect(ui->BitBtn1, &QPushButton::clicked, this, &OperatorsWindow::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &OperatorsWindow::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &OperatorsWindow::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &OperatorsWindow::BitBtn4Click);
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
    topLevel_->installEventFilter(this);
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        connect(frame, &QMdiSubWindow::aboutToActivate, this, &OperatorsWindow::scheduleRebuild);
        // Activation alone is aboutToActivate's, and losing it uncovers
        // nothing: only a restore or a change of size counts here.
        connect(frame, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates old, Qt::WindowStates now) {
            if (((old ^ now) & ~Qt::WindowStates(Qt::WindowActive)) && !(now & Qt::WindowMinimized))
                scheduleRebuild();
        });
    }
}

void OperatorsWindow::showEvent(QShowEvent *event)
{
    ChildWindow::showEvent(event);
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
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildPending_ = false;
        if (isVisible())
            FillOperatorGrid();
    });
}

void OperatorsWindow::reportError(const std::exception &e)
{
    errorShown_ = true;
    ui::reportError(e);
}

QString OperatorsWindow::cell(int row, int column) const
{
    const QTableWidgetItem *item = ui->AdvStringGrid1->item(row, column);
    return item ? item->text() : QString();
}

void OperatorsWindow::FillOperatorGrid()
{
    QTableWidget *grid = ui->AdvStringGrid1;
    grid->clearContents();
    try {
        Query &q = dataModule->ADOall;
        q.prepareStatement(QStringLiteral("select * from 操作员")).open();
        grid->setRowCount(0);
        for (; !q.eof(); q.next()) {
            const QString number = q.field(QStringLiteral("操作员")).asString();
            const QString name = q.field(QStringLiteral("姓名")).asString();
            // A row with neither number nor name is not shown.
            if (number.isEmpty() && name.isEmpty())
                continue;
            const int row = grid->rowCount();
            grid->insertRow(row);
            int column = 0;
            for (const QString &text : {number, name}) {
                auto *item = new QTableWidgetItem(text);
                item->setTextAlignment(Qt::AlignCenter);
                grid->setItem(row, column++, item);
            }
        }
        q.close();
    } catch (const std::exception &e) {
        reportError(e);
        return;
    }
    if (grid->rowCount() > 0)
        grid->setCurrentCell(0, 0);
    ShowPermissions();
}

void OperatorsWindow::ShowPermissions()
{
    const int row = ui->AdvStringGrid1->currentRow();
    try {
        operators::showFlags(operators::flagBoxes(ui->GroupBox2), dataModule->ADOall, row < 0 ? QString() : cell(row, 0));
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void OperatorsWindow::AdvStringGrid1DblClick(int row, int column)
{
    ui->AdvStringGrid1->setCurrentCell(row, column);
    ShowPermissions();
}

void OperatorsWindow::BitBtn1Click()
{
    openChildWindow(ChildKind::NewOperator);
}

void OperatorsWindow::BitBtn2Click()
{
    const int row = ui->AdvStringGrid1->currentRow();
    const QString number = row < 0 ? QString() : cell(row, 0);
    if (!operators::mayModify(number)) {
        ui::message(QStringLiteral("对不起！系统管理员的信息不能修改！如要修改密码，请点击“密码修改”！"), QStringLiteral("提示"),
                    ui::Icon::Error);
        return;
    }
    if (!xiugaicaozuoyuan)
        return;
    xiugaicaozuoyuan->OperatorId = number;
    xiugaicaozuoyuan->exec();
    // Uncovered again: the list shows what the dialog saved.
    scheduleRebuild();
}

void OperatorsWindow::BitBtn3Click()
{
    const int row = ui->AdvStringGrid1->currentRow();
    // Taken now: a rebuild while the question is open selects another row.
    const QString number = row < 0 ? QString() : cell(row, 0);
    const QString name = row < 0 ? QString() : cell(row, 1);
    if (!operators::mayDelete(number, name)) {
        ui::message(QStringLiteral("对不起！系统管理员不能删除！"), QStringLiteral("提示"), ui::Icon::Error);
        return;
    }
    if (ui::message(QStringLiteral("确实删除记录？该操作不可恢复！"), QStringLiteral("删除记录"), ui::Icon::Question,
                    ui::Buttons::OkCancel)
        != ui::Answer::Ok)
        return;
    try {
        dataModule->ADOall
            .prepareStatement(QStringLiteral("delete from 操作员 where 操作员 = :o"), {{QStringLiteral("o"), number}})
            .execSql();
    } catch (const std::exception &e) {
        ui::reportError(e);
        return;
    }
    ui::message(QStringLiteral("删除操作人员成功！"), QStringLiteral("提示"), ui::Icon::Information);
    FillOperatorGrid();
}

void OperatorsWindow::BitBtn4Click()
{
    close();
}
