#pragma once

#include "db/Connection.h"

#include <QString>

// The kept sum of one column, or NaN when the totals do not hold it.
double keptSum(const KeptTotals &kept, const QString &column);

// Where the kept totals of the member database's kept tables differ from
// the engine's count and sums of their rows, to the last bit; empty when
// they agree. Totals the connection does not have count as a difference.
QString keptTotalsMismatch(Connection &c);
