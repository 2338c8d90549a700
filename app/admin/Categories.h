#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QLineEdit;

// What the two category windows share: the help text, the checks and the
// saves, each save in a transaction of its own. The saves throw Error.
namespace categories {

// The five red lines of the "说明" group.
QString helpText();

// Whether a row of 消费类别 has exactly this name (not trimmed).
bool nameExists(const QString &name);

// Whether the name box holds text; otherwise says so and puts the focus there.
bool checkName(QLineEdit *name);

// The ratio in the box when it is a number greater than 0 whose points per
// yuan are a number; otherwise says so (a text that is no number with the
// conversion's own error) and, for a number, puts the focus there.
std::optional<double> checkRatio(QLineEdit *ratio);

// A new row of 消费类别.
void addCategory(const QString &name, double ratio);
// The ratio of the rows with exactly this name.
void changeRatio(const QString &name, double ratio);
// One row holding these values (as the list read them, Null included), even
// when another row holds the same.
void deleteCategory(const QVariant &name, const QVariant &ratio);

// Reopens the list query categoriesList on every category; its first row is current.
void reloadList();

}
