/*
 * Helpers both member windows share: an occupation list refilled from the stored values, Enter
 * chains between widgets, and a birthday text read from an ID number.
 */
#include "MemberForm.h"

#include "data/DataModule.h"
#include "text/DelphiText.h"
#include "text/Gbk.h"
#include "ui/EnterKey.h"

#include <QComboBox>
#include <QDateEdit>

namespace memberform {

void fillOccupations(QComboBox *box)
{
    const QStringList items = distinctValues(dataModule->connection, QStringLiteral("会员卡信息"), QStringLiteral("职业"));
    box->clear();
    box->clearEditText();
    box->addItems(items);
    // No item is picked, and the second clearEditText erases any text the editable box kept.
    box->setCurrentIndex(-1);
    box->clearEditText();
}

void chainEnter(std::initializer_list<std::pair<QWidget *, QWidget *>> links)
{
    // The init-capture copies the pointer into each handler, so it outlives the initializer list.
    for (const auto &[from, to] : links)
        ui::onEnter(from, [to = to] { ui::focusTo(to); });
}

void setPickerText(QDateEdit *picker, const QString &text)
{
    picker->setDate(dtext::parseShortDate(text));
}

QString birthdayTextOfIdNumber(const QString &idNumber)
{
    const QByteArray bytes = gbk::toGbk(idNumber);
    auto part = [&bytes](int from, int length) { return gbk::fromGbk(bytes.mid(from - 1, length)); };
    // Positions are 1-based byte offsets in the GBK text: 18 bytes "110105199003071234" give
    // "1990-03-07"; 15 bytes "110105900307123" give "90-03-07".
    if (bytes.size() == 18)
        return part(7, 4) + u'-' + part(11, 2) + u'-' + part(13, 2);
    if (bytes.size() == 15)
        return part(7, 2) + u'-' + part(9, 2) + u'-' + part(11, 2);
    return QString();
}

}
