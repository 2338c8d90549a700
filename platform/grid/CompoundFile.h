#pragma once

#include <QByteArrayList>
#include <QString>

class QIODevice;

// An OLE2 compound file, version 3 with 512-byte sectors, whose root storage
// holds a single stream. The stream fills sectors 0.. in order, followed by
// one directory sector, the FAT sectors and, when there are more than 109 FAT
// sectors, the DIFAT sectors.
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

}
