#pragma once

// The encrypted member database both benchmarks fill: bare sqlite3 helpers
// and the generator of members, ledger rows and loss reports.

#include <sqlite3.h>

#include <QString>

#include <string>
#include <vector>

namespace bench {

inline constexpr char kPassword[] = "bench-口令";

// How a bare connection reads its file: with the program's settings (the
// current page size and the connection's page cache, from DatabaseFormat.h),
// or as the files delivered before them (old page size, the library's cache).
enum class Format { Program, Old };

[[noreturn]] void die(sqlite3 *db, const char *what);
void exec(sqlite3 *db, const char *sql);
// Opens a database file on bare sqlite3 with the benchmark key.
sqlite3 *openBare(const QString &path, Format format = Format::Program);
// Writes the database open on db to a new file at target in the old format.
void writeOldFormat(sqlite3 *db, const QString &target);
// A copy of a filled file in the old format, cached beside it.
QString oldFormatOf(const QString &filled);
sqlite3_stmt *prepare(sqlite3 *db, const char *sql);
// Resident set of the process.
long rssBytes();
// A member's card number: eight digits.
std::string card8(int n);
// Fills an empty member database in one transaction. `items` rows of
// 消费记录 are spread evenly over the ledger rows, each a copy of its row's
// member, referrer, category, serial, day and time with one item and amount;
// they are drawn from a generator of their own, so the other rows are the
// same whatever their number.
void fillDatabase(sqlite3 *db, int members, int ledger, int lost, int items = 0);

}
