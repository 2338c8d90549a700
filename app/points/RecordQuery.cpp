#include "RecordQuery.h"

#include "core/Error.h"
#include "db/Query.h"
#include "ui/Clock.h"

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
    from->setDate(ui::today());
    to->setDate(ui::today());
    allDates->setChecked(true);
    allOther->setChecked(true);
}

void QueryByFieldAndDate(Query &query, const RecordList &list, const FieldAndDate &c)
{
    query.close();
    query.setSql(QString());

    QStringList conditions;
    if (!c.allOther) {
        const qsizetype i = list.fields.indexOf(c.field);
        if (i < 0)
            throw DbError(QStringLiteral("“%1”不是可以查询的字段。").arg(c.field));
        conditions << QStringLiteral("%1 = :value").arg(list.fields.at(i));
    }
    if (!c.allDates)
        conditions << QStringLiteral("日期 >= :from and 日期 <= :to");

    QString source = list.table;
    if (!conditions.isEmpty())
        source += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    query.setSql(QStringLiteral("select * from ") + source);
    query.setRowSource(source);
    if (!c.allOther)
        query.setParam(QStringLiteral("value"), c.value);
    if (!c.allDates) {
        query.setParam(QStringLiteral("from"), c.from);
        query.setParam(QStringLiteral("to"), c.to);
    }
    query.open();
}

void QueryByFieldAndDate(Query &query, const RecordList &list, const FieldAndDateBoxes &boxes)
{
    QueryByFieldAndDate(query, list, boxes.choice());
}
