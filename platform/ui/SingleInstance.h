#pragma once

#include <QString>

// Tells whether another running process of the same user session holds the
// same name, as a session's named mutex does. The hold is a socket name in
// Linux's abstract namespace, which the kernel drops with the process, so a
// crashed program never blocks the next start.
namespace ui {

class SingleInstance {
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // False when the name was already held in this session.
    bool isFirst() const { return first_; }

    // The session the name is kept in: the user's id and the login session
    // (XDG_SESSION_ID, else the kernel's session id, else none).
    static QString sessionScope();

private:
    int fd_ = -1;
    bool first_ = true;
};

}
