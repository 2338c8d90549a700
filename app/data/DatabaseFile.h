#pragma once

#include "db/Connection.h"

#include <QString>
#include <vector>

// Makes a new member database at path, encrypted with password, holding the
// tables, defaults, indexes, the member key and the administrator row, through
// the connection (so in its format). Private (0600). Throws DbError; an
// existing file is never touched.
void createMemberDatabase(const QString &path, const QString &password);

// Indexes of the schema that databases made before them lack; the data
// module's connection adds them at open.
const std::vector<IndexSpec> &addedIndexes();
// Indexes that earlier versions made and the connection drops at open.
const QStringList &retiredIndexes();
// Tables that earlier versions made and the connection drops at open.
const QStringList &retiredTables();
// The integer key columns the connection adds at open where a file lacks them.
const std::vector<KeyColumnSpec> &keyColumns();
// Sets what a connection to a member database brings up to date at every
// open: the key columns, the retired tables, the added and retired indexes.
void keepSchemaCurrent(Connection &c);
// Sets the connection to bring a file up to date at open (keepSchemaCurrent)
// behind the progress display, on a worker thread: the window stays alive.
void showUpdatesAtOpen(Connection &c);
