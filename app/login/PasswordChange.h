#pragma once

#include <QString>

// The operator's own change of its stored password, in a transaction of its
// own. Refused (ui::Refusal) when the old password does not match the stored
// one, when the new one and its repetition differ, and when the operator's
// row is gone; throws Error on any other failure. Nothing is written then.
void changeOperatorPassword(const QString &number, const QString &oldPassword, const QString &newPassword,
                            const QString &repeated);
