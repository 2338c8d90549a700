#pragma once

#include <QString>

// What is kept of the password typed at login: a verifier of it exactly as
// typed, letter case included, never the text. Empty before a login.
class LoginPassword {
public:
    LoginPassword() = default;
    // Made from the text typed at login.
    LoginPassword(const QString &typed);
    LoginPassword &operator=(const QString &typed) { return *this = LoginPassword(typed); }

    // Whether typed is the login password, to the letter.
    bool matches(const QString &typed) const;
    bool isSet() const { return !verifier_.isEmpty(); }

    friend bool operator==(const LoginPassword &password, const QString &typed) { return password.matches(typed); }

private:
    QString verifier_;
};

// Who is at the desk: set at login, read by the windows that record the
// operator and by the lock screen.
struct Session {
    QString operatorNumber;
    LoginPassword loginPassword;
};

// A global: one operator is logged in per run, and the windows that record
// it know nothing of the login. Empty before the login and after the main
// window is gone.
Session &currentSession();
