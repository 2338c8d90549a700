/*
 * Reads a window's query boxes into a FieldAndDate, resets them to their first state, and turns a
 * choice into a filtered open of a ListModel. The field name goes into the SQL text only as taken
 * from the list's fixed fields; the value and the days are bound as parameters.
 */
#include "RecordQuery.h"

#include "core/Error.h"
#include "db/ListModel.h"
#include "core/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

FieldAndDate FieldAndDateBoxes::choice() const
{
    FieldAndDate c;
    c.allDates = allDates->isChecked();
    c.allOther = allOther->isChecked();
    c.field = field->currentText();
    c.value = value->text();
    c.from = from->date();
    c.to = to->date();
    return c;
}

void FieldAndDateBoxes::reset(const RecordList &list) const
{
    field->clear();
    field->addItems(list.fields);
    field->setCurrentIndex(0);
    value->clear();
    from->setDate(appclock::today());
    to->setDate(appclock::today());
    allDates->setChecked(true);
    allOther->setChecked(true);
}

void openByFieldAndDate(ListModel &rows, const RecordList &list, const FieldAndDate &c)
{
    // Closing first means a refused field or a failed open leaves the list closed rather than
    // showing the old rows.
    rows.close();
    QStringList conditions;
    ListModel::Params params;
    if (!c.allOther) {
        const qsizetype i = list.fields.indexOf(c.field);
        if (i < 0)
            throw DbError(QStringLiteral("“%1”不是可以查询的字段。").arg(c.field));
        // The name comes from list.fields, not from the box; with both boxes unticked on kLedger
        // the condition reads "会员卡号 = :value and 日期 >= :from and 日期 <= :to".
        conditions << QStringLiteral("%1 = :value").arg(list.fields.at(i));
        params.emplace_back(QStringLiteral("value"), c.value);
    }
    if (!c.allDates) {
        conditions << QStringLiteral("日期 >= :from and 日期 <= :to");
        params.emplace_back(QStringLiteral("from"), c.from);
        params.emplace_back(QStringLiteral("to"), c.to);
    }
    // With both boxes ticked the condition text is empty.
    rows.open(list.table, conditions.join(QStringLiteral(" and ")), params);
}

void openByFieldAndDate(ListModel &rows, const RecordList &list, const FieldAndDateBoxes &boxes)
{
    openByFieldAndDate(rows, list, boxes.choice());
}
