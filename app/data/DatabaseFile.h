#pragma once

#include "db/Connection.h"

#include <QString>
#include <vector>

// Makes a new member database at path, encrypted with password, holding the
// tables, defaults, indexes, kept totals and the administrator row, through
// the connection (so in its format). Private (0600). Throws DbError; an
// existing file is never touched.
void createMemberDatabase(const QString &path, const QString &password);

// Indexes of the schema that databases made before them lack; the data
// module's connection adds them at open.
const std::vector<IndexSpec> &addedIndexes();
// Indexes that earlier versions made and the connection drops at open.
const QStringList &retiredIndexes();
// The tables whose row count and amount sums are kept for the footers.
const std::vector<KeptTotalsSpec> &keptTotals();
// Sets what a connection to a member database brings up to date at every
// open: the added indexes, the retired ones and the kept totals.
void keepSchemaCurrent(Connection &c);
