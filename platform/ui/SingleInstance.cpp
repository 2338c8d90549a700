#include "SingleInstance.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ui {

SingleInstance::SingleInstance(const QString &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace.
    const size_t room = sizeof(address.sun_path) - 1;
    QByteArray key = name.toUtf8();
    if (size_t(key.size()) > room)
        key = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    std::memcpy(address.sun_path + 1, key.constData(), size_t(key.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(key.size()));

    // Close-on-exec, so programs started from here do not inherit the hold.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return; // no socket: let the program start
    if (::bind(fd_, reinterpret_cast<const sockaddr *>(&address), length) == 0)
        return;
    first_ = errno != EADDRINUSE;
    ::close(fd_);
    fd_ = -1;
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        ::close(fd_);
}

}
