#pragma once

#include <QString>

// Makes a new member database at path, encrypted with password, holding the
// tables, defaults, indexes and the administrator row. Throws DbError; an
// existing file is never touched.
void createMemberDatabase(const QString &path, const QString &password);
