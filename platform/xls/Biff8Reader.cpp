#include "Biff8Reader.h"

#include "BiffRecords.h"
#include "CompoundFile.h"
#include "text/Gbk.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace biff {

namespace {

constexpr int kMaxColumns = 256;

[[noreturn]] void damaged() { throw ReadError(Refusal::Damaged); }

// The body of a record and those of the CONTINUE records right after it,
// read as one run of bytes. Strings that run on into the next piece repeat
// their flags byte there.
class Pieces {
public:
    std::vector<QByteArrayView> parts;

    qsizetype size() const { return parts.empty() ? 0 : parts.front().size(); }
    const char *data() const { return parts.front().data(); }
};

class Cursor {
public:
    explicit Cursor(const Pieces &p, qsizetype from = 0) : parts_(p.parts) { skip(from); }

    quint8 u8()
    {
        settle();
        if (part_ >= parts_.size())
            damaged();
        return quint8(parts_[part_][at_++]);
    }
    quint16 u16()
    {
        const quint16 lo = u8();
        return quint16(lo | (quint16(u8()) << 8));
    }
    quint32 u32()
    {
        const quint32 lo = u16();
        return lo | (quint32(u16()) << 16);
    }
    void skip(qint64 n)
    {
        while (n > 0) {
            settle();
            if (part_ >= parts_.size())
                damaged();
            const qint64 take = std::min<qint64>(n, parts_[part_].size() - at_);
            at_ += take;
            n -= take;
        }
    }

    // `count` characters, one byte (Latin-1) or two (UTF-16LE) each; a piece
    // that begins inside the characters begins with a new flags byte.
    QString chars(qint64 count, bool wide)
    {
        QString out;
        out.reserve(qsizetype(std::min<qint64>(count, 65535)));
        while (count > 0) {
            if (part_ < parts_.size() && at_ == parts_[part_].size()) {
                ++part_;
                at_ = 0;
                if (part_ >= parts_.size() || parts_[part_].isEmpty())
                    damaged();
                wide = parts_[part_][at_++] & 1;
            }
            if (part_ >= parts_.size())
                damaged();
            const QByteArrayView p = parts_[part_];
            const qint64 width = wide ? 2 : 1;
            const qint64 n = std::min<qint64>(count, (p.size() - at_) / width);
            if (n == 0)
                damaged(); // half a character at the end of a piece
            const char *c = p.data() + at_;
            if (wide) {
                const qsizetype from = out.size();
                out.resize(from + qsizetype(n));
                qFromLittleEndian<quint16>(c, n, out.data() + from);
            } else {
                out.append(QLatin1StringView(c, qsizetype(n)));
            }
            at_ += n * width;
            count -= n;
        }
        return out;
    }

    // BIFF8 unicode string: 8- or 16-bit length, flags, optional rich-text
    // and phonetic sizes, characters, then the runs and phonetic data.
    QString unicodeString(bool shortLength)
    {
        const quint16 count = shortLength ? u8() : u16();
        const quint8 flags = u8();
        const quint16 runs = flags & 0x08 ? u16() : 0;
        const quint32 phonetic = flags & 0x04 ? u32() : 0;
        QString s = chars(count, flags & 0x01);
        skip(4 * qint64(runs));
        skip(phonetic);
        return s;
    }

private:
    // Past the end of one piece into the next.
    void settle()
    {
        while (part_ < parts_.size() && at_ >= parts_[part_].size()) {
            ++part_;
            at_ = 0;
        }
    }

    const std::vector<QByteArrayView> &parts_;
    size_t part_ = 0;
    qsizetype at_ = 0;
};

struct Record {
    quint16 type = 0;
    Pieces body;
};

class RecordStream {
public:
    explicit RecordStream(QByteArrayView stream, qint64 from) : s_(stream), at_(from)
    {
        if (from < 0 || from > stream.size())
            damaged();
    }

    // The next record with its CONTINUE records; false at the end of the stream.
    bool next(Record &r)
    {
        if (at_ == s_.size())
            return false;
        r.body.parts.clear();
        r.type = header(r.body);
        while (at_ + 4 <= s_.size() && qFromLittleEndian<quint16>(s_.data() + at_) == record::Continue)
            header(r.body);
        return true;
    }

private:
    quint16 header(Pieces &p)
    {
        if (s_.size() - at_ < 4)
            damaged();
        const quint16 type = qFromLittleEndian<quint16>(s_.data() + at_);
        const quint16 length = qFromLittleEndian<quint16>(s_.data() + at_ + 2);
        if (s_.size() - at_ - 4 < length)
            damaged();
        p.parts.push_back(s_.sliced(at_ + 4, length));
        at_ += 4 + length;
        return type;
    }

    QByteArrayView s_;
    qint64 at_;
};

quint16 u16(const Pieces &p, qsizetype at)
{
    if (p.size() < at + 2)
        damaged();
    return qFromLittleEndian<quint16>(p.data() + at);
}

quint32 u32(const Pieces &p, qsizetype at)
{
    if (p.size() < at + 4)
        damaged();
    return qFromLittleEndian<quint32>(p.data() + at);
}

double f64(const Pieces &p, qsizetype at)
{
    if (p.size() < at + 8)
        damaged();
    return qFromLittleEndian<double>(p.data() + at);
}

double rkValue(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 0x01 ? v / 100 : v;
}

// Bytes of an old workbook's code page.
QString fromCodePage(QByteArrayView bytes, quint16 codePage)
{
    if (codePage == 936)
        return gbk::fromGbk(bytes.toByteArray());
    if (codePage == 1200)
        return QString::fromLatin1(bytes);
    const QByteArray name = codePage == 367 ? QByteArray("ASCII")
        : codePage == 10000 || codePage == 0x8000 ? QByteArray("MACINTOSH")
                                                : "CP" + QByteArray::number(codePage);
    QString text;
    if (!charset::decode(bytes.toByteArray(), name.constData(), &text))
        return QString::fromLatin1(bytes);
    return text;
}

// How a number format shows numbers, by its date and time letters outside
// quoted text, escaped characters and [colour] brackets; the first section
// decides. An "m" is minutes in a format of hours or seconds without days
// or years, months otherwise.
NumberForm formOfFormat(const QString &format)
{
    bool day = false, time = false, month = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'"') {
            const qsizetype end = format.indexOf(u'"', i + 1);
            i = end < 0 ? format.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = format.indexOf(u']', i + 1);
            const QString inside = format.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time.
            if (!inside.isEmpty() && inside.count(inside.at(0)) == inside.size()
                && QStringView(u"hms").contains(inside.at(0)))
                time = true;
            i = end < 0 ? format.size() : end;
        } else if (c == u';') {
            break;
        } else if (format.mid(i, 7).compare(u"general", Qt::CaseInsensitive) == 0) {
            i += 6;
        } else {
            switch (c.toLower().unicode()) {
            case u'y':
            case u'd':
                day = true;
                break;
            case u'h':
            case u's':
                time = true;
                break;
            case u'm':
                month = true;
                break;
            default:
                break;
            }
        }
    }
    if (day)
        return time ? NumberForm::DateTime : NumberForm::Date;
    if (time)
        return NumberForm::Time;
    return month ? NumberForm::Date : NumberForm::Plain;
}

NumberForm formOfBuiltin(quint16 index)
{
    if ((index >= 14 && index <= 17) || (index >= 27 && index <= 31) || index == 36
        || (index >= 50 && index <= 54) || index == 57 || index == 58)
        return NumberForm::Date;
    if ((index >= 18 && index <= 21) || (index >= 32 && index <= 35) || (index >= 45 && index <= 47)
        || index == 55 || index == 56)
        return NumberForm::Time;
    if (index == 22)
        return NumberForm::DateTime;
    return NumberForm::Plain;
}

struct BoundSheet {
    quint32 position = 0;
    quint8 type = 0;
    QString name;
};

class Book {
public:
    explicit Book(QByteArrayView stream) : stream_(stream) {}

    QStringList names()
    {
        readGlobals();
        QStringList out;
        for (const BoundSheet &b : sheets_)
            if (b.type == 0)
                out << b.name;
        return out;
    }

    Sheet read(QStringView sheetName)
    {
        readGlobals();
        const BoundSheet *found = nullptr;
        for (const BoundSheet &b : sheets_) {
            if (b.type == 0 && b.name.compare(sheetName, Qt::CaseInsensitive) == 0) {
                found = &b;
                break;
            }
        }
        if (!found)
            throw ReadError(Refusal::NoSheet);
        Sheet sheet;
        sheet.name = found->name;
        sheet.date1904 = date1904_;
        readSheet(found->position, sheet);
        return sheet;
    }

private:
    QString byteString(Cursor &c, bool shortLength)
    {
        const quint16 n = shortLength ? c.u8() : c.u16();
        QByteArray bytes;
        bytes.reserve(n);
        for (quint16 i = 0; i < n; ++i)
            bytes.append(char(c.u8()));
        return fromCodePage(bytes, codePage_);
    }

    QString string(Cursor &c, bool shortLength)
    {
        return biff8_ ? c.unicodeString(shortLength) : byteString(c, shortLength);
    }

    void readGlobals()
    {
        RecordStream records(stream_, 0);
        Record r;
        if (!records.next(r) || r.type != record::Bof)
            damaged();
        const quint16 fileVersion = u16(r.body, 0);
        if (u16(r.body, 2) != substream::Globals || (fileVersion != version::Biff8 && fileVersion != version::Biff5))
            damaged();
        biff8_ = fileVersion == version::Biff8;
        while (records.next(r)) {
            switch (r.type) {
            case record::Eof:
                return;
            case record::FilePass:
                throw ReadError(Refusal::Encrypted);
            case record::CodePage:
                codePage_ = u16(r.body, 0);
                break;
            case record::DateMode:
                date1904_ = u16(r.body, 0) == 1;
                break;
            case record::Format: {
                // Only the look of numbers depends on a format: one that does
                // not read is unknown, and its numbers are plain.
                Cursor c(r.body);
                std::optional<quint16> index;
                NumberForm form = NumberForm::Plain;
                try {
                    index = c.u16();
                    form = formOfFormat(biff8_ ? c.unicodeString(false) : byteString(c, true));
                } catch (const ReadError &) {
                }
                if (index) {
                    if (formats_.size() <= *index)
                        formats_.resize(size_t(*index) + 1);
                    formats_[*index] = form;
                }
                break;
            }
            case record::Xf:
                xfFormats_.push_back(u16(r.body, 2));
                break;
            case record::BoundSheet: {
                Cursor c(r.body);
                BoundSheet b;
                b.position = c.u32();
                c.u8(); // visibility
                b.type = c.u8();
                b.name = string(c, true);
                sheets_.push_back(std::move(b));
                break;
            }
            case record::Sst:
                if (biff8_)
                    readSst(r.body);
                break;
            default:
                break;
            }
        }
        damaged(); // no EOF
    }

    void readSst(const Pieces &body)
    {
        Cursor c(body);
        c.u32(); // references
        const quint32 count = c.u32();
        // Each string takes at least three bytes.
        qint64 bytes = 0;
        for (const QByteArrayView &p : body.parts)
            bytes += p.size();
        if (quint64(count) * 3 > quint64(bytes))
            damaged();
        sst_.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            sst_.push_back(c.unicodeString(false));
    }

    static constexpr quint16 kNoXf = 0xFFFF;

    NumberForm formOfXf(quint16 xf) const
    {
        if (xf == kNoXf || xf >= xfFormats_.size())
            return NumberForm::Plain;
        const quint16 format = xfFormats_[xf];
        if (format < formats_.size() && formats_[format])
            return *formats_[format];
        return formOfBuiltin(format);
    }

    void put(Sheet &sheet, Cell cell)
    {
        if (cell.col >= kMaxColumns)
            damaged();
        sheet.rowCount = std::max(sheet.rowCount, int(cell.row) + 1);
        sheet.columnCount = std::max(sheet.columnCount, int(cell.col) + 1);
        sheet.cells.push_back(std::move(cell));
    }

    Cell number(quint16 row, quint16 col, quint16 xf, double value, bool formula = false) const
    {
        Cell c;
        c.row = row;
        c.col = col;
        c.kind = CellKind::Number;
        c.form = std::isfinite(value) ? formOfXf(xf) : NumberForm::Plain;
        c.number = value;
        c.formula = formula;
        return c;
    }

    static Cell text(quint16 row, quint16 col, QString value, bool formula = false)
    {
        Cell c;
        c.row = row;
        c.col = col;
        c.text = std::move(value);
        c.formula = formula;
        return c;
    }

    void readSheet(quint32 position, Sheet &sheet)
    {
        RecordStream records(stream_, position);
        Record r;
        if (!records.next(r) || r.type != record::Bof || u16(r.body, 2) != substream::Worksheet)
            damaged();
        int depth = 1;
        // A formula with a text result is followed by a STRING record.
        constexpr size_t kNone = size_t(-1);
        size_t pendingString = kNone;
        while (records.next(r)) {
            if (r.type == record::Bof) {
                ++depth; // an embedded chart
                continue;
            }
            if (r.type == record::Eof) {
                if (--depth == 0)
                    return;
                continue;
            }
            if (depth > 1)
                continue;
            const Pieces &b = r.body;
            switch (r.type) {
            case record::Number:
                put(sheet, number(u16(b, 0), u16(b, 2), u16(b, 4), f64(b, 6)));
                break;
            case record::Rk:
                put(sheet, number(u16(b, 0), u16(b, 2), u16(b, 4), rkValue(u32(b, 6))));
                break;
            case record::MulRk: {
                if (b.size() < 6 || (b.size() - 6) % 6 != 0)
                    damaged();
                const quint16 row = u16(b, 0);
                const quint16 first = u16(b, 2);
                const qsizetype n = (b.size() - 6) / 6;
                if (u16(b, 4 + 6 * n) != first + n - 1)
                    damaged();
                for (qsizetype i = 0; i < n; ++i)
                    put(sheet, number(row, quint16(first + i), u16(b, 4 + 6 * i), rkValue(u32(b, 6 + 6 * i))));
                break;
            }
            case record::Label:
            case record::RString: {
                Cursor c(b, 6);
                put(sheet, text(u16(b, 0), u16(b, 2), biff8_ ? c.unicodeString(false) : byteString(c, false)));
                break;
            }
            case record::LabelSst: {
                const quint32 index = u32(b, 6);
                if (index >= sst_.size())
                    damaged();
                put(sheet, text(u16(b, 0), u16(b, 2), sst_[index]));
                break;
            }
            case record::BoolErr: {
                if (b.size() < 8)
                    damaged();
                Cell c;
                c.row = u16(b, 0);
                c.col = u16(b, 2);
                c.code = quint8(b.data()[6]);
                c.kind = b.data()[7] ? CellKind::Error : CellKind::Boolean;
                if (c.kind == CellKind::Boolean && c.code > 1)
                    damaged();
                put(sheet, c);
                break;
            }
            case record::Formula:
            case record::FormulaBiff3:
            case record::FormulaBiff4: {
                const quint16 row = u16(b, 0);
                const quint16 col = u16(b, 2);
                const quint16 xf = u16(b, 4);
                pendingString = kNone;
                if (u16(b, 12) != 0xFFFF) {
                    put(sheet, number(row, col, xf, f64(b, 6), true));
                    break;
                }
                const quint8 type = quint8(b.data()[6]);
                const quint8 value = quint8(b.data()[8]);
                Cell c = text(row, col, QString(), true);
                switch (type) {
                case 0: // text, in the STRING record that follows
                    pendingString = sheet.cells.size();
                    break;
                case 1:
                    if (value > 1)
                        damaged();
                    c.kind = CellKind::Boolean;
                    c.code = value;
                    break;
                case 2:
                    c.kind = CellKind::Error;
                    c.code = value;
                    break;
                case 3: // empty text
                    break;
                default:
                    damaged();
                }
                put(sheet, c);
                break;
            }
            case record::String: {
                if (pendingString == kNone)
                    break;
                Cursor c(b);
                sheet.cells[pendingString].text = string(c, false);
                pendingString = kNone;
                break;
            }
            // Cells of Excel 2.x records, which some writers still put in
            // later sheets; their formats are not looked up.
            case record::IntegerBiff2:
                put(sheet, number(u16(b, 0), u16(b, 2), kNoXf, u16(b, 7)));
                break;
            case record::NumberBiff2:
                put(sheet, number(u16(b, 0), u16(b, 2), kNoXf, f64(b, 7)));
                break;
            case record::LabelBiff2: {
                Cursor c(b, 7);
                put(sheet, text(u16(b, 0), u16(b, 2), byteString(c, true)));
                break;
            }
            case record::BoolErrBiff2: {
                if (b.size() < 9)
                    damaged();
                Cell c;
                c.row = u16(b, 0);
                c.col = u16(b, 2);
                c.code = quint8(b.data()[7]);
                c.kind = b.data()[8] ? CellKind::Error : CellKind::Boolean;
                if (c.kind == CellKind::Boolean && c.code > 1)
                    damaged();
                put(sheet, c);
                break;
            }
            default:
                break;
            }
        }
        damaged(); // no EOF
    }

    QByteArrayView stream_;
    bool biff8_ = true;
    bool date1904_ = false;
    quint16 codePage_ = 1252;
    std::vector<std::optional<NumberForm>> formats_; // by index; set where a FORMAT record gives it
    std::vector<quint16> xfFormats_;
    std::vector<BoundSheet> sheets_;
    std::vector<QString> sst_;
};

// A workbook of Excel 2.x to 4.0 is a bare record stream beginning with its BOF.
bool isOldWorkbook(QByteArrayView file)
{
    if (file.size() < 4)
        return false;
    const quint16 type = qFromLittleEndian<quint16>(file.data());
    return type == record::BofBiff2 || type == record::BofBiff3 || type == record::BofBiff4
        || type == record::Bof;
}

QByteArray workbookStream(QByteArrayView file)
{
    if (!compound::hasSignature(file))
        throw ReadError(isOldWorkbook(file) ? Refusal::OldFormat : Refusal::Damaged);
    std::optional<compound::Stream> stream
        = compound::readStream(file, {QStringLiteral("Workbook"), QStringLiteral("Book")});
    if (!stream)
        damaged();
    return std::move(stream->bytes);
}

}

Sheet readSheet(QByteArrayView file, QStringView sheetName)
{
    const QByteArray stream = workbookStream(file);
    return Book(stream).read(sheetName);
}

QStringList sheetNames(QByteArrayView file)
{
    const QByteArray stream = workbookStream(file);
    return Book(stream).names();
}

QString errorText(std::uint8_t code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#ERR%1").arg(code);
    }
}

std::optional<QDateTime> dateTimeOf(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return std::nullopt;
    auto seconds = qint64(std::llround(serial * 86400.0));
    qint64 day = seconds / 86400;
    seconds %= 86400;
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(day);
    } else {
        // Excel counts a 1900-02-29 as day 60.
        if (day < 1 || day == 60)
            return std::nullopt;
        date = QDate(1899, 12, day < 60 ? 31 : 30).addDays(day);
    }
    if (date.year() > 9999)
        return std::nullopt;
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)));
}

}
