#pragma once

// The program's own files (the settings file and everything in the database
// folder), which no file an operator names may ever be; and the safe way to
// write a file at an operator's choice.

#include <QFile>
#include <QRegularExpression>
#include <QString>

struct stat;

namespace programfiles {

// Whether an open file is the settings file or a file of the database
// folder, under any name (hard links included).
bool isProgramFile(const struct stat &st);
// Whether an open file is a file of the database folder, under any name.
bool isDatabaseFile(const struct stat &st);

// Whether a path whose folders are already resolved names the settings
// file or lies in the database folder.
bool isProgramPath(const QString &canonicalPath);

// Whether path names one of the program's own files, or is a link that
// leads to one (whether that file is there or not), or another name of one.
bool leadsToProgramFile(const QString &path);

// Throws Error unless path may take a new file written there: its folder
// exists, and the name is new, a regular file, or a link, while neither the
// name nor what a link leads to is one of the program's own files. Returns
// the path with its folder resolved.
QString checkTarget(const QString &path);

// Makes a private file with a unique name ".<stem>.XXXXXX" in folder, with a
// shared lock held while the descriptor is open, so that removeLeftovers()
// leaves it alone; sets *path. Throws Error.
int makeLockedTemporary(const QString &folder, const QString &stem, QByteArray *path);

// Removes the regular files of folder whose name matches, that this user
// owns and that no process holds locked: copies left by a killed writer.
void removeLeftovers(const QString &folder, const QRegularExpression &name);

// A file written at an operator's choice: the bytes go to a temporary file
// in the target's folder, which replaces the target only when complete, so a
// failure leaves an existing file as it was. The target is checked when the
// file is made and again before it is put in place.
class OutputFile {
public:
    // Throws Error naming the file.
    explicit OutputFile(const QString &path);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Unbuffered, so a short write shows at once.
    QIODevice &device() { return file_; }
    // A name for a writer that opens the file itself: it leads to the
    // temporary file through its descriptor, whatever is done to the
    // temporary name meanwhile.
    QString descriptorPath() const;
    // Flushes the file, checks the target again and renames the file over it.
    // Throws Error; the target is then as it was.
    void commit();

private:
    QString path_;
    QByteArray temp_;
    int fd_ = -1;
    QFile file_;
    bool committed_ = false;
};

}
