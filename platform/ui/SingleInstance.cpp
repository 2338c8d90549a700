#include "SingleInstance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ui {

QString SingleInstance::sessionScope()
{
    QString session = qEnvironmentVariable("XDG_SESSION_ID");
    if (session.isEmpty()) {
        QFile file(QStringLiteral("/proc/self/sessionid"));
        if (file.open(QIODevice::ReadOnly)) {
            session = QString::fromLatin1(file.read(32)).trimmed();
            // The audit's "no session".
            if (session == QLatin1String("4294967295"))
                session.clear();
        }
    }
    return QString::number(::getuid()) + QLatin1Char('/') + session;
}

SingleInstance::SingleInstance(const QString &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace.
    const size_t room = sizeof(address.sun_path) - 1;
    QByteArray key = (name + QLatin1Char('/') + sessionScope()).toUtf8();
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
