#pragma once

// The range of the amounts, prices, points and balances the saves store.

#include <QString>

namespace amounts {

// Past 10^13 in magnitude the file's doubles no longer keep cents exact.
inline constexpr double kLimit = 1e13;

// Finite and below kLimit in magnitude.
bool storable(double value);

// The refusal of a value that is not: `what` names it ("本次消费金额").
QString outOfRangeText(const QString &what);

// Throws ui::Refusal (title 提示, error icon) with that text when the value
// is not storable.
void requireStorable(double value, const QString &what);

}
