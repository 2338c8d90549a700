#include "MessageBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

MessageHandler &handler()
{
    static MessageHandler h;
    return h;
}

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The window manager draws the title beside an icon and three buttons; a
// box narrower than those shows its title cut. An empty row of that width
// keeps the box at least as wide.
void keepTitleWhole(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont font = box.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 6 * (metrics.height() + 8);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

Answer showBox(const MessageRequest &r)
{
    QMessageBox box(qtIcon(r.icon), r.title, r.text, QMessageBox::NoButton, QApplication::activeWindow());
    if (!r.reason.isEmpty())
        box.setInformativeText(r.reason);
    QPushButton *yes = nullptr, *no = nullptr, *ok = nullptr, *cancel = nullptr;
    switch (r.buttons) {
    case Buttons::Ok:
        ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.setEscapeButton(ok);
        break;
    case Buttons::OkCancel:
        ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        break;
    case Buttons::YesNo:
        yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        box.setEscapeButton(no);
        break;
    }
    box.setDefaultButton(ok ? ok : yes);
    keepTitleWhole(box);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (clicked == ok)
        return Answer::Ok;
    if (clicked == yes)
        return Answer::Yes;
    if (clicked == no)
        return Answer::No;
    return r.buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

} // namespace

Answer message(const QString &text, const QString &title, Icon icon, Buttons buttons, const QString &reason)
{
    const MessageRequest request{text, title, icon, buttons, reason};
    if (handler())
        return handler()(request);
    return showBox(request);
}

namespace {

QString &titleText()
{
    static QString t;
    return t;
}

}

QString applicationTitle()
{
    return titleText();
}

void setApplicationTitle(const QString &text)
{
    titleText() = text;
}

void plainMessage(const QString &text)
{
    message(text, applicationTitle(), Icon::None, Buttons::Ok);
}

void setMessageHandler(MessageHandler h)
{
    handler() = std::move(h);
}

}
