#include "AboutDialog.h"
#include "ui_AboutDialog.h"

#include "ui/Centring.h"

#include <QMouseEvent>
#include <QShowEvent>
#include <QApplication>

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The program's own picture.
    ui->Image1->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    QFont title = ui->Label1->font();
    title.setPixelSize(20);
    title.setBold(true);
    ui->Label1->setFont(title);
    // The designed size, or wider where the title in its font needs it.
    setFixedSize(size().expandedTo(sizeHint()));
    ui->Label1->installEventFilter(this);
    ui->Label2->installEventFilter(this);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::FormClick() { close(); }
void AboutDialog::Label1Click() { close(); }
void AboutDialog::Label2Click() { close(); }

void AboutDialog::showEvent(QShowEvent *event)
{
    // Centred on the desktop.
    if (!event->spontaneous())
        ui::centreOnScreen(this);
    QDialog::showEvent(event);
}

void AboutDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FormClick();
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ui->Label1)
            Label1Click();
        else if (watched == ui->Label2)
            Label2Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
