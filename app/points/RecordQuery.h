#pragma once

// The query of the two record lists (points log, consumption records): the
// rows of one table, narrowed by a day range and by one field of a fixed list.

#include <QDate>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class ListModel;

// What the two lists differ in.
struct RecordList {
    QString table;      // its day column is 日期
    QStringList fields; // the field box's fixed list, in order
};

namespace recordlist {
inline const RecordList kLedger{QStringLiteral("流水记录"),
                                {QStringLiteral("会员卡号"), QStringLiteral("会员姓名"), QStringLiteral("消费类型"),
                                 QStringLiteral("引荐人卡号"), QStringLiteral("引荐人姓名")}};
inline const RecordList kConsumption{QStringLiteral("消费记录"),
                                     {QStringLiteral("会员卡号"), QStringLiteral("会员姓名"), QStringLiteral("消费类型")}};
}

// The choices, as a window's boxes hold them.
struct FieldAndDate {
    bool allDates = true; // ticked: no day range
    bool allOther = true; // ticked: no field condition
    QString field;
    QString value; // compared untrimmed; empty matches only empty texts
    QDate from, to; // both days included
};

// A window's boxes of the query.
struct FieldAndDateBoxes {
    QCheckBox *allDates;
    QCheckBox *allOther;
    QComboBox *field;
    QLineEdit *value;
    QDateEdit *from;
    QDateEdit *to;

    FieldAndDate choice() const;
    // The boxes as a window shows them first: the list with its first entry,
    // no value, both days today, both boxes ticked.
    void reset(const RecordList &list) const;
};

// Closes `query` and loads it with all columns of the rows chosen. The field
// name comes only from the list: another is refused with DbError, the query
// left closed, as is any database error.
void openByFieldAndDate(ListModel &rows, const RecordList &list, const FieldAndDate &choice);
void openByFieldAndDate(ListModel &rows, const RecordList &list, const FieldAndDateBoxes &boxes);
