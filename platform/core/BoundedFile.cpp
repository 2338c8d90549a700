#include "BoundedFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boundedfile {

Read read(const QString &path, qint64 maxBytes, QByteArray *data)
{
    // A name that is no regular file is not even opened: opening a device
    // can act on it. The check after the open covers a swap in between.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? Read::Missing : Read::Unusable;
    if (!S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return Read::Unusable;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Read::Missing : Read::Unusable;
    Read result = Read::Unusable;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        // Sized to the file, grown when it grew meanwhile, never past the limit.
        QByteArray bytes(qMin<qint64>(qint64(st.st_size) + 1, maxBytes + 1), Qt::Uninitialized);
        qint64 got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0 && got <= maxBytes) {
                    bytes.truncate(got);
                    *data = bytes;
                    result = Read::Whole;
                }
                break;
            }
            got += n;
            if (got == bytes.size()) {
                if (got > maxBytes)
                    break;
                bytes.resize(qMin<qint64>(got * 2, maxBytes + 1));
            }
        }
    }
    ::close(fd);
    return result;
}

}
