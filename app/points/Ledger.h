#pragma once

#include <QString>

// The ledger's next serial: one more than the largest stored, ten digits
// zero-padded ("0000000001" for an empty ledger). Run it inside the save's
// transaction right before the ledger insert. Throws ConvertError when the
// largest serial does not read as a number, DbError past 2147483647.
QString NextSerialNumber();

// Half-up rounding to two decimals, decided on the 15-digit decimal text of
// the fraction as the double holds it (49.995 gives 49.99, 12.345 gives 12.35).
double RoundTwoDecimals(double x);

// The points a consumption earns: amount / ratio, rounded as above. The
// quotient is taken through its 15-digit text first.
double PointsOf(double amount, double ratio);
