/*
 * Writes a compound file holding a single stream, and reads a named stream back out of a compound
 * file held in memory. On the write side, layoutFor places the stream's sectors first, then one
 * directory sector, then the FAT and DIFAT sectors. writeSingleStream emits header, stream,
 * padding, directory, FAT and DIFAT in that order through Sink, which throws Error on any short
 * write. On the read side, Reader::open must succeed before stream(): it checks the header, then
 * builds the FAT from the header's DIFAT and the DIFAT chain, then the directory, then the mini
 * stream and mini FAT. Any inconsistency makes readStream return nothing.
 */
#include "CompoundFile.h"

#include "core/Error.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace compound {

namespace {

constexpr QByteArrayView kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;

constexpr int kHeaderDifatEntries = 109;
// With the 512-byte sectors the header announces (shift 9), each FAT sector holds 128 entries.
constexpr int kEntriesPerSector = kSectorSize / 4;     // FAT entries per sector
constexpr int kDifatEntriesPerSector = kEntriesPerSector - 1; // the last is the next link
constexpr int kDirEntrySize = 128;

// Header fields, by byte offset.
constexpr int kHdrFatSectors = 44;
constexpr int kHdrFirstDirSector = 48;
constexpr int kHdrMiniCutoff = 56;
constexpr int kHdrFirstMiniFatSector = 60;
constexpr int kHdrMiniFatSectors = 64;
constexpr int kHdrFirstDifatSector = 68;
constexpr int kHdrDifatSectors = 72;
constexpr int kHdrDifat = 76; // the first 109 FAT sector numbers

// Directory entry fields, by byte offset.
constexpr int kDirNameBytes = 64;
constexpr int kDirType = 66;
constexpr int kDirColour = 67;
constexpr int kDirLeft = 68;
constexpr int kDirRight = 72;
constexpr int kDirChild = 76;
constexpr int kDirStart = 116;
constexpr int kDirSize = 120;
constexpr int kDirSizeHigh = 124;
// Version 3 keeps stream sizes below 2 GB in practice.
constexpr qint64 kMaxStreamSize = 0x7FFFFFFF;

// Sector numbers in file order: sectors 0 to streamSectors - 1 hold the stream, then comes one
// directory sector, then the FAT sectors, then the DIFAT sectors. The header is not numbered.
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
        // Each stream sector links to the next one. The last stream sector and the single
        // directory sector end their chains. Sector numbers past totalSectors() are only reached
        // by the padding entries of the last FAT sector, and those are free.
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

// Example with storedSize 5000: there are 10 stream sectors. The first pass counts 11 sectors,
// which needs 1 FAT sector. The second pass counts 12 sectors, still 1 FAT sector and no DIFAT, so
// the loop stops. Sector 10 is the directory, sector 11 the FAT, and there are 12 sectors in all.
Layout layoutFor(qint64 storedSize)
{
    Layout l;
    l.streamSectors = quint32(ceilDiv(quint64(storedSize), kSectorSize));
    // The FAT covers its own sectors and the DIFAT's; grow both until stable.
    for (;;) {
        const quint64 total = quint64(l.streamSectors) + 1 + l.fatSectors + l.difatSectors;
        const auto fat = quint32(ceilDiv(total, kEntriesPerSector));
        // The header holds the first 109 FAT sector numbers. Only FAT sectors beyond those need
        // DIFAT sectors, each holding 127 numbers.
        const quint32 difat = fat > kHeaderDifatEntries
            ? quint32(ceilDiv(fat - kHeaderDifatEntries, kDifatEntriesPerSector)) : 0;
        // The counts only grow from one pass to the next, so the loop stops once adding FAT or
        // DIFAT sectors no longer needs another sector to describe them.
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
        // A device that takes fewer bytes than asked counts as a failure. The message blames a
        // full disk, and the device's error string goes in as the detail.
        if (size > 0 && out_.write(data, size) != size)
            throw Error(QStringLiteral("写入失败，磁盘可能已满。"), out_.errorString());
    }
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }

private:
    QIODevice &out_;
};

// The header is one sector of zeros with the fields filled in. Fields left zero include the clock
// and transaction fields and the reserved bytes.
QByteArray header(const Layout &l)
{
    QByteArray h(kSectorSize, '\0');
    std::copy(kSignature.begin(), kSignature.end(), h.data());
    putU16(h, 24, 0x003E); // minor version
    putU16(h, 26, 0x0003); // major version
    putU16(h, 28, 0xFFFE); // little-endian byte order mark
    putU16(h, 30, 9);      // sector shift: 512
    putU16(h, 32, 6);      // mini sector shift: 64
    putU32(h, kHdrFatSectors, l.fatSectors);
    putU32(h, kHdrFirstDirSector, l.directorySector());
    putU32(h, kHdrMiniCutoff, quint32(kMiniStreamCutoff));
    // Stored streams are never below the mini stream cutoff, so the file has no mini FAT and no
    // mini stream.
    putU32(h, kHdrFirstMiniFatSector, kEndOfChain); // no mini FAT
    putU32(h, kHdrMiniFatSectors, 0);
    putU32(h, kHdrFirstDifatSector, l.difatSectors > 0 ? l.firstDifatSector() : kEndOfChain);
    putU32(h, kHdrDifatSectors, l.difatSectors);
    // Header DIFAT slots past the FAT sector count are marked free.
    for (int i = 0; i < kHeaderDifatEntries; ++i)
        putU32(h, kHdrDifat + 4 * i, quint32(i) < l.fatSectors ? l.firstFatSector() + quint32(i) : kFreeSect);
    return h;
}

// Writes a directory entry into a buffer that is already zeroed. The UTF-16 name is therefore
// followed by a zero terminator, which the length field counts: "Workbook" gives 18 bytes.
// Creation and modification times stay zero.
void putDirEntry(QByteArray &b, int at, const QString &name, quint8 type, quint32 child,
                 quint32 start, quint32 size)
{
    for (int i = 0; i < name.size(); ++i)
        putU16(b, at + 2 * i, name.at(i).unicode());
    putU16(b, at + kDirNameBytes, quint16((name.size() + 1) * 2));
    b[at + kDirType] = char(type);
    b[at + kDirColour] = 1; // black
    putU32(b, at + kDirLeft, kNoStream);
    putU32(b, at + kDirRight, kNoStream);
    putU32(b, at + kDirChild, child);
    putU32(b, at + kDirStart, start);
    putU32(b, at + kDirSize, size);
}

QByteArray directory(const QString &streamName, qint64 storedSize)
{
    QByteArray d(kSectorSize, '\0');
    // The root is type 5, its child is entry 1 (the single stream), and its size is 0 because
    // there is no mini stream.
    putDirEntry(d, 0, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    // A stream entry of type 2 starts at sector 0, since stream sectors come first in the layout.
    // Its size fits 32 bits because writeSingleStream refuses anything above kMaxStreamSize.
    putDirEntry(d, kDirEntrySize, streamName, 2, kNoStream, 0, quint32(storedSize));
    // Unused entries: zero but for the sibling and child links.
    for (int e = 2; e < kSectorSize / kDirEntrySize; ++e)
        for (int off = kDirLeft; off <= kDirChild; off += 4)
            putU32(d, e * kDirEntrySize + off, kNoStream);
    return d;
}

}

// A stream shorter than the cutoff would be looked for in the mini stream, which this writer never
// makes. Padding it up to the cutoff keeps it in regular sectors.
qint64 storedStreamSize(qint64 streamSize)
{
    return std::max(streamSize, kMiniStreamCutoff);
}

// The extra 1 is the header sector in front of the numbered sectors.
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
    // From here the stream is treated as its stored size. Bytes past the real data are zeros, and
    // the directory records the stored size.
    const qint64 stored = storedStreamSize(size);
    if (stored > kMaxStreamSize)
        throw Error(QStringLiteral("数据量超过 2 GB，无法存入一个文件。"));
    const Layout l = layoutFor(stored);
    // Sector numbers from kMaxRegularSector up are reserved markers, so no sector may take one.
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
            // DIFAT sector d holds the FAT sector numbers from 109 + 127·d onwards. For example,
            // the first DIFAT sector starts with FAT sector index 109.
            const quint64 fat = kHeaderDifatEntries + quint64(d) * kDifatEntriesPerSector + quint64(i);
            putU32(sector, 4 * i, fat < l.fatSectors ? l.firstFatSector() + quint32(fat) : kFreeSect);
        }
        // The last word of each DIFAT sector links to the next DIFAT sector. The last one ends the
        // chain.
        putU32(sector, 4 * kDifatEntriesPerSector,
               d + 1 < l.difatSectors ? l.firstDifatSector() + d + 1 : kEndOfChain);
        sink.write(sector);
    }
}

namespace {

// Reads a compound file held in memory. Every failure is "damaged": the
// caller learns only that there is no stream.
class Reader {
public:
    explicit Reader(QByteArrayView file) : file_(file) {}

    bool open()
    {
        // The header sector must be complete before any header field is read.
        if (!hasSignature(file_) || file_.size() < kSectorSize)
            return false;
        if (u16(28) != 0xFFFE)
            return false;
        const quint16 major = u16(26);
        const quint16 shift = u16(30);
        // Only version 3 with 512-byte sectors or version 4 with 4096-byte sectors is accepted,
        // and both need 64-byte mini sectors. readMiniChain relies on that size.
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || u16(32) != 6)
            return false;
        sectorSize_ = 1u << shift;
        // Checked again because a version 4 header takes a whole 4096-byte sector.
        if (file_.size() < qint64(sectorSize_))
            return false;
        // Counts the sectors after the header, including a last sector that is cut short. For
        // example, a 1636-byte file with 512-byte sectors has 1124 bytes after the header, which
        // is 3 sectors: 2 full and 1 of 100 bytes.
        sectorCount_ = quint32(std::min<qint64>((file_.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_,
                                                 kMaxRegularSector));
        miniCutoff_ = u32(kHdrMiniCutoff);
        return readFat() && readDirectory() && readMiniFat();
    }

    std::optional<Stream> stream(const QStringList &names)
    {
        // Root's children form a tree through the left, right and child links
        // of each entry; only the entries reached from the root's child link
        // are its streams.
        std::vector<bool> seen(entries_.size(), false);
        // readDirectory only succeeds with at least one entry whose first entry is a root of type
        // 5, so entries_[0] exists.
        std::vector<quint32> todo{entries_[0].child};
        std::optional<quint32> found;
        // A lower rank means an earlier name in the list. A match is taken only when it ranks
        // better than the current best, so among equal names the first one reached wins.
        int foundRank = names.size();
        while (!todo.empty()) {
            const quint32 id = todo.back();
            todo.pop_back();
            if (id == kNoStream)
                continue;
            // A bad link fails the whole lookup, even when a match has already been found.
            if (id >= entries_.size() || seen[id])
                return std::nullopt; // a link out of bounds, or a loop
            seen[id] = true;
            const Entry &e = entries_[id];
            todo.push_back(e.left);
            todo.push_back(e.right);
            if (e.type != 2)
                continue;
            for (int rank = 0; rank < foundRank; ++rank) {
                if (e.name.compare(names.at(rank), Qt::CaseInsensitive) == 0) {
                    found = id;
                    foundRank = rank;
                    break;
                }
            }
        }
        if (!found)
            return std::nullopt;
        const Entry &e = entries_[*found];
        Stream out{e.name, {}};
        // Streams below the cutoff are read in 64-byte pieces from the mini stream. Larger ones
        // are read in regular sectors through the FAT.
        const bool ok = e.size < miniCutoff_ ? readMiniChain(e.start, e.size, out.bytes)
                                             : readChain(fat_, e.start, e.size, out.bytes);
        if (!ok)
            return std::nullopt;
        return out;
    }

private:
    struct Entry {
        QString name;
        quint8 type = 0;
        quint32 left = kNoStream, right = kNoStream, child = kNoStream;
        quint32 start = kEndOfChain;
        quint64 size = 0;
    };

    quint16 u16(qint64 at) const { return qFromLittleEndian<quint16>(file_.data() + at); }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(file_.data() + at); }

    // Bytes of sector s that are in the file: a last sector may be cut short.
    QByteArrayView sector(quint32 s) const
    {
        if (s >= sectorCount_)
            return {};
        // Sector s sits after the header, so it begins at byte (s + 1) times the sector size.
        const qint64 at = qint64(s + 1) * sectorSize_;
        return file_.sliced(at, std::min<qint64>(sectorSize_, file_.size() - at));
    }

    bool readFat()
    {
        // The header's count of FAT sectors decides how many numbers are taken: first from the 109
        // header slots, then from the DIFAT chain.
        const quint32 fatSectors = u32(kHdrFatSectors);
        // Every FAT sector is a sector of the file.
        if (fatSectors == 0 || fatSectors > sectorCount_)
            return false;
        std::vector<quint32> fatList;
        fatList.reserve(fatSectors);
        for (int i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(kHdrDifat + 4 * i));
        quint32 difat = u32(kHdrFirstDifatSector);
        const quint32 perDifat = sectorSize_ / 4 - 1;
        std::vector<bool> seen(sectorCount_, false);
        while (fatList.size() < fatSectors) {
            // The DIFAT chain must stay inside the file and visit no sector twice. A loop would
            // otherwise never end.
            if (difat >= sectorCount_ || seen[difat])
                return false;
            seen[difat] = true;
            const QByteArrayView d = sector(difat);
            if (d.size() < qsizetype(sectorSize_))
                return false;
            for (quint32 i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
                fatList.push_back(qFromLittleEndian<quint32>(d.data() + 4 * i));
            // The last word of a DIFAT sector is the next DIFAT sector.
            difat = qFromLittleEndian<quint32>(d.data() + 4 * perDifat);
        }
        fat_.reserve(size_t(fatSectors) * (sectorSize_ / 4));
        for (quint32 s : fatList) {
            const QByteArrayView f = sector(s);
            // A FAT sector that is cut short at the end of the file is refused, so every FAT entry
            // comes from real bytes.
            if (f.size() < qsizetype(sectorSize_))
                return false;
            for (quint32 i = 0; i < sectorSize_ / 4; ++i)
                fat_.push_back(qFromLittleEndian<quint32>(f.data() + 4 * i));
        }
        return true;
    }

    // The sectors of the chain starting at `start` in `table`: its first
    // `count` sectors, or with count 0 all up to its end. False when the
    // chain leaves the table, ends early or comes back to a sector.
    static bool chain(const std::vector<quint32> &table, quint32 start, quint64 count, std::vector<quint32> &out)
    {
        out.clear();
        std::vector<bool> seen(table.size(), false);
        // With count 0, the walk is capped at the table size. A chain cannot be longer than that
        // without revisiting a sector, which the seen check rejects.
        const quint64 limit = count > 0 ? count : table.size();
        quint32 s = start;
        while (out.size() < limit) {
            // Leaving the table is only the proper end of a chain of unknown length, and only when
            // the link is the end-of-chain marker.
            if (s >= table.size())
                return count == 0 && s == kEndOfChain;
            if (seen[s])
                return false;
            seen[s] = true;
            out.push_back(s);
            s = table[s];
        }
        // With a count, the chain may go on past the sectors taken. Without one, the walk must
        // have stopped on the end-of-chain marker.
        return count > 0 || s == kEndOfChain;
    }

    // `size` bytes of the chain starting at `start`; false when the chain is
    // too short, too long, loops or leaves the file.
    bool readChain(const std::vector<quint32> &table, quint32 start, quint64 size, QByteArray &out) const
    {
        const quint64 needed = (size + sectorSize_ - 1) / sectorSize_;
        // Refusing sizes larger than the whole file keeps a bad size from forcing a huge
        // allocation.
        if (size > quint64(file_.size()))
            return false;
        std::vector<quint32> sectors;
        if (needed > 0 && !chain(table, start, needed, sectors))
            return false;
        out.resize(qsizetype(size));
        quint64 at = 0;
        for (quint32 s : sectors) {
            const QByteArrayView bytes = sector(s);
            const quint64 n = std::min<quint64>(sectorSize_, size - at);
            // Only the last sector of the file may be short, and it still has to cover the bytes
            // wanted from it.
            if (quint64(bytes.size()) < n)
                return false;
            std::copy_n(bytes.data(), n, out.data() + at);
            at += n;
        }
        return true;
    }

    bool readDirectory()
    {
        std::vector<quint32> sectors;
        // The directory chain has no stored length, so it is followed to its end-of-chain marker.
        if (!chain(fat_, u32(kHdrFirstDirSector), 0, sectors) || sectors.empty())
            return false;
        const quint32 perSector = sectorSize_ / kDirEntrySize;
        for (quint32 s : sectors) {
            const QByteArrayView d = sector(s);
            if (d.size() < qsizetype(sectorSize_))
                return false;
            for (quint32 i = 0; i < perSector; ++i) {
                const char *p = d.data() + i * kDirEntrySize;
                Entry e;
                const quint16 nameBytes = qFromLittleEndian<quint16>(p + kDirNameBytes);
                e.type = quint8(p[kDirType]);
                // An unused entry (type 0) may hold any name length. Such an entry keeps an empty
                // name.
                const bool nameFits = nameBytes <= 64 && nameBytes % 2 == 0;
                if (e.type != 0 && !nameFits)
                    return false;
                // The stored length counts the terminating zero: 18 bytes make 8 characters.
                const int chars = nameFits && nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
                for (int c = 0; c < chars; ++c)
                    e.name.append(QChar(qFromLittleEndian<quint16>(p + 2 * c)));
                e.left = qFromLittleEndian<quint32>(p + kDirLeft);
                e.right = qFromLittleEndian<quint32>(p + kDirRight);
                e.child = qFromLittleEndian<quint32>(p + kDirChild);
                e.start = qFromLittleEndian<quint32>(p + kDirStart);
                e.size = qFromLittleEndian<quint32>(p + kDirSize);
                // Version 3 may leave garbage in the high half of the size.
                if (sectorSize_ != kSectorSize)
                    e.size |= quint64(qFromLittleEndian<quint32>(p + kDirSizeHigh)) << 32;
                entries_.push_back(std::move(e));
            }
        }
        return entries_[0].type == 5;
    }

    bool readMiniFat()
    {
        const Entry &root = entries_[0];
        // A root of size 0 means there is no mini stream. The mini FAT is then left empty, and any
        // small stream fails in readMiniChain.
        if (root.size == 0)
            return true;
        // The mini stream is the root entry's chain in the regular FAT.
        if (!readChain(fat_, root.start, root.size, miniStream_))
            return false;
        const quint32 miniFatSectors = u32(kHdrMiniFatSectors);
        if (miniFatSectors > sectorCount_)
            return false;
        QByteArray table;
        // The mini FAT is read as whole sectors, each 4-byte entry naming the next mini sector.
        if (!readChain(fat_, u32(kHdrFirstMiniFatSector), quint64(miniFatSectors) * sectorSize_, table))
            return false;
        miniFat_.resize(size_t(table.size() / 4));
        for (size_t i = 0; i < miniFat_.size(); ++i)
            miniFat_[i] = qFromLittleEndian<quint32>(table.constData() + 4 * i);
        return true;
    }

    bool readMiniChain(quint32 start, quint64 size, QByteArray &out) const
    {
        constexpr quint32 kMini = 64;
        if (size > quint64(miniStream_.size()))
            return false;
        const quint64 needed = (size + kMini - 1) / kMini;
        std::vector<quint32> sectors;
        if (needed > 0 && !chain(miniFat_, start, needed, sectors))
            return false;
        out.resize(qsizetype(size));
        quint64 at = 0;
        for (quint32 s : sectors) {
            // Mini sector s starts at byte 64 times s of the mini stream.
            const quint64 from = quint64(s) * kMini;
            const quint64 n = std::min<quint64>(kMini, size - at);
            if (from + n > quint64(miniStream_.size()))
                return false;
            std::copy_n(miniStream_.constData() + from, n, out.data() + at);
            at += n;
        }
        return true;
    }

    QByteArrayView file_;
    quint32 sectorSize_ = kSectorSize;
    quint32 sectorCount_ = 0;
    quint32 miniCutoff_ = quint32(kMiniStreamCutoff);
    std::vector<quint32> fat_;
    std::vector<quint32> miniFat_;
    std::vector<Entry> entries_;
    QByteArray miniStream_;
};

}

bool hasSignature(QByteArrayView file)
{
    // Only the 8-byte signature is compared, so this says nothing about the rest of the file.
    return file.startsWith(kSignature);
}

std::optional<Stream> readStream(QByteArrayView file, const QStringList &names)
{
    // Reader keeps only a view of the bytes, so the file must stay alive while open and stream
    // run. Both finish within this call.
    Reader reader(file);
    if (!reader.open())
        return std::nullopt;
    return reader.stream(names);
}

}
