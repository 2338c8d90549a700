#pragma once

#include <QString>

class Query;

// What the two category windows share: the help text and the checks.
namespace categories {

// The five red lines of the "说明" group.
QString helpText();

// Whether a row of 消费类别 has exactly this name (not trimmed).
bool nameExists(Query &q, const QString &name);

// Reopens the list query ADOQuery4 on every category; its first row is current.
void reloadList();

}
