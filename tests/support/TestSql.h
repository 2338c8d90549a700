#pragma once

// Statements of the test's own, apart from the windows' lists: one value read,
// or one write, on the program's connection or another.

#include "data/DataModule.h"
#include "db/Statement.h"

#include <functional>

// The first column of the statement's first row; throws DbError when it has none.
inline Value testValue(Connection &connection, const QString &sql, Statement::Params params = {})
{
    Statement s(connection, sql, params);
    s.step();
    return s.column(0);
}

inline Value testValue(const QString &sql, Statement::Params params = {})
{
    return testValue(dataModule->connection, sql, params);
}

// Runs a write; the rows it changed.
inline int testExec(Connection &connection, const QString &sql, Statement::Params params = {})
{
    return Statement(connection, sql, params).exec();
}

inline int testExec(const QString &sql, Statement::Params params = {})
{
    return testExec(dataModule->connection, sql, params);
}

// A save of statements written in the test: dm.save() of them in one
// transaction, rolled back on any error.
inline bool saveStatements(DataModule &dm, const std::function<void()> &statements,
                           const std::function<void()> &success, const std::function<void()> &refused = {})
{
    return dm.save(
        [&] {
            Transaction transaction(dm.connection);
            statements();
            transaction.commit();
        },
        success, refused);
}
