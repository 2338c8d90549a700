#pragma once

#include <QString>

// Makes a new member database at path, encrypted with password, holding the
// tables, defaults, indexes and the administrator row, through the connection
// (so in its format). Private (0600). Throws DbError; an existing file is
// never touched.
void createMemberDatabase(const QString &path, const QString &password);
