/*
 * Changes one operator in a fixed-size dialog. Each show that the program asks for puts OperatorId
 * in the number box and clears the other boxes. It then reads the flags and the name through the
 * shared query DM1->ADOall. A save through operators::save under OperatorId accepts the dialog.
 * The global xiugaicaozuoyuan points at an instance, and that instance's destructor clears it.
 */
#include "xiugaicaozuoyuanfrm.h"
#include "ui_OperatorForm.h"

#include "admin/OperatorForm.h"
#include "data/dm1frm.h"
#include "ui/ErrorReport.h"

#include <QLayout>
#include <QShowEvent>

Txiugaicaozuoyuan *xiugaicaozuoyuan = nullptr;

Txiugaicaozuoyuan::Txiugaicaozuoyuan(QWidget *parent) : QDialog(parent), ui(new Ui::OperatorForm)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Txiugaicaozuoyuan"));
    setWindowTitle(QStringLiteral("修改操作人员"));
    // The title bar has only the close box; the dialog keeps its size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    operators::setUpForm(ui, operators::kModifyOperator);
    connect(ui->Button1, &QPushButton::clicked, this, &Txiugaicaozuoyuan::Button1Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &Txiugaicaozuoyuan::BitBtn1Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &Txiugaicaozuoyuan::BitBtn3Click);
}

Txiugaicaozuoyuan::~Txiugaicaozuoyuan()
{
    delete ui;
    // The global is cleared only when it points here, so deleting another instance leaves it set.
    if (xiugaicaozuoyuan == this)
        xiugaicaozuoyuan = nullptr;
}

void Txiugaicaozuoyuan::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as after a restore from the taskbar.
    // Refilling the boxes then would throw away what was typed.
    if (!event->spontaneous())
        FormShow();
}

void Txiugaicaozuoyuan::FormShow()
{
    for (QLineEdit *box : {ui->Edit2, ui->Edit3, ui->Edit4})
        box->clear();
    ui->Edit1->setText(OperatorId);
    try {
        Query &q = DM1->ADOall;
        operators::showFlags(operators::flagBoxes(ui->GroupBox2), q, ui->Edit1->text());
        // The name is read from q as showFlags left it. At its end, as for an unknown number, the
        // name box stays empty.
        ui->Edit2->setText(q.eof() ? QString() : q.field(QStringLiteral("姓名")).asString());
    } catch (const std::exception &e) {
        // The error is reported, and the boxes keep whatever was filled before it.
        ui::reportError(e);
    }
}

void Txiugaicaozuoyuan::Button1Click()
{
    operators::toggleAll(ui);
}

void Txiugaicaozuoyuan::BitBtn1Click()
{
    // OperatorId, not the editable number box, names the row being changed.
    if (operators::save(ui, operators::kModifyOperator, OperatorId))
        accept();
}

void Txiugaicaozuoyuan::BitBtn3Click()
{
    close();
}
