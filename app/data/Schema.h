#pragma once

// The text of app/data/schema.sql, embedded by the build: the statements
// that make a member database's tables, defaults, indexes and first operator.
namespace schema {
extern const char *const kSql;
}
