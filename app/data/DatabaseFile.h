#pragma once

#include "db/Connection.h"

#include <QString>
#include <vector>

// Makes a new member database at path, encrypted with password, holding the
// tables, defaults, indexes and the administrator row, through the connection
// (so in its format). Private (0600). Throws DbError; an existing file is
// never touched.
void createMemberDatabase(const QString &path, const QString &password);

// Indexes of the schema that databases made before them lack; the data
// module's connection adds them at open.
const std::vector<IndexSpec> &addedIndexes();
