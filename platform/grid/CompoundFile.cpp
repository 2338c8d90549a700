#include "CompoundFile.h"

#include "core/Error.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

namespace compound {

namespace {

constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;

constexpr int kHeaderDifatEntries = 109;
constexpr int kEntriesPerSector = kSectorSize / 4;     // FAT entries per sector
constexpr int kDifatEntriesPerSector = kEntriesPerSector - 1; // the last is the next link
constexpr int kDirEntrySize = 128;
// Version 3 keeps stream sizes below 2 GB in practice.
constexpr qint64 kMaxStreamSize = 0x7FFFFFFF;

struct Layout {
    quint32 streamSectors = 0;
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;

    quint32 directorySector() const { return streamSectors; }
    quint32 firstFatSector() const { return streamSectors + 1; }
    quint32 firstDifatSector() const { return firstFatSector() + fatSectors; }
    quint32 totalSectors() const { return firstDifatSector() + difatSectors; }

    // The FAT entry of sector s.
    quint32 fatEntry(quint32 s) const
    {
        if (s + 1 < streamSectors)
            return s + 1;
        if (s + 1 == streamSectors || s == directorySector())
            return kEndOfChain;
        if (s < firstDifatSector())
            return kFatSect;
        if (s < totalSectors())
            return kDifSect;
        return kFreeSect;
    }
};

quint64 ceilDiv(quint64 a, quint64 b) { return (a + b - 1) / b; }

Layout layoutFor(qint64 storedSize)
{
    Layout l;
    l.streamSectors = quint32(ceilDiv(quint64(storedSize), kSectorSize));
    // The FAT covers its own sectors and the DIFAT's; grow both until stable.
    for (;;) {
        const quint64 total = quint64(l.streamSectors) + 1 + l.fatSectors + l.difatSectors;
        const auto fat = quint32(ceilDiv(total, kEntriesPerSector));
        const quint32 difat = fat > kHeaderDifatEntries
            ? quint32(ceilDiv(fat - kHeaderDifatEntries, kDifatEntriesPerSector)) : 0;
        if (fat == l.fatSectors && difat == l.difatSectors)
            return l;
        l.fatSectors = fat;
        l.difatSectors = difat;
    }
}

void putU16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void putU32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

class Sink {
public:
    explicit Sink(QIODevice &out) : out_(out) {}
    void write(const char *data, qint64 size)
    {
        if (size > 0 && out_.write(data, size) != size)
            throw Error(QStringLiteral("写入失败：%1").arg(out_.errorString()));
    }
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }

private:
    QIODevice &out_;
};

QByteArray header(const Layout &l)
{
    QByteArray h(kSectorSize, '\0');
    static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    std::copy(signature, signature + 8, h.data());
    putU16(h, 24, 0x003E); // minor version
    putU16(h, 26, 0x0003); // major version
    putU16(h, 28, 0xFFFE); // little-endian byte order mark
    putU16(h, 30, 9);      // sector shift: 512
    putU16(h, 32, 6);      // mini sector shift: 64
    putU32(h, 44, l.fatSectors);
    putU32(h, 48, l.directorySector());
    putU32(h, 56, quint32(kMiniStreamCutoff));
    putU32(h, 60, kEndOfChain); // no mini FAT
    putU32(h, 64, 0);
    putU32(h, 68, l.difatSectors > 0 ? l.firstDifatSector() : kEndOfChain);
    putU32(h, 72, l.difatSectors);
    for (int i = 0; i < kHeaderDifatEntries; ++i)
        putU32(h, 76 + 4 * i, quint32(i) < l.fatSectors ? l.firstFatSector() + quint32(i) : kFreeSect);
    return h;
}

void putDirEntry(QByteArray &b, int at, const QString &name, quint8 type, quint32 child,
                 quint32 start, quint32 size)
{
    for (int i = 0; i < name.size(); ++i)
        putU16(b, at + 2 * i, name.at(i).unicode());
    putU16(b, at + 64, quint16((name.size() + 1) * 2));
    b[at + 66] = char(type);
    b[at + 67] = 1; // black
    putU32(b, at + 68, kNoStream);
    putU32(b, at + 72, kNoStream);
    putU32(b, at + 76, child);
    putU32(b, at + 116, start);
    putU32(b, at + 120, size);
}

QByteArray directory(const QString &streamName, qint64 storedSize)
{
    QByteArray d(kSectorSize, '\0');
    putDirEntry(d, 0, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    putDirEntry(d, kDirEntrySize, streamName, 2, kNoStream, 0, quint32(storedSize));
    // Unused entries: zero but for the sibling and child links.
    for (int e = 2; e < kSectorSize / kDirEntrySize; ++e)
        for (int off = 68; off < 80; off += 4)
            putU32(d, e * kDirEntrySize + off, kNoStream);
    return d;
}

}

qint64 storedStreamSize(qint64 streamSize)
{
    return std::max(streamSize, kMiniStreamCutoff);
}

qint64 fileSize(qint64 streamSize)
{
    return kSectorSize * (1 + qint64(layoutFor(storedStreamSize(streamSize)).totalSectors()));
}

void writeSingleStream(QIODevice &out, const QString &streamName, const QByteArrayList &parts)
{
    Q_ASSERT(!streamName.isEmpty() && streamName.size() <= 31);
    qint64 size = 0;
    for (const QByteArray &p : parts)
        size += p.size();
    const qint64 stored = storedStreamSize(size);
    if (stored > kMaxStreamSize)
        throw Error(QStringLiteral("数据量超过 2 GB，无法存入一个文件。"));
    const Layout l = layoutFor(stored);
    if (l.totalSectors() >= kMaxRegularSector)
        throw Error(QStringLiteral("数据量过大，无法存入一个文件。"));

    Sink sink(out);
    sink.write(header(l));
    for (const QByteArray &p : parts)
        sink.write(p);
    // Zero padding up to the stored size, then to the end of the last sector.
    const qint64 padding = qint64(l.streamSectors) * kSectorSize - size;
    const QByteArray zeros(kSectorSize, '\0');
    for (qint64 left = padding; left > 0; left -= kSectorSize)
        sink.write(zeros.constData(), std::min<qint64>(left, kSectorSize));

    sink.write(directory(streamName, stored));

    QByteArray sector(kSectorSize, '\0');
    for (quint32 f = 0; f < l.fatSectors; ++f) {
        for (int i = 0; i < kEntriesPerSector; ++i)
            putU32(sector, 4 * i, l.fatEntry(f * kEntriesPerSector + quint32(i)));
        sink.write(sector);
    }
    for (quint32 d = 0; d < l.difatSectors; ++d) {
        for (int i = 0; i < kDifatEntriesPerSector; ++i) {
            const quint64 fat = kHeaderDifatEntries + quint64(d) * kDifatEntriesPerSector + quint64(i);
            putU32(sector, 4 * i, fat < l.fatSectors ? l.firstFatSector() + quint32(fat) : kFreeSect);
        }
        putU32(sector, 4 * kDifatEntriesPerSector,
               d + 1 < l.difatSectors ? l.firstDifatSector() + d + 1 : kEndOfChain);
        sink.write(sector);
    }
}

}
