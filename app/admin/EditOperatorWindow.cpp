#include "EditOperatorWindow.h"
#include "ui_OperatorForm.h"

#include "admin/OperatorForm.h"
#include "data/DataModule.h"
#include "ui/ErrorReport.h"

#include <QLayout>
#include <QShowEvent>

EditOperatorWindow *xiugaicaozuoyuan = nullptr;

EditOperatorWindow::EditOperatorWindow(QWidget *parent) : QDialog(parent), ui(new Ui::OperatorForm)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("EditOperatorWindow"));
    setWindowTitle(QStringLiteral("修改操作人员"));
    // The title bar has only the close box; the dialog keeps its size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    operators::setUpForm(ui, operators::kModifyOperator);
    connect(ui->Button1, &QPushButton::clicked, this, &EditOperatorWindow::Button1Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &EditOperatorWindow::BitBtn1Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &EditOperatorWindow::BitBtn3Click);
}

EditOperatorWindow::~EditOperatorWindow()
{
    delete ui;
    if (xiugaicaozuoyuan == this)
        xiugaicaozuoyuan = nullptr;
}

void EditOperatorWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        prepare();
}

void EditOperatorWindow::prepare()
{
    for (QLineEdit *box : {ui->Edit2, ui->Edit3, ui->Edit4})
        box->clear();
    ui->Edit1->setText(OperatorId);
    try {
        Query &q = dataModule->ADOall;
        operators::showFlags(operators::flagBoxes(ui->GroupBox2), q, ui->Edit1->text());
        ui->Edit2->setText(q.eof() ? QString() : q.field(QStringLiteral("姓名")).asString());
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
}

void EditOperatorWindow::Button1Click()
{
    operators::toggleAll(ui);
}

void EditOperatorWindow::BitBtn1Click()
{
    if (operators::save(ui, operators::kModifyOperator, OperatorId))
        accept();
}

void EditOperatorWindow::BitBtn3Click()
{
    close();
}
