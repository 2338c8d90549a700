#pragma once

#include "core/Error.h"

struct sqlite3;

// Errors of the database engine as the operator reads them: a Chinese
// sentence for the kinds an operator can meet, followed by the engine's text.
namespace dberror {

enum class Kind { Other, Busy, ReadOnly, DiskFull, Damaged, CannotOpen };

// The kind of an engine result code (primary or extended).
Kind kindOf(int code);
// The sentence shown before the engine's text; empty for Kind::Other.
QString sentence(Kind kind);
// The operator's text of an engine error.
QString message(int code, const QString &engineText);

// The error of the last failed call on db.
DbError fromHandle(sqlite3 *db);
// An error with a code and the engine's text for it.
DbError make(int code, const QString &engineText);

}
