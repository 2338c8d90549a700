#pragma once

#include <QString>

// Who is at the desk: set at login, read by the windows that record the
// operator and by the lock screen.
struct Session {
    QString operatorNumber;
    // The password as typed at login, letter case included; memory only.
    QString loginPassword;
};

// A global: one operator is logged in per run, and the windows that record
// it know nothing of the login. Empty before the login and after the main
// window is gone.
Session &currentSession();
