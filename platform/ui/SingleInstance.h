#pragma once

#include <QString>

// Tells whether another running process holds the same name. The hold is a
// socket name in Linux's abstract namespace, which the kernel drops with the
// process, so a crashed program never blocks the next start.
namespace ui {

class SingleInstance {
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // False when the name was already held by this or another process.
    bool isFirst() const { return first_; }

private:
    int fd_ = -1;
    bool first_ = true;
};

}
