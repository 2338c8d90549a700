/*
 * Shows a fixed-size About box with the application icon and a bold title. It is centred on the
 * screen when the program shows it. A left click on the dialog closes it, and so does any mouse
 * press on its title or version label.
 */
#include "AboutDialog.h"
#include "ui_AboutDialog.h"

#include "ui/Centring.h"

#include <QMouseEvent>
#include <QShowEvent>
#include <QApplication>

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    // The frame keeps only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The program's own picture.
    ui->pictureLabel->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    QFont title = ui->titleLabel->font();
    title.setPixelSize(20);
    title.setBold(true);
    ui->titleLabel->setFont(title);
    // The designed size, or wider where the title in its font needs it.
    setFixedSize(size().expandedTo(sizeHint()));
    // The labels would otherwise take the presses over their text, so the dialog filters them and
    // closes on those presses too.
    ui->titleLabel->installEventFilter(this);
    ui->versionLabel->installEventFilter(this);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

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
        close();
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ui->titleLabel || watched == ui->versionLabel)
            close();
        // The press is swallowed here. The filter is installed only on the two labels, so a press
        // over them never reaches them.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
