#include "ProgramFiles.h"

#include "Error.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace programfiles {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool sameFile(const struct stat &a, const QString &path)
{
    struct stat b;
    return ::stat(native(path).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isUnder(const QString &canonicalPath, const QString &folder)
{
    return !folder.isEmpty() && (canonicalPath == folder || canonicalPath.startsWith(folder + u'/'));
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool isDatabaseFile(const struct stat &st)
{
    const QDir databases(programfolder::file(QStringLiteral("database")));
    for (const QString &name : databases.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (sameFile(st, databases.filePath(name)))
            return true;
    return false;
}

bool isProgramFile(const struct stat &st)
{
    return sameFile(st, programfolder::file(QStringLiteral("myini.ini"))) || isDatabaseFile(st);
}

bool isProgramPath(const QString &canonicalPath)
{
    const QString databases = QFileInfo(programfolder::file(QStringLiteral("database"))).canonicalFilePath();
    const QString settingsFile =
        QFileInfo(QFileInfo(programfolder::file(QStringLiteral("myini.ini"))).absolutePath()).canonicalFilePath()
        + QStringLiteral("/myini.ini");
    return isUnder(canonicalPath, databases) || canonicalPath == settingsFile;
}

bool leadsToProgramFile(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const QString target = folder + u'/' + info.fileName();
    if (isProgramPath(target))
        return true;
    const QString leadsTo = QFileInfo(target).symLinkTarget();
    if (!leadsTo.isEmpty()) {
        const QFileInfo resolved(leadsTo);
        const QString resolvedFolder = QFileInfo(resolved.absolutePath()).canonicalFilePath();
        if (!resolvedFolder.isEmpty() && isProgramPath(resolvedFolder + u'/' + resolved.fileName()))
            return true;
    }
    struct stat st;
    return ::stat(native(target).constData(), &st) == 0 && isProgramFile(st);
}

QString checkTarget(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw Error(QStringLiteral("文件夹“%1”不存在。").arg(shown(info.absolutePath())));
    const QString target = folder + u'/' + info.fileName();
    const QString ownFile = QStringLiteral("“%1”是本程序自己的文件，不能写入。").arg(shown(path));
    // A link is replaced by the new file, never followed; but one that leads
    // to one of our files is refused, whether that file is there or not.
    if (info.fileName().isEmpty() || leadsToProgramFile(target))
        throw Error(ownFile);

    struct stat st;
    if (::lstat(native(target).constData(), &st) != 0) {
        if (errno == ENOENT)
            return target;
        throw Error(QStringLiteral("无法读取文件“%1”的信息。").arg(shown(path)), systemText(errno));
    }
    if (S_ISLNK(st.st_mode)) {
        struct stat to;
        if (::stat(native(target).constData(), &to) == 0 && !S_ISREG(to.st_mode))
            throw Error(QStringLiteral("“%1”不是普通文件，不能写入。").arg(shown(path)));
        return target;
    }
    if (!S_ISREG(st.st_mode))
        throw Error(QStringLiteral("“%1”不是普通文件，不能写入。").arg(shown(path)));
    return target;
}

int makeLockedTemporary(const QString &folder, const QString &stem, QByteArray *path)
{
    QByteArray pattern = native(QFileInfo(folder).absoluteFilePath() + QStringLiteral("/.") + stem) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw Error(QStringLiteral("无法在“%1”中建立临时文件。").arg(shown(folder)), systemText(errno));
    // Shared, so the file can still be opened as a database meanwhile.
    ::flock(fd, LOCK_SH | LOCK_NB);
    *path = pattern;
    return fd;
}

void removeLeftovers(const QString &folder, const QRegularExpression &name)
{
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.match(entry).hasMatch())
            continue;
        const QByteArray path = native(dir.filePath(entry));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat now;
            // Only the file just locked, not one renamed into its place since.
            if (::lstat(path.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
                ::unlink(path.constData());
        }
        ::close(fd);
    }
}

OutputFile::OutputFile(const QString &path) : path_(path)
{
    const QString target = checkTarget(path);
    const QFileInfo info(target);
    removeLeftovers(info.absolutePath(),
                    QRegularExpression(QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}$")
                                           .arg(QRegularExpression::escape(info.fileName()))));
    fd_ = makeLockedTemporary(info.absolutePath(), info.fileName(), &temp_);
    if (!file_.open(fd_, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        ::close(fd_);
        ::unlink(temp_.constData());
        fd_ = -1;
        throw Error(QStringLiteral("无法写入文件“%1”。").arg(shown(path)), file_.errorString());
    }
    // The mode a file written in place would have: the old file's, or the
    // usual one for a new file.
    struct stat st;
    mode_t mode;
    if (::stat(native(target).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
}

OutputFile::~OutputFile()
{
    file_.close();
    if (fd_ >= 0) {
        if (!committed_)
            ::unlink(temp_.constData());
        ::close(fd_);
    }
}

QString OutputFile::descriptorPath() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd_);
}

void OutputFile::commit()
{
    const QString cannotWrite = QStringLiteral("无法写入文件“%1”。").arg(shown(path_));
    if (::fsync(fd_) != 0)
        throw Error(cannotWrite, systemText(errno));
    const QString target = checkTarget(path_);
    if (::rename(temp_.constData(), native(target).constData()) != 0)
        throw Error(cannotWrite, systemText(errno));
    committed_ = true;
    // The rename stays done; the flush of the folder only makes it last.
    const int dir = ::open(native(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}
