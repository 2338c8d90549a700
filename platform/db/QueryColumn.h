#pragma once

#include <memory>

// The rows of one column of a query's result, kept as Query.cpp defines.
struct QueryColumn;
struct QueryColumnDelete {
    void operator()(QueryColumn *column) const;
};
using QueryColumnPtr = std::unique_ptr<QueryColumn, QueryColumnDelete>;
