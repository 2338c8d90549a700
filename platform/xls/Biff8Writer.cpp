#include "Biff8Writer.h"

#include "BiffRecords.h"
#include "CompoundFile.h"
#include "core/Error.h"
#include "core/ProgramFiles.h"

#include <QBuffer>
#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>

using namespace biff;

namespace {

// Largest record body; longer data goes on in CONTINUE records.
constexpr int kMaxRecordBody = 8224;
// The first cell XF; 0-14 are style XFs.
constexpr quint16 kCellXf = 15;
// Width in pixels of a digit in the default font (宋体 12 pt at 96 dpi),
// the unit of column widths.
constexpr int kDigitPixels = 8;

// A BIFF record stream being built.
class Records {
public:
    QByteArray bytes;

    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v) { put(v); }
    void u32(quint32 v) { put(v); }
    void f64(double v) { put(v); }

    // Starts a record; returns where its body begins, for end().
    qsizetype begin(quint16 type)
    {
        u16(type);
        u16(0);
        return bytes.size();
    }
    void end(qsizetype body)
    {
        const qsizetype length = bytes.size() - body;
        Q_ASSERT(length <= kMaxRecordBody);
        qToLittleEndian(quint16(length), bytes.data() + body - 2);
    }
    qsizetype room(qsizetype body) const { return kMaxRecordBody - (bytes.size() - body); }

    // Characters [from, from + n) of s, one byte each or UTF-16LE.
    void chars(const QString &s, qsizetype from, qsizetype n, bool wide)
    {
        const qsizetype at = bytes.size();
        if (wide) {
            bytes.resize(at + 2 * n);
            qToLittleEndian<quint16>(s.utf16() + from, n, bytes.data() + at);
        } else {
            bytes.resize(at + n);
            char *out = bytes.data() + at;
            for (qsizetype i = 0; i < n; ++i)
                out[i] = char(s.at(from + i).unicode());
        }
    }

    void raw(const char *data, qsizetype size) { bytes.append(data, size); }

    // ShortXLUnicodeString: 8-bit length, flags, characters.
    void shortString(const QString &s)
    {
        const bool w = wide(s);
        u8(quint8(s.size()));
        u8(w ? 1 : 0);
        chars(s, 0, s.size(), w);
    }

    static bool wide(const QString &s)
    {
        return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0xFF; });
    }

private:
    template<typename T>
    void put(T v)
    {
        char b[sizeof(T)];
        qToLittleEndian(v, b);
        bytes.append(b, sizeof(T));
    }
};

void bof(Records &r, quint16 type)
{
    const auto b = r.begin(record::Bof);
    r.u16(version::Biff8);
    r.u16(type);
    r.u16(0x0DBB); // build
    r.u16(0x07CC); // year
    r.u32(0);      // file history
    r.u32(0x06);   // lowest BIFF version
    r.end(b);
}

void eof(Records &r) { r.end(r.begin(record::Eof)); }

void fonts(Records &r)
{
    // Five: Excel expects fonts 0-3 and 5 (index 4 is never used).
    for (int i = 0; i < 5; ++i) {
        const auto b = r.begin(record::Font);
        r.u16(240);    // 12 pt in twips
        r.u16(0);      // not italic, not struck out
        r.u16(0x7FFF); // automatic colour
        r.u16(400);    // normal weight
        r.u16(0);      // no super/subscript
        r.u8(0);       // not underlined
        r.u8(0);       // family: any
        r.u8(134);     // GB2312 character set
        r.u8(0);
        r.shortString(QStringLiteral("宋体"));
        r.end(b);
    }
}

void xf(Records &r, quint16 font, quint16 format, bool style, quint8 usedAttributes)
{
    const auto b = r.begin(record::Xf);
    r.u16(font);
    r.u16(format);
    // Locked; a style XF has no parent (0xFFF), a cell XF has the Normal style.
    r.u16(style ? 0xFFF5 : 0x0001);
    r.u8(0x20); // general horizontal, bottom vertical alignment
    r.u8(0);    // no rotation
    r.u8(0);    // no indent
    r.u8(usedAttributes);
    r.u32(0);      // no borders
    r.u32(0);
    r.u16(0x20C0); // pattern colours: system foreground and background
    r.end(b);
}

void xfs(Records &r)
{
    // The built-in layout Excel writes: 15 style XFs, the default cell XF,
    // then the styles Comma, Comma [0], Currency, Currency [0] and Percent.
    xf(r, 0, 0, true, 0x00);
    for (int i = 1; i < 15; ++i)
        xf(r, i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, true, 0xF4);
    xf(r, 0, 0, false, 0x00);
    for (quint16 format : {43, 41, 44, 42, 9})
        xf(r, 1, format, true, 0xF8);
}

void styles(Records &r)
{
    struct Builtin {
        quint16 xf;
        quint8 style;
    };
    for (Builtin s : {Builtin{16, 3}, Builtin{17, 6}, Builtin{18, 4}, Builtin{19, 7},
                      Builtin{0, 0}, Builtin{20, 5}}) {
        const auto b = r.begin(record::Style);
        r.u16(0x8000 | s.xf);
        r.u8(s.style);
        r.u8(0xFF); // no outline level
        r.end(b);
    }
}

// An SST entry: 16-bit length, flags, characters.
void appendSstEntry(QByteArray &out, const QString &s)
{
    Records r;
    r.bytes.swap(out);
    const bool wide = Records::wide(s);
    r.u16(quint16(s.size()));
    r.u8(wide ? 1 : 0);
    r.chars(s, 0, s.size(), wide);
    r.bytes.swap(out);
}

qsizetype sstEntrySize(const char *entry)
{
    return 3 + qFromLittleEndian<quint16>(entry) * (entry[2] & 1 ? 2 : 1);
}

// SST with the entries, CONTINUE records where it passes the record size,
// and EXTSST with the stream positions of every bucket's first string. The
// stream position of r.bytes[0] is 0.
void sharedStrings(Records &r, const QByteArray &data, const std::vector<std::uint32_t> &offsets,
                   quint32 references)
{
    const auto count = quint32(offsets.size());
    const quint32 perBucket = std::max<quint32>(8, (count + 127) / 128);
    struct Bucket {
        quint32 streamPos;
        quint16 recordOffset;
    };
    std::vector<Bucket> buckets;

    auto body = r.begin(record::Sst);
    r.u32(references);
    r.u32(count);
    auto continueRecord = [&] {
        r.end(body);
        body = r.begin(record::Continue);
    };
    for (quint32 i = 0; i < count; ++i) {
        const char *entry = data.constData() + offsets[i];
        const qsizetype length = qFromLittleEndian<quint16>(entry);
        const quint8 flags = quint8(entry[2]);
        const int charSize = flags & 1 ? 2 : 1;
        const char *chars = entry + 3;
        // A surrogate pair stays in one record: a reader decodes each
        // record's characters on their own.
        auto isHighSurrogate = [&](qsizetype pos) {
            return charSize == 2 && pos + 1 < length
                && QChar::isHighSurrogate(qFromLittleEndian<quint16>(chars + 2 * pos));
        };
        // The length and flags stay with the first character.
        const int firstChar = length == 0 ? 0 : isHighSurrogate(0) ? 2 * charSize : charSize;
        if (r.room(body) < 3 + firstChar)
            continueRecord();
        if (i % perBucket == 0)
            buckets.push_back({quint32(r.bytes.size()), quint16(r.bytes.size() - body + 4)});
        r.raw(entry, 3);
        for (qsizetype pos = 0;;) {
            qsizetype n = std::min<qsizetype>(length - pos, r.room(body) / charSize);
            if (n > 0 && pos + n < length && isHighSurrogate(pos + n - 1))
                --n;
            r.raw(chars + pos * charSize, n * charSize);
            pos += n;
            if (pos == length)
                break;
            // A continued string repeats its flags.
            continueRecord();
            r.u8(flags);
        }
    }
    r.end(body);

    body = r.begin(record::ExtSst);
    r.u16(quint16(perBucket));
    for (const Bucket &b : buckets) {
        r.u32(b.streamPos);
        r.u16(b.recordOffset);
        r.u16(0);
    }
    r.end(body);
}

QString cellName(int row, int col)
{
    return QStringLiteral("第 %1 行第 %2 列").arg(row + 1).arg(col + 1);
}

}

Biff8Writer::Biff8Writer(QString sheetName) : sheetName_(std::move(sheetName))
{
    const bool valid = !sheetName_.isEmpty() && sheetName_.size() <= 31
        && !sheetName_.startsWith(u'\'') && !sheetName_.endsWith(u'\'')
        && std::none_of(sheetName_.begin(), sheetName_.end(), [](QChar c) {
               return QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20;
           });
    if (!valid)
        throw Error(QStringLiteral("工作表名称“%1”无效：应有 1 到 31 个字符，不含 [ ] : * ? / \\，"
                                   "首尾不是 '。").arg(sheetName_));
}

void Biff8Writer::checkCell(int row, int col)
{
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
        throw Error(QStringLiteral("%1超出 Excel 97-2003 工作表的范围（最多 %2 行、%3 列）。")
                        .arg(cellName(row, col)).arg(kMaxRows).arg(kMaxColumns));
}

Biff8Writer::Cell &Biff8Writer::cellAt(int row, int col)
{
    checkCell(row, col);
    if (rows_.size() <= size_t(row))
        rows_.resize(size_t(row) + 1);
    std::vector<Cell> &cells = rows_[size_t(row)];
    if (cells.empty() || cells.back().col < col) {
        cells.emplace_back();
        cells.back().col = std::uint16_t(col);
        return cells.back();
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell &c, int value) { return c.col < value; });
    if (it->col != col) {
        it = cells.emplace(it);
        it->col = std::uint16_t(col);
    }
    return *it;
}

void Biff8Writer::clearCell(int row, int col)
{
    checkCell(row, col);
    if (size_t(row) >= rows_.size())
        return;
    std::vector<Cell> &cells = rows_[size_t(row)];
    const auto it = std::find_if(cells.begin(), cells.end(), [col](const Cell &c) { return c.col == col; });
    if (it != cells.end())
        cells.erase(it);
}

void Biff8Writer::setCell(int row, int col, const QString &text)
{
    if (text.isEmpty()) {
        clearCell(row, col);
        return;
    }
    if (text.size() > kMaxTextLength)
        throw Error(QStringLiteral("%1的文字有 %2 个字符，超过 Excel 单元格的上限 %3 个字符。")
                        .arg(cellName(row, col)).arg(text.size()).arg(kMaxTextLength));
    checkCell(row, col);
    const std::uint32_t index = internText(text);
    Cell &cell = cellAt(row, col);
    cell.kind = Kind::Text;
    cell.sst = index;
}

QByteArrayView Biff8Writer::sstEntry(std::uint32_t index) const
{
    const char *entry = sstData_.constData() + sstOffsets_[index];
    return QByteArrayView(entry, sstEntrySize(entry));
}

std::uint32_t Biff8Writer::internText(const QString &text)
{
    // At most half the slots in use.
    if (sstSlots_.size() < 2 * (sstOffsets_.size() + 1)) {
        std::vector<std::uint32_t> table(std::max<size_t>(1024, 2 * sstSlots_.size()), 0);
        const size_t mask = table.size() - 1;
        for (std::uint32_t k = 0; k < sstOffsets_.size(); ++k) {
            size_t i = qHash(sstEntry(k)) & mask;
            while (table[i] != 0)
                i = (i + 1) & mask;
            table[i] = k + 1;
        }
        sstSlots_.swap(table);
    }
    // The entry goes on the end and is taken back if it is there already.
    if (sstData_.size() > 0x7FFF0000)
        throw Error(QStringLiteral("文字总量超过 2 GB，无法存入一个工作簿。"));
    const auto at = std::uint32_t(sstData_.size());
    appendSstEntry(sstData_, text);
    const QByteArrayView entry(sstData_.constData() + at, sstData_.size() - at);
    const size_t mask = sstSlots_.size() - 1;
    for (size_t i = qHash(entry) & mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = sstSlots_[i];
        if (slot == 0) {
            sstSlots_[i] = std::uint32_t(sstOffsets_.size()) + 1;
            sstOffsets_.push_back(at);
            return std::uint32_t(sstOffsets_.size() - 1);
        }
        if (sstEntry(slot - 1) == entry) {
            sstData_.truncate(at);
            return slot - 1;
        }
    }
}

void Biff8Writer::setCell(int row, int col, double value)
{
    if (!std::isfinite(value))
        throw Error(QStringLiteral("%1的数值不是有限的数，Excel 无法保存。").arg(cellName(row, col)));
    Cell &cell = cellAt(row, col);
    cell.kind = Kind::Number;
    cell.number = value;
}

void Biff8Writer::setColumnWidth(int col, int pixels)
{
    if (col < 0 || col >= kMaxColumns)
        throw Error(QStringLiteral("第 %1 列超出 Excel 97-2003 工作表的范围（最多 %2 列）。")
                        .arg(col + 1).arg(kMaxColumns));
    if (widths_.size() <= size_t(col))
        widths_.resize(size_t(col) + 1, 0);
    // 1/256 of a digit's width, at most 255 digits.
    widths_[size_t(col)] = pixels <= 0 ? 0 : std::uint16_t(std::min(pixels, 255 * kDigitPixels) * 256 / kDigitPixels);
}

QByteArray Biff8Writer::globals() const
{
    quint32 references = 0;
    for (const auto &cells : rows_)
        for (const Cell &c : cells)
            references += c.kind == Kind::Text;

    Records r;
    bof(r, substream::Globals);
    auto b = r.begin(record::CodePage);
    r.u16(1200); // UTF-16
    r.end(b);

    b = r.begin(record::Window1);
    for (quint16 v : {360, 270, 14940, 9150, 0x0038, 0, 0, 1, 600})
        r.u16(v);
    r.end(b);

    fonts(r);
    xfs(r);
    styles(r);

    // The sheet's stream position is patched in once the globals are complete.
    b = r.begin(record::BoundSheet);
    const qsizetype sheetPosAt = r.bytes.size();
    r.u32(0);
    r.u8(0); // visible
    r.u8(0); // worksheet
    r.shortString(sheetName_);
    r.end(b);

    sharedStrings(r, sstData_, sstOffsets_, references);
    eof(r);
    qToLittleEndian(quint32(r.bytes.size()), r.bytes.data() + sheetPosAt);
    return r.bytes;
}

QByteArray Biff8Writer::sheet() const
{
    size_t cellCount = 0;
    int firstRow = -1, lastRow = -1, firstCol = kMaxColumns, lastCol = -1;
    for (size_t row = 0; row < rows_.size(); ++row) {
        const auto &cells = rows_[row];
        if (cells.empty())
            continue;
        cellCount += cells.size();
        if (firstRow < 0)
            firstRow = int(row);
        lastRow = int(row);
        firstCol = std::min<int>(firstCol, cells.front().col);
        lastCol = std::max<int>(lastCol, cells.back().col);
    }

    Records r;
    r.bytes.reserve(qsizetype(cellCount) * 18 + 4096);
    bof(r, substream::Worksheet);

    for (size_t col = 0; col < widths_.size(); ++col) {
        if (widths_[col] == 0)
            continue;
        const auto b = r.begin(record::ColInfo);
        r.u16(quint16(col));
        r.u16(quint16(col));
        r.u16(widths_[col]);
        r.u16(kCellXf);
        r.u16(0); // shown, no outline
        r.u16(0);
        r.end(b);
    }

    auto b = r.begin(record::Dimensions);
    if (lastRow < 0) {
        r.u32(0);
        r.u32(0);
        r.u16(0);
        r.u16(0);
    } else {
        r.u32(quint32(firstRow));
        r.u32(quint32(lastRow) + 1);
        r.u16(quint16(firstCol));
        r.u16(quint16(lastCol + 1));
    }
    r.u16(0);
    r.end(b);

    for (size_t row = 0; row < rows_.size(); ++row) {
        for (const Cell &c : rows_[row]) {
            b = r.begin(c.kind == Kind::Text ? record::LabelSst : record::Number);
            r.u16(quint16(row));
            r.u16(c.col);
            r.u16(kCellXf);
            if (c.kind == Kind::Text)
                r.u32(c.sst);
            else
                r.f64(c.number);
            r.end(b);
        }
    }

    b = r.begin(record::Window2);
    r.u16(0x06B6); // grid, headers, zeros, outline symbols; selected and shown
    r.u16(0);      // top row
    r.u16(0);      // left column
    r.u16(64);     // default gridline colour
    for (int i = 0; i < 5; ++i)
        r.u16(0);
    r.end(b);
    eof(r);
    return r.bytes;
}

void Biff8Writer::write(QIODevice &out) const
{
    compound::writeSingleStream(out, QStringLiteral("Workbook"), {globals(), sheet()});
}

QByteArray Biff8Writer::toBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}

void Biff8Writer::save(const QString &path) const
{
    programfiles::OutputFile file(path);
    try {
        write(file.device());
    } catch (const Error &e) {
        throw Error(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), e.message()), e.detail());
    }
    file.commit();
}
