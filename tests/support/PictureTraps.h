#pragma once

// Background pictures that must not be read: a FIFO, which blocks a reader
// until someone writes to it, and a file larger than a picture is allowed
// to be. Both hold a real picture, so a reader that takes them shows it.

#include <QBuffer>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QString>
#include <QThread>

#include <atomic>
#include <optional>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// An 8 x 8 BMP.
inline QByteArray smallBmp()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A BMP followed by zeros up to 65 MiB (sparse on disk).
inline bool writeOversizedBmp(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(smallBmp()) <= 0)
        return false;
    return f.resize(qint64(65) << 20);
}

// A FIFO at path, fed a BMP by a thread whenever a reader opens it (for up
// to three seconds): a reader that opens the FIFO to read gets the picture
// instead of blocking for ever.
class FeedingFifo {
public:
    explicit FeedingFifo(const QString &path) : path_(QFile::encodeName(path))
    {
        ok_ = ::mkfifo(path_.constData(), 0600) == 0;
        std::signal(SIGPIPE, SIG_IGN);
        feeder_ = QThread::create([this] {
            const QByteArray bytes = smallBmp();
            const QDeadlineTimer deadline(3000);
            while (!deadline.hasExpired() && !stop_) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) {
                    QThread::msleep(5);
                    continue;
                }
                ::fcntl(fd, F_SETFL, 0);
                (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
                ::close(fd);
                ++fed_;
            }
        });
        feeder_->start();
    }
    ~FeedingFifo()
    {
        stop_ = true;
        feeder_->wait();
        delete feeder_;
        ::unlink(path_.constData());
    }
    bool made() const { return ok_; }
    // How many times a reader opened the FIFO and was fed.
    int fed() const { return fed_; }

private:
    QByteArray path_;
    bool ok_ = false;
    std::atomic<bool> stop_ = false;
    std::atomic<int> fed_ = 0;
    QThread *feeder_ = nullptr;
};

// A background picture that must not be read, of a kind: "fifo" (a
// FeedingFifo) or "oversized".
class PictureTrap {
public:
    PictureTrap(const QString &kind, const QString &path)
    {
        if (kind == QLatin1String("fifo")) {
            fifo_.emplace(path);
            made_ = fifo_->made();
        } else {
            made_ = writeOversizedBmp(path);
        }
    }
    bool made() const { return made_; }
    // How many times a reader was fed the picture through the FIFO.
    int fed() const { return fifo_ ? fifo_->fed() : 0; }

private:
    std::optional<FeedingFifo> fifo_;
    bool made_ = false;
};
