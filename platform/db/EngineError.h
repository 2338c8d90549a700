#pragma once

// The database engine's errors, by kind, in the operator's words.

#include "core/Error.h"

struct sqlite3;

// Errors of the database engine as the operator reads them: a Chinese
// sentence for each kind, a general one for the rest. The engine's own text
// is kept as the error's detail, for the maintainer.
namespace dberror {

enum class Kind { Other, Busy, ReadOnly, DiskFull, Damaged, CannotOpen, Constraint, Schema, Io, NoMemory };

// The kind of an engine result code (primary or extended) with its text.
Kind kindOf(int code, const QString &engineText = {});
// The sentence the operator reads for a kind.
QString sentence(Kind kind);

// The error of the last failed call on db.
DbError fromHandle(sqlite3 *db);
// An error with a code and the engine's text for it.
DbError make(int code, const QString &engineText);

}
