/*
 * Lists the members whose stored birthday matches today or one of the next days, loading the data
 * module's shared birthdaysList. The grid can be printed. Closing stores the switch that opens
 * this list after login. prepare() sets that switch from the main window and loads three days.
 */
#include "BirthdayWindow.h"
#include "ui_BirthdayWindow.h"

#include "data/DataModule.h"
#include "grid/GridPrint.h"
#include "ChildWindows.h"
#include "settings/Settings.h"
#include "text/DelphiText.h"
#include "core/Clock.h"
#include "ui/ErrorReport.h"

#include <QCloseEvent>

BirthdayWindow::BirthdayWindow(QWidget *parent) : ChildWindow(parent), ui(new Ui::BirthdayWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // MainWindow::addChildWindow reads this property and moves the frame to (200, 0).
    setProperty("formPosition", QPoint(200, 0));
    ui->birthdaysGrid->setColumns({
        GridColumn::of(QStringLiteral("会员卡号"), 100),
        GridColumn::of(QStringLiteral("会员姓名"), 100),
        GridColumn::of(QStringLiteral("会员生日"), 100),
        GridColumn::of(QStringLiteral("固定电话"), 120),
        GridColumn::of(QStringLiteral("手机"), 130),
    });
    // The grid shows a list shared through dataModule, and each load in loadDays reopens that
    // list.
    ui->birthdaysGrid->setList(&dataModule->birthdaysList);
    connect(ui->threeDaysButton, &QPushButton::clicked, this, &BirthdayWindow::showThreeDays);
    connect(ui->fiveDaysButton, &QPushButton::clicked, this, &BirthdayWindow::showFiveDays);
    connect(ui->printButton, &QPushButton::clicked, this, &BirthdayWindow::printList);
    connect(ui->exitButton, &QPushButton::clicked, this, &BirthdayWindow::close);
}

BirthdayWindow::~BirthdayWindow()
{
    delete ui;
}

QStringList BirthdayWindow::dayTexts(const QDate &today, int days)
{
    QStringList texts;
    // With today on 30 December and days = 3, this gives the texts for 30 Dec, 31 Dec and 1 Jan,
    // since addDays crosses the year. Zero or negative days give an empty list.
    for (int k = 0; k < days; ++k)
        texts << dtext::monthDayText(today.addDays(k));
    return texts;
}

void BirthdayWindow::loadDays(int days)
{
    const QStringList texts = dayTexts(appclock::today(), days);
    QStringList conditions;
    ListModel::Params params;
    for (int k = 0; k < texts.size(); ++k) {
        // Each day gets its own named parameter. For three days the condition reads "生日 = :d0 or
        // 生日 = :d1 or 生日 = :d2", an exact text match against the m-d form.
        conditions << QStringLiteral("生日 = :d%1").arg(k);
        params.emplace_back(QStringLiteral("d%1").arg(k), texts.at(k));
    }
    // In the table's order, as every list is, not grouped by day.
    dataModule->birthdaysList.open(QStringLiteral("会员卡信息"), conditions.join(QStringLiteral(" or ")), params);
}

void BirthdayWindow::prepare()
{
    ui->remindOnStartCheckBox->setChecked(remindsOnStart());
    // Each prepare loads three days, whichever range was shown before.
    showThreeDays();
}

void BirthdayWindow::showThreeDays()
{
    ui::guarded([this] { loadDays(3); });
}

void BirthdayWindow::showFiveDays()
{
    ui::guarded([this] { loadDays(5); });
}

void BirthdayWindow::printList()
{
    // Prints the rows the grid holds at that moment.
    ui::guarded([this] { previewGrid(ui->birthdaysGrid->rows(), birthdayListPrintSettings(), this); });
}

void BirthdayWindow::closeEvent(QCloseEvent *event)
{
    // A switch not stored keeps the window open with the error.
    if (ui::guarded([this] { settings::writeBool(settings::kRemind, ui->remindOnStartCheckBox->isChecked()); }))
        event->accept();
    else
        event->ignore();
}
