#include "Session.h"

Session &currentSession()
{
    static Session session;
    return session;
}
