#pragma once

#include "data/DataModule.h"
#include "db/Query.h"

// A statement of the test's own on the program's connection, apart from the
// windows' queries.
struct TestQuery : Query {
    TestQuery() : Query(&dataModule->connection, QStringLiteral("test")) {}
};
