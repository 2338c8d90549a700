#pragma once

// Damaged copies of .xls workbooks for the reader's fuzz tests: bytes
// flipped, words set to edge values, record lengths changed, records cut or
// dropped, the file cut short. Half the cases damage the workbook stream and
// wrap it in a sound compound file again, so that the records are reached;
// the other half damage the compound file itself. Header only, so that the
// sanitizer build can use it without the test support library.

#include "xls/CompoundFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <optional>
#include <vector>

namespace xlsfuzz {

// A small fixed generator: the same seed gives the same cases everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    // 0 <= below(n) < n, for n > 0.
    std::uint64_t below(std::uint64_t n) { return next() % n; }

private:
    std::uint64_t s_;
};

inline quint32 edgeValue(Random &r, qsizetype size)
{
    const quint32 values[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                              0x7FFFFFFF, 0x80000000, 0xFFFFFFFA, 0xFFFFFFFC, 0xFFFFFFFD, 0xFFFFFFFE,
                              0xFFFFFFFF, quint32(size), quint32(size / 2), quint32(size + 1)};
    return values[r.below(sizeof values / sizeof values[0])];
}

// Where each record of a BIFF stream begins, as far as its lengths go.
inline std::vector<qsizetype> recordOffsets(const QByteArray &stream)
{
    std::vector<qsizetype> out;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        out.push_back(at);
        at += 4 + qFromLittleEndian<quint16>(stream.constData() + at + 2);
    }
    return out;
}

inline void damageBytes(QByteArray &b, Random &r)
{
    if (b.isEmpty())
        return;
    switch (r.below(6)) {
    case 0: // flip a few bits
        for (std::uint64_t n = 1 + r.below(8); n > 0; --n)
            b[qsizetype(r.below(quint64(b.size())))] ^= char(1 << r.below(8));
        break;
    case 1: // a random byte
        b[qsizetype(r.below(quint64(b.size())))] = char(r.below(256));
        break;
    case 2: { // an edge value in a 16- or 32-bit word
        if (b.size() < 4)
            break;
        const qsizetype at = qsizetype(r.below(quint64(b.size() - 3)));
        const quint32 v = edgeValue(r, b.size());
        if (r.below(2))
            qToLittleEndian<quint16>(quint16(v), b.data() + at);
        else
            qToLittleEndian<quint32>(v, b.data() + at);
        break;
    }
    case 3: // cut short
        b.truncate(qsizetype(r.below(quint64(b.size()))));
        break;
    case 4: { // a run of bytes dropped
        const qsizetype at = qsizetype(r.below(quint64(b.size())));
        b.remove(at, qsizetype(1 + r.below(64)));
        break;
    }
    default: { // a run of bytes repeated
        const qsizetype at = qsizetype(r.below(quint64(b.size())));
        const qsizetype n = std::min<qsizetype>(b.size() - at, qsizetype(1 + r.below(64)));
        b.insert(at, b.mid(at, n));
        break;
    }
    }
}

inline void damageRecords(QByteArray &s, Random &r)
{
    const std::vector<qsizetype> records = recordOffsets(s);
    if (records.empty()) {
        damageBytes(s, r);
        return;
    }
    const qsizetype at = records[r.below(records.size())];
    const quint16 length = qFromLittleEndian<quint16>(s.constData() + at + 2);
    switch (r.below(6)) {
    case 0: // a length changed
        qToLittleEndian<quint16>(quint16(r.below(2) ? edgeValue(r, s.size()) : length + int(r.below(9)) - 4),
                                 s.data() + at + 2);
        break;
    case 1: // a record cut short, its length kept
        s.remove(at + 4, std::min<qsizetype>(s.size() - at - 4, qsizetype(1 + r.below(std::max<int>(length, 1)))));
        break;
    case 2: // a record dropped
        s.remove(at, std::min<qsizetype>(s.size() - at, 4 + length));
        break;
    case 3: { // a byte of a record's body
        if (length > 0 && at + 4 + length <= s.size())
            s[at + 4 + qsizetype(r.below(length))] = char(r.below(256));
        break;
    }
    case 4: { // a word of a record's body set to an edge value
        if (length >= 4 && at + 4 + length <= s.size()) {
            const qsizetype w = at + 4 + qsizetype(r.below(quint64(length - 3)));
            if (r.below(2))
                qToLittleEndian<quint16>(quint16(edgeValue(r, s.size())), s.data() + w);
            else
                qToLittleEndian<quint32>(edgeValue(r, s.size()), s.data() + w);
        }
        break;
    }
    default: // the stream cut at a record
        s.truncate(at + qsizetype(r.below(5)));
        break;
    }
}

// The workbook stream of a sound file, or nothing.
inline std::optional<QByteArray> workbookStream(const QByteArray &file)
{
    const auto stream = compound::readStream(file, {QStringLiteral("Workbook"), QStringLiteral("Book")});
    if (!stream)
        return std::nullopt;
    return stream->bytes;
}

// Case `n` made from `file`, whose workbook stream is `stream`.
inline QByteArray mutate(const QByteArray &file, const QByteArray &stream, std::uint64_t n)
{
    Random r(n);
    if (r.below(2) == 0) {
        QByteArray s = stream;
        for (std::uint64_t k = 1 + r.below(3); k > 0; --k) {
            if (r.below(3) == 0)
                damageBytes(s, r);
            else
                damageRecords(s, r);
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        compound::writeSingleStream(buffer, QStringLiteral("Workbook"), {s});
        return out;
    }
    QByteArray f = file;
    for (std::uint64_t k = 1 + r.below(3); k > 0; --k) {
        // The header and directory are where most of a compound file's
        // lengths and links are.
        if (r.below(2) == 0 && f.size() >= 512) {
            QByteArray head = f.left(512);
            damageBytes(head, r);
            f = head + f.mid(512);
        } else {
            damageBytes(f, r);
        }
    }
    return f;
}

}
