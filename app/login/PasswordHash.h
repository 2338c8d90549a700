#pragma once

#include <QString>

// The value to store in 操作员.密码 for a new password: a salted Argon2id
// verifier ("$argon2id$...") of the password with a-z folded to A-Z, so the
// login ignores letter case. Throws Error when the hash cannot be made.
QString makePasswordVerifier(const QString &password);

// Whether a typed password matches a stored 密码 value: an empty value is the
// empty password, a verifier is checked, anything else is a plain password of
// an earlier version, compared ignoring the case of A-Z only.
bool passwordMatches(const QString &typed, const QString &stored);

// Whether a stored value is a verifier (and not a plain password).
bool isPasswordVerifier(const QString &stored);

// A verifier of the password exactly as typed, letter case included.
QString makeExactPasswordVerifier(const QString &password);

// Whether typed is, to the letter, the password of an exact verifier.
bool exactPasswordMatches(const QString &typed, const QString &verifier);
