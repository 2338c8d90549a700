#include "StatusPanes.h"

#include "text/DelphiText.h"

#include <QDateTime>
#include <QPainter>

namespace ui {

MarqueePane::MarqueePane(QWidget *parent) : QWidget(parent)
{
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const int textWidth = fontMetrics().horizontalAdvance(text_);
        if (--offset_ < -textWidth)
            offset_ = width();
        update();
    });
    setMinimumWidth(200);
}

void MarqueePane::setText(const QString &text)
{
    text_ = text;
    offset_ = width();
    if (text_.isEmpty())
        timer_.stop();
    else
        timer_.start();
    update();
}

QSize MarqueePane::sizeHint() const
{
    return QSize(400, fontMetrics().height() + 4);
}

void MarqueePane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(Qt::red);
    p.drawText(QRect(offset_, 0, fontMetrics().horizontalAdvance(text_) + 2, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text_);
}

ClockPane::ClockPane(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &ClockPane::refresh);
    timer_.start();
    refresh();
}

void ClockPane::refresh()
{
    const QDateTime now = QDateTime::currentDateTime();
    setText(dtext::longDateText(now.date()) + u' ' + dtext::longTimeText(now.time()));
}

}
