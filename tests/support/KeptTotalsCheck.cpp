/*
 * Checks, table by table, that the totals the connection keeps match what the engine computes from
 * the rows. For each kept table it asks the connection for its kept totals, then runs one query
 * for the row count and the exact sum of each listed column. Each count or sum that is not
 * bit-for-bit equal becomes one text in a list. Missing totals or a failed query also become one
 * text each.
 */
#include "KeptTotalsCheck.h"

#include "data/DatabaseFile.h"
#include "db/ExactSum.h"

#include <sqlite3.h>

#include <cmath>

// Linear search; the first entry with that name wins. The NaN result compares unequal to every
// value, so the caller reports a missing column as a difference.
double keptSum(const KeptTotals &kept, const QString &column)
{
    for (const auto &[name, sum] : kept.sums)
        if (name == column)
            return sum.value();
    return std::nan("");
}

QString keptTotalsMismatch(Connection &c)
{
    QStringList differences;
    for (const KeptTotalsSpec &spec : keptTotals()) {
        const std::optional<KeptTotals> kept = c.keptTotals(spec.table);
        if (!kept) {
            differences << spec.table + QStringLiteral(": no kept totals");
            continue;
        }
        // For columns a and b of table t this builds "select count(*), exact_total(a),
        // exact_total(b) from t", so sum i sits in result column i + 1.
        QByteArray sql = "select count(*)";
        for (const QString &column : spec.columns)
            sql += ", exact_total(" + column.toUtf8() + ")";
        sql += " from " + spec.table.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        // On failure the table gets one entry carrying the engine's message, and its columns are
        // not compared.
        if (sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK
            || sqlite3_step(stmt) != SQLITE_ROW) {
            sqlite3_finalize(stmt);
            differences << spec.table + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(c.handle()));
            continue;
        }
        if (kept->count != sqlite3_column_int64(stmt, 0))
            differences << QStringLiteral("%1: kept %2 rows, has %3").arg(spec.table).arg(kept->count).arg(sqlite3_column_int64(stmt, 0));
        for (int i = 0; i < spec.columns.size(); ++i) {
            // exact_total yields bytes, which ExactSum turns into the double that is compared.
            const double rows = ExactSum::fromBytes(sqlite3_column_blob(stmt, i + 1), size_t(sqlite3_column_bytes(stmt, i + 1))).value();
            const double sum = keptSum(*kept, spec.columns[i]);
            // An exact comparison, so a difference in the last bit is reported, and so is a NaN.
            if (!(sum == rows))
                differences << QStringLiteral("%1.%2: kept %3, rows %4")
                                   .arg(spec.table, spec.columns[i])
                                   .arg(sum, 0, 'g', 17)
                                   .arg(rows, 0, 'g', 17);
        }
        sqlite3_finalize(stmt);
    }
    // Empty when every table agreed.
    return differences.join(QStringLiteral("; "));
}
