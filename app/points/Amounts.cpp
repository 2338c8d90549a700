#include "Amounts.h"

#include "ui/MessageBox.h"

#include <cmath>

namespace amounts {

bool storable(double value)
{
    return std::isfinite(value) && std::fabs(value) < kLimit;
}

QString outOfRangeText(const QString &what)
{
    return QStringLiteral("%1超出范围，必须小于10万亿！").arg(what);
}

void requireStorable(double value, const QString &what)
{
    if (!storable(value))
        throw ui::Refusal(outOfRangeText(what), QStringLiteral("提示"), ui::Icon::Error);
}

}
