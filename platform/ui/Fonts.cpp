#include "Fonts.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace ui {

namespace {

const QString kSong = QStringLiteral("宋体");

// The installed families among `wanted`, in that order.
QStringList installed(const QStringList &wanted)
{
    const QStringList families = QFontDatabase::families();
    QStringList found;
    for (const QString &f : wanted)
        if (families.contains(f, Qt::CaseInsensitive))
            found.append(f);
    return found;
}

// Rows as high as rowHeight() of the list's font.
class FittedRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), rowHeight(option.font)));
        return size;
    }
};

}

int rowHeight(const QFont &font)
{
    const QFontMetrics fm(font);
    const int glyphs = fm.boundingRect(QStringLiteral("国餐饮娱乐")).height();
    return std::max(fm.height(), glyphs) + 6;
}

void fitListRows(QComboBox *box)
{
    box->setItemDelegate(new FittedRows(box));
}

void installChineseFonts()
{
    const QStringList song = installed({QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                                        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    const QStringList kai = installed({QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC"),
                                       QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    const QStringList hei = installed({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                                       QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Serif CJK SC")});
    const std::pair<QString, const QStringList *> names[] = {
        {kSong, &song},
        {QStringLiteral("SimSun"), &song},
        {QStringLiteral("新宋体"), &song},
        {QStringLiteral("NSimSun"), &song},
        {QStringLiteral("楷体_GB2312"), &kai},
        {QStringLiteral("KaiTi_GB2312"), &kai},
        {QStringLiteral("楷体"), &kai},
        {QStringLiteral("KaiTi"), &kai},
        {QStringLiteral("黑体"), &hei},
        {QStringLiteral("SimHei"), &hei},
    };
    for (const auto &[name, families] : names) {
        QFont::removeSubstitutions(name);
        if (!families->isEmpty())
            QFont::insertSubstitutions(name, *families);
    }
}

QFont songti(int pixelSize)
{
    QFont font(kSong);
    font.setPixelSize(pixelSize);
    return font;
}

void applyHouseStyle(QApplication &app)
{
    installChineseFonts();
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette p;
    const QColor window(0xF0, 0xF0, 0xF0);
    const QColor text(0x1E, 0x1E, 0x1E);
    const QColor highlight(0x2F, 0x6F, 0xC6);
    const QColor muted(0x9A, 0x9A, 0x9A);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF6, 0xF8, 0xFB));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, highlight);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xB4, 0xC8, 0xE6));
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x6F, 0x98, 0xD2));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    app.setPalette(p);

    app.setFont(songti(13));
    // The list grids in 宋体 9 points (12 px at 96 dpi), for which
    // their column widths were designed.
    QApplication::setFont(songti(12), "DataGrid");
}

}
