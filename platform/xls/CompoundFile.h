#pragma once

// OLE2 compound files, the container of .xls workbooks: reading a stream, writing one.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// OLE2 compound files. The writer makes version 3 files with 512-byte
// sectors whose root storage holds a single stream: the stream fills sectors
// 0.. in order, followed by one directory sector, the FAT sectors and, when
// there are more than 109 FAT sectors, the DIFAT sectors. The reader takes
// any version 3 or 4 file.
namespace compound {

// Streams shorter than this are padded with zero bytes up to it, so that the
// stream lives in regular sectors and no mini stream is needed.
constexpr qint64 kMiniStreamCutoff = 4096;
constexpr int kSectorSize = 512;

// Size of the stream as stored, and of the whole file, for a stream of
// `streamSize` bytes.
qint64 storedStreamSize(qint64 streamSize);
qint64 fileSize(qint64 streamSize);

// Writes the file with the stream made of `parts` in order. `streamName` has
// at most 31 characters. Throws Error when the device does not take the
// bytes or the stream is too large; the text names no file.
void writeSingleStream(QIODevice &out, const QString &streamName, const QByteArrayList &parts);

struct Stream {
    QString name; // as stored
    QByteArray bytes;
};

// Whether the bytes begin with the compound file signature.
bool hasSignature(QByteArrayView file);

// The first of `names` (compared without regard to letter case) that is a
// stream of the root storage of `file`. Nothing when the file is no compound
// file, has none of these streams, or is damaged: a sector, chain, size or
// directory entry out of bounds, or a chain that loops. Every sector read is
// checked against the bytes there are.
std::optional<Stream> readStream(QByteArrayView file, const QStringList &names);

}
