/*
 * The session lives in one function-local static. A login password is kept only as an exact-case
 * verifier.
 */
#include "Session.h"

#include "login/PasswordHash.h"

LoginPassword::LoginPassword(const QString &typed) : verifier_(makeExactPasswordVerifier(typed)) {}

bool LoginPassword::matches(const QString &typed) const
{
    // An unset password matches nothing, not even empty text.
    return isSet() && exactPasswordMatches(typed, verifier_);
}

Session &currentSession()
{
    static Session session;
    return session;
}
