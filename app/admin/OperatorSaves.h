#pragma once

// The rows of 操作员: reading one, and the saves of the operator windows
// (new, change, delete). Each save runs in a transaction of its own and
// throws on any failure, which leaves nothing of it written.

#include <QString>

#include <array>

namespace operators {

// The 21 permission flags, flag n at n - 1.
using Flags = std::array<bool, 21>;

struct StoredOperator {
    bool found = false;
    QString name;
    Flags flags{}; // a Null flag is false
};

// The row with that number; not found leaves every flag false.
StoredOperator readOperator(const QString &number);
// Whether a row has exactly this number.
bool operatorExists(const QString &number);

// What the new and modify windows gathered.
struct OperatorFields {
    QString number;
    QString name;
    QString verifier; // 密码 to store; empty keeps a modified operator's value
    Flags flags{};
};

// A new row.
void addOperator(const OperatorFields &fields);
// The row numbered operatorId, changed to `fields`.
void updateOperator(const QString &operatorId, const OperatorFields &fields);
// Every row with that number.
void deleteOperator(const QString &number);

}
