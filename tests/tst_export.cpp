/*
 * Tests the grid exports (tab-separated text, CSV, HTML, RTF and XLS) and the BIFF8 workbook
 * writer by writing files into temporary folders and reading them back. The data comes from
 * TableSource, a fixed table such as memberList with characters that each format must escape, or
 * from GeneratedSource, which computes each cell from its row and column. An XLS file is checked
 * at three levels: workbookStream walks the compound file's sectors, FAT and directory; checkBiff
 * walks the BIFF records and shared strings; and the cells are read both by the project's biff
 * reader and by python3-xlrd in a child process, then compared with xlsCellsOf through
 * firstDifference. Failure paths go through errorOf, which turns a thrown Error into its message.
 */
#include "core/Error.h"
#include "xls/Biff8Reader.h"
#include "xls/Biff8Writer.h"
#include "xls/BiffRecords.h"
#include "xls/CompoundFile.h"
#include "grid/ExportSource.h"
#include "grid/ExportWriters.h"
#include "text/Gbk.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextTable>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <limits>

namespace {

namespace record = biff::record;
namespace substream = biff::substream;

// ---------------------------------------------------------------- sources

struct Cell {
    // The text as the grid shows it; when isNumber is set, the XLS export writes number instead,
    // while the text exports still use the text.
    QString text;
    bool isNumber = false;
    double number = 0;
};

// Keeps both forms of the value, for example num(133.33, "133.33").
Cell num(double value, const QString &shown) { return Cell{shown, true, value}; }

// The width is in pixels; the RTF test turns it into twips at 15 per pixel.
struct Column {
    QString title;
    int width;
    Qt::Alignment alignment;
};

// Plain data with no bounds checks, so every row must hold one Cell for each column.
class TableSource : public ExportSource {
public:
    QList<Column> columns;
    QList<QList<Cell>> rows;

    int columnCount() const override { return int(columns.size()); }
    QString title(int c) const override { return columns[c].title; }
    int columnWidth(int c) const override { return columns[c].width; }
    Qt::Alignment alignment(int c) const override { return columns[c].alignment; }
    int rowCount() const override { return int(rows.size()); }
    QString text(int r, int c) const override { return rows[r][c].text; }
    bool isNumber(int r, int c) const override { return rows[r][c].isNumber; }
    double number(int r, int c) const override { return rows[r][c].number; }
};

// 300 characters, Chinese and Latin in turn.
QString longText()
{
    // Even positions take the Latin letter 'a' + i % 26 and odd positions take 字, so the text
    // starts "a字c字e…" and wraps back to 'a' at i = 26. At 300 characters it is longer than the
    // 255-character LABEL limit.
    QString s;
    for (int i = 0; i < 300; ++i)
        s += i % 2 ? QChar(u'字') : QChar(u'a' + i % 26);
    return s;
}

// A member list with the characters that each kind of file must escape.
TableSource memberList()
{
    // The rows cover quotes and commas, an empty cell, leading and trailing blanks, the
    // 300-character text, a character outside the BMP, and brace, backslash and HTML characters.
    // The last row's amount is a text rather than a number.
    TableSource s;
    s.columns = {{QStringLiteral("卡号"), 60, Qt::AlignLeft | Qt::AlignVCenter},
                 {QStringLiteral("姓名"), 80, Qt::AlignLeft | Qt::AlignVCenter},
                 {QStringLiteral("备注"), 200, Qt::AlignLeft | Qt::AlignVCenter},
                 {QStringLiteral("消费金额"), 90, Qt::AlignRight | Qt::AlignVCenter}};
    s.rows = {
        {{QStringLiteral("0001")}, {QStringLiteral("张三")}, {QStringLiteral("O'Brien, \"VIP\"")},
         num(133.33, QStringLiteral("133.33"))},
        {{QStringLiteral("0002")}, {QStringLiteral("李四")}, {QString()}, num(-2.5, QStringLiteral("-2.5"))},
        {{QStringLiteral("0003")}, {QStringLiteral(" 王五 ")}, {longText()}, num(3, QStringLiteral("3"))},
        {{QStringLiteral("0004")}, {QStringLiteral("𠀀六")}, {QStringLiteral("{括号}\\反斜杠 &lt; & <b>")},
         {QStringLiteral("免单")}},
    };
    return s;
}

// The source's texts, title row first.
QList<QStringList> textsOf(const ExportSource &s)
{
    // One list per row, with the titles as row 0, so rowCount + 1 lists in all.
    QList<QStringList> out;
    QStringList titles;
    for (int c = 0; c < s.columnCount(); ++c)
        titles << s.title(c);
    out << titles;
    for (int r = 0; r < s.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < s.columnCount(); ++c)
            row << s.text(r, c);
        out << row;
    }
    return out;
}

// Rows made up on demand: numbers, Chinese and Latin texts, all different.
class GeneratedSource : public ExportSource {
public:
    // In column c % 3 == 0 the cell is the number r * 1.5 + c, for example 6 at r = 2, c = 3.
    // Column 1 holds a Chinese text and column 2 a Latin-1 text with é. Every text includes r and
    // c, so no two cells are equal.
    GeneratedSource(int rows, int columns) : rows_(rows), columns_(columns) {}

    int columnCount() const override { return columns_; }
    QString title(int c) const override { return QStringLiteral("列%1").arg(c); }
    int columnWidth(int) const override { return 100; }
    Qt::Alignment alignment(int) const override { return Qt::AlignLeft; }
    int rowCount() const override { return rows_; }
    QString text(int r, int c) const override
    {
        switch (c % 3) {
        case 0:
            return QString::number(number(r, c));
        case 1:
            return QStringLiteral("会员%1号第%2列消费积分记录备注说明文字内容测试").arg(r).arg(c);
        default:
            return QStringLiteral("member %1 column %2 with a longer Latin-1 text: café").arg(r).arg(c);
        }
    }
    bool isNumber(int, int c) const override { return c % 3 == 0; }
    double number(int r, int c) const override { return r * 1.5 + c; }

private:
    int rows_;
    int columns_;
};

// ---------------------------------------------------------------- files

QByteArray readAll(const QString &path)
{
    // Returns an empty array when the file cannot be opened, which looks the same as an empty
    // file.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QStringList filesIn(const QString &dir)
{
    // Hidden files are listed too, so a temporary file left behind by a writer would show up.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Cells as the workbook reader reads them: null, QString for text, double
// for numbers; any other kind of cell becomes a text naming its kind.
struct XlsSheet {
    // Empty on success; when set, the other fields may be only partly filled.
    QString error;
    QString name;
    unsigned rows = 0;
    unsigned short columns = 0;
    QList<QVariantList> cells;
};

// Requires exactly one sheet. Cells become a grid of rows × columns, null by default; text cells
// become QString, plain numbers become double, and every other kind becomes "<cell kind N>" so
// that it fails the comparison. Any std::exception ends up in error.
XlsSheet readXls(const QString &path)
{
    XlsSheet sheet;
    try {
        const QByteArray bytes = readAll(path);
        const QStringList names = biff::sheetNames(bytes);
        if (names.size() != 1)
            throw std::runtime_error("sheet count");
        const biff::Sheet read = biff::readSheet(bytes, names.first());
        sheet.name = read.name;
        sheet.rows = unsigned(read.rowCount);
        sheet.columns = (unsigned short)(read.columnCount);
        for (unsigned r = 0; r < sheet.rows; ++r)
            sheet.cells << QVariantList(read.columnCount);
        for (const biff::Cell &c : read.cells) {
            // Each cell is placed by its row and column, so the reader's row and column counts
            // must cover every cell it returns.
            QVariant &v = sheet.cells[c.row][c.col];
            if (c.kind == biff::CellKind::Text)
                v = c.text;
            else if (c.kind == biff::CellKind::Number && c.form == biff::NumberForm::Plain)
                v = c.number;
            else
                v = QStringLiteral("<cell kind %1>").arg(int(c.kind));
        }
    } catch (const std::exception &e) {
        sheet.error = QString::fromUtf8(e.what());
    }
    return sheet;
}

// The same, as python3-xlrd reads the file: a reader that is not ours.
XlsSheet readXlsWithXlrd(const QString &path)
{
    // Empty and blank cells become None, and short rows are padded with None up to the sheet's
    // column count, so each row has ncols entries.
    static const char *script = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
if book.nsheets != 1:
    raise SystemExit('sheet count %d' % book.nsheets)
sh = book.sheet_by_index(0)
def value(c):
    if c.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return None
    if c.ctype in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER):
        return c.value
    return '<cell kind %d>' % c.ctype
rows = [[value(sh.cell(r, c)) if c < sh.row_len(r) else None for c in range(sh.ncols)] for r in range(sh.nrows)]
json.dump({'name': sh.name, 'columns': sh.ncols, 'rows': rows}, sys.stdout)
)";
    XlsSheet sheet;
    // Uses /usr/bin/python3 when it exists and otherwise the first python3 on PATH.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable("python3");
    QProcess p;
    p.start(python, {"-c", QString::fromUtf8(script), path});
    // A timeout after 120 s, a crash or a non-zero exit (including the script's own sheet-count
    // exit) all become an error carrying xlrd's stderr.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        sheet.error = QStringLiteral("xlrd (python3-xlrd) failed: ") + QString::fromUtf8(p.readAllStandardError());
        return sheet;
    }
    const QJsonObject read = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    sheet.name = read["name"].toString();
    sheet.columns = (unsigned short)(read["columns"].toInt());
    for (const QJsonValue &row : read["rows"].toArray()) {
        QVariantList cells;
        for (const QJsonValue &v : row.toArray())
            cells << (v.isNull() ? QVariant() : v.isDouble() ? QVariant(v.toDouble()) : QVariant(v.toString()));
        sheet.cells << cells;
    }
    sheet.rows = unsigned(sheet.cells.size());
    return sheet;
}

// What the XLS export of a source holds: titles, then numbers where the
// source has them, texts elsewhere, empty texts as blank cells.
QList<QVariantList> xlsCellsOf(const ExportSource &s)
{
    // Blank cells are null, so memberList's empty remark expects an empty cell, while 免单 in the
    // amount column stays a text because that cell is not a number.
    QList<QVariantList> out;
    QVariantList titles;
    for (int c = 0; c < s.columnCount(); ++c)
        titles << s.title(c);
    out << titles;
    for (int r = 0; r < s.rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < s.columnCount(); ++c) {
            if (s.isNumber(r, c))
                row << s.number(r, c);
            else if (s.text(r, c).isEmpty())
                row << QVariant();
            else
                row << s.text(r, c);
        }
        out << row;
    }
    return out;
}

// The first difference between two cell tables, or an empty text.
QString firstDifference(const QList<QVariantList> &actual, const QList<QVariantList> &expected)
{
    // Compares row counts, then each row's length, then each cell's type and value, so a double
    // 3.0 and a text "3" differ. Texts in the message are cut to 40 characters.
    if (actual.size() != expected.size())
        return QStringLiteral("%1 rows instead of %2").arg(actual.size()).arg(expected.size());
    for (qsizetype r = 0; r < actual.size(); ++r) {
        if (actual[r].size() != expected[r].size())
            return QStringLiteral("row %1: %2 cells instead of %3").arg(r).arg(actual[r].size()).arg(expected[r].size());
        for (qsizetype c = 0; c < actual[r].size(); ++c) {
            const QVariant &a = actual[r][c];
            const QVariant &e = expected[r][c];
            if (a.metaType() != e.metaType() || a != e)
                return QStringLiteral("cell %1,%2: <%3> (%4) instead of <%5> (%6)")
                    .arg(r).arg(c).arg(a.toString().left(40), QLatin1String(a.typeName()),
                                       e.toString().left(40), QLatin1String(e.typeName()));
        }
    }
    return QString();
}

// ------------------------------------------ compound file and BIFF checks

quint16 u16At(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
// Little-endian reads at a byte offset; the caller must keep the offset inside the array.
quint32 u32At(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// Special FAT entry values of the compound file format: a sector used by the DIFAT, a sector of
// the FAT itself, the end of a chain, and a free sector.
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;

// Checks the compound file's allocation: every sector belongs to exactly
// one of the stream, the directory, the FAT or the DIFAT and is marked so.
// Returns the "Workbook" stream, or sets *error.
QByteArray workbookStream(const QByteArray &file, QString *error, int *difatSectors)
{
    // Sets *error and returns an empty array, so every failure path reads as a single return.
    auto fail = [&](const QString &why) {
        *error = why;
        return QByteArray();
    };
    // At least the 512-byte header plus one sector, and a whole number of sectors.
    if (file.size() < 1024 || file.size() % 512 != 0)
        return fail(QStringLiteral("file size %1 is not a whole number of sectors").arg(file.size()));
    // Header checks: the signature, major version 3, the little-endian byte-order mark, a sector
    // shift of 9 (2^9 = 512 bytes) and a mini stream cutoff of 4096.
    if (!file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || u16At(file, 26) != 3
        || u16At(file, 28) != 0xFFFE || u16At(file, 30) != 9 || u32At(file, 56) != 4096)
        return fail(QStringLiteral("not a version 3 header with 512-byte sectors"));
    // The sectors after the header; for example, a 3072-byte file has 5 sectors, numbered 0 to 4.
    const quint32 sectors = quint32(file.size() / 512 - 1);
    // Sector s starts at byte 512 * (s + 1), since the header takes the first 512 bytes.
    auto sector = [&](quint32 s) { return file.mid(512 + qsizetype(s) * 512, 512); };

    // The header gives the FAT sector count at offset 44 and the DIFAT sector count at offset 72;
    // the header itself lists the first 109 FAT sectors from offset 76.
    const quint32 fatCount = u32At(file, 44);
    *difatSectors = int(u32At(file, 72));
    QList<quint32> fatSectors;
    for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i)
        fatSectors << u32At(file, 76 + 4 * i);
    QList<quint32> difat;
    // The DIFAT chain starts at header offset 68. Each DIFAT sector lists up to 127 more FAT
    // sectors, and its last 4 bytes, at 508, point to the next one. A link outside the file, or
    // one more link than declared, fails, which also stops a looping chain.
    for (quint32 d = u32At(file, 68); d != kEndOfChain; d = u32At(sector(d), 508)) {
        if (d >= sectors || difat.size() >= *difatSectors)
            return fail(QStringLiteral("DIFAT chain broken at %1").arg(d));
        difat << d;
        for (int i = 0; i < 127 && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << u32At(sector(d), 4 * i);
    }
    // Both counts must match exactly: the DIFAT sectors walked and the FAT sectors found.
    if (difat.size() != *difatSectors || quint32(fatSectors.size()) != fatCount)
        return fail(QStringLiteral("DIFAT lists %1 of %2 FAT sectors").arg(fatSectors.size()).arg(fatCount));
    // Each FAT sector maps 128 sectors, so fatCount * 128 must reach every sector in the file.
    if (fatCount * 128 < sectors)
        return fail(QStringLiteral("FAT too short"));

    QList<quint32> fat;
    for (quint32 f : fatSectors) {
        if (f >= sectors)
            return fail(QStringLiteral("FAT sector %1 outside the file").arg(f));
        const QByteArray s = sector(f);
        for (int i = 0; i < 128; ++i)
            fat << u32At(s, 4 * i);
    }
    // Counts how many owners claim each sector. owner[x]++ yields the old count, so a second claim
    // fails at once.
    QList<int> owner(sectors, 0);
    for (quint32 f : fatSectors) {
        if (fat[f] != kFatSect || owner[f]++)
            return fail(QStringLiteral("FAT sector %1 not marked FATSECT").arg(f));
    }
    for (quint32 d : difat) {
        if (fat[d] != kDifSect || owner[d]++)
            return fail(QStringLiteral("DIFAT sector %1 not marked DIFSECT").arg(d));
    }
    // FAT entries past the end of the file must be marked free.
    for (qsizetype s = sectors; s < fat.size(); ++s)
        if (fat[s] != kFreeSect)
            return fail(QStringLiteral("FAT entry %1 beyond the file is not free").arg(s));

    // Follows the FAT from first until end of chain, appending each sector. A sector outside the
    // file or one already claimed ends it with false, which also catches cycles and shared
    // sectors.
    auto chain = [&](quint32 first, QByteArray *data) {
        for (quint32 s = first; s != kEndOfChain; s = fat[s]) {
            if (s >= sectors || owner[s]++)
                return false;
            *data += sector(s);
        }
        return true;
    };
    QByteArray dir;
    // The directory chain starts at header offset 48 and must hold at least two 128-byte entries,
    // the root and the Workbook stream.
    if (!chain(u32At(file, 48), &dir) || dir.size() < 256)
        return fail(QStringLiteral("directory chain broken"));
    // An entry's name is UTF-16 at its start, and offset 64 holds its length in bytes including
    // the terminator; for example, 18 bytes gives 8 characters. qMax keeps a zero length from
    // going negative.
    auto entryName = [&](int e) {
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(dir.constData() + 128 * e),
                                  qMax(0, u16At(dir, 128 * e + 64) / 2 - 1));
    };
    // Byte 66 of an entry is its type, which is 5 for the root; the Workbook entry below must be
    // 2, a stream.
    if (entryName(0) != QLatin1String("Root Entry") || dir[66] != 5)
        return fail(QStringLiteral("no root entry"));
    // The root's child id at offset 76 must lead straight to the Workbook entry.
    const quint32 child = u32At(dir, 76);
    if (child >= quint32(dir.size() / 128) || entryName(int(child)) != QLatin1String("Workbook")
        || dir[128 * int(child) + 66] != 2)
        return fail(QStringLiteral("root has no Workbook stream"));
    // Offset 120 holds the stream's size and offset 116 its first sector. A size below 4096 would
    // place the stream in the mini stream, which this check rejects.
    const quint32 size = u32At(dir, 128 * child + 120);
    if (size < 4096)
        return fail(QStringLiteral("stream of %1 bytes would be in the mini stream").arg(size));
    QByteArray stream;
    // The chain must be the size rounded up to whole sectors; for example, 4097 bytes needs 9
    // sectors, which is 4608 bytes.
    if (!chain(u32At(dir, 128 * child + 116), &stream) || stream.size() != qsizetype((size + 511) / 512 * 512))
        return fail(QStringLiteral("stream chain broken or of the wrong length"));
    // After the FAT, DIFAT, directory and stream have been claimed, a sector that belongs to
    // nothing fails.
    if (owner.contains(0))
        return fail(QStringLiteral("sector %1 belongs to nothing").arg(owner.indexOf(0)));
    // The padding in the last sector is cut off.
    return stream.left(size);
}

// Checks the BIFF records: sizes within 8224 bytes, the sheet's position in
// BOUNDSHEET, the shared strings across CONTINUE records against EXTSST,
// and nothing but zeros after the last EOF. Gives the shared strings.
QString checkBiff(const QByteArray &stream, QStringList *sst)
{
    struct Record {
        qsizetype at;
        quint16 type;
        QByteArray body;
    };
    QList<Record> records;
    qsizetype pos = 0;
    int eofs = 0;
    // Reads records (2-byte type, 2-byte length, then the body) until the second EOF, which ends
    // the worksheet after the globals.
    while (eofs < 2) {
        if (pos + 4 > stream.size())
            return QStringLiteral("stream ends before the second EOF");
        const quint16 type = u16At(stream, pos);
        const quint16 length = u16At(stream, pos + 2);
        // 8224 bytes is the largest body allowed; a record that runs past the stream also fails.
        if (length > 8224 || pos + 4 + length > stream.size())
            return QStringLiteral("record %1 at %2 has length %3").arg(type, 0, 16).arg(pos).arg(length);
        records.append({pos, type, stream.mid(pos + 4, length)});
        eofs += type == record::Eof;
        pos += 4 + length;
    }
    // Whatever follows the last EOF, up to the end of the stream, must be zero padding.
    if (stream.mid(pos).count('\0') != stream.size() - pos)
        return QStringLiteral("bytes other than padding after the last EOF");
    // The BOF body's word at offset 2 gives the substream type.
    if (records.first().type != record::Bof || u16At(records.first().body, 2) != substream::Globals)
        return QStringLiteral("does not start with a globals BOF");

    for (qsizetype i = 0; i < records.size(); ++i) {
        const Record &r = records[i];
        if (r.type == record::BoundSheet) {
            // BOUNDSHEET's first 4 bytes hold the stream position of the sheet's BOF; it must be
            // the start of a record, and that record must be a worksheet BOF.
            const quint32 sheetAt = u32At(r.body, 0);
            const auto bof = std::find_if(records.begin(), records.end(),
                                          [&](const Record &x) { return x.at == sheetAt; });
            if (bof == records.end() || bof->type != record::Bof || u16At(bof->body, 2) != substream::Worksheet)
                return QStringLiteral("BOUNDSHEET points at %1, not at a worksheet BOF").arg(sheetAt);
        }
        if (r.type != record::Sst)
            continue;
        // Walk the strings; note where each begins (stream position, offset in its record).
        QList<std::pair<quint32, quint16>> starts;
        // The SST body holds the unique string count at offset 4, and its strings begin at offset
        // 8. rec and off track the current record and the position inside it.
        qsizetype rec = i, off = 8;
        const quint32 unique = u32At(r.body, 4);
        for (quint32 s = 0; s < unique; ++s) {
            // A string that starts exactly at the end of a record continues in the next record,
            // which must be CONTINUE. The 3-byte string header (character count and flags) must
            // never be split.
            if (off == records[rec].body.size()) {
                ++rec;
                off = 0;
                if (rec >= records.size() || records[rec].type != record::Continue)
                    return QStringLiteral("SST ends at string %1").arg(s);
            }
            if (off + 3 > records[rec].body.size())
                return QStringLiteral("string %1 header split").arg(s);
            // Records where each string starts: its stream position, and its offset inside the
            // record counting the 4-byte record header, the two values EXTSST stores.
            starts.append({quint32(records[rec].at + 4 + off), quint16(off + 4)});
            QString text;
            qsizetype left = u16At(records[rec].body, off);
            // Flag bit 0 means 16-bit characters; any other bit, such as rich text or extension
            // data, is rejected.
            int charSize = records[rec].body[off + 2] & 1 ? 2 : 1;
            if (records[rec].body[off + 2] & ~1)
                return QStringLiteral("string %1 has rich text or extension flags").arg(s);
            off += 3;
            for (;;) {
                // Takes as many whole characters as the record still holds. If bytes are left over
                // with characters still to come, a character was split; for example, 5 bytes left
                // with 16-bit characters pending.
                const qsizetype n = std::min<qsizetype>(left, (records[rec].body.size() - off) / charSize);
                if ((records[rec].body.size() - off) % charSize != 0 && n < left)
                    return QStringLiteral("string %1 splits a character").arg(s);
                for (qsizetype k = 0; k < n; ++k)
                    text += QChar(charSize == 2 ? u16At(records[rec].body, off + 2 * k)
                                                : char16_t(uchar(records[rec].body[off + k])));
                left -= n;
                off += n * charSize;
                if (left == 0)
                    break;
                // A piece that ends on a high surrogate means the next CONTINUE would start
                // between the halves of a pair.
                if (!text.isEmpty() && text.back().isHighSurrogate())
                    return QStringLiteral("string %1 splits a surrogate pair").arg(s);
                ++rec;
                if (rec >= records.size() || records[rec].type != record::Continue)
                    return QStringLiteral("string %1 not continued").arg(s);
                // Each continued piece starts with a flag byte that can change the character
                // width, so reading resumes at offset 1.
                charSize = records[rec].body[0] & 1 ? 2 : 1;
                off = 1;
            }
            *sst << text;
        }
        // The last string must use up its record exactly, and EXTSST must come right after.
        if (off != records[rec].body.size() || records[rec + 1].type != record::ExtSst)
            return QStringLiteral("SST not followed by EXTSST");
        const QByteArray ext = records[rec + 1].body;
        // EXTSST begins with the strings per bucket, then one 8-byte entry per bucket. For
        // example, 3000 strings at 8 per bucket need ceil(3000 / 8) = 375 entries.
        const quint16 perBucket = u16At(ext, 0);
        if (perBucket < 8 || (ext.size() - 2) / 8 != (unique + perBucket - 1) / perBucket)
            return QStringLiteral("EXTSST bucket count wrong");
        // Each bucket must point at the first string of its group: string b * perBucket.
        for (qsizetype b = 0; 2 + 8 * b < ext.size(); ++b) {
            const auto &start = starts[b * perBucket];
            if (u32At(ext, 2 + 8 * b) != start.first || u16At(ext, 6 + 8 * b) != start.second)
                return QStringLiteral("EXTSST bucket %1 points elsewhere").arg(b);
        }
    }
    return QString();
}

// Both checks on a written workbook file.
QString checkWorkbookFile(const QString &path, int *difatSectors = nullptr, QStringList *sst = nullptr)
{
    // The BIFF check runs only when the compound file check has passed; the DIFAT count and the
    // strings go out only to the callers that ask for them.
    int difat = 0;
    QString error;
    QStringList strings;
    const QByteArray stream = workbookStream(readAll(path), &error, &difat);
    if (difatSectors)
        *difatSectors = difat;
    if (error.isEmpty())
        error = checkBiff(stream, &strings);
    if (sst)
        *sst = strings;
    return error;
}

// ---------------------------------------------------------------- RTF

// The table in an RTF file: cell texts by row, with the paragraph alignment
// of each cell and the \cellx positions of the first row definition.
struct RtfTable {
    QString error;
    QList<QStringList> rows;
    QList<QList<char>> align;
    QList<int> cellx;
};

RtfTable parseRtf(const QByteArray &rtf)
{
    RtfTable t;
    QString cell;
    QStringList row;
    QList<char> rowAlign;
    char align = 'l';
    int depth = 0, skipBelow = -1, rowDefs = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char ch = rtf[i];
        if (ch == '{') {
            ++depth;
        } else if (ch == '}') {
            if (--depth < skipBelow)
                skipBelow = -1;
        } else if (ch == '\r' || ch == '\n') {
        } else if (ch != '\\') {
            if (skipBelow < 0)
                cell += QLatin1Char(ch);
        } else if (i + 1 < rtf.size() && QByteArray("\\{}").contains(rtf[i + 1])) {
            if (skipBelow < 0)
                cell += QLatin1Char(rtf[++i]);
        } else {
            // A control word is its letters plus an optional signed number; one space after it is
            // a delimiter and is consumed.
            qsizetype j = i + 1;
            while (j < rtf.size() && std::isalpha(uchar(rtf[j])))
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < rtf.size() && rtf[k] == '-')
                ++k;
            while (k < rtf.size() && std::isdigit(uchar(rtf[k])))
                ++k;
            const bool hasParam = k > j;
            const int param = rtf.mid(j, k - j).toInt();
            i = k < rtf.size() && rtf[k] == ' ' ? k : k - 1;
            // A control symbol with no letters; \'hh skips its two hex digits.
            if (word.isEmpty()) {
                if (rtf.mid(j, 1) == "'")
                    i = j + 2; // \'hh, only in the font table here
                continue;
            }
            // skipBelow holds the depth of the font table, and the closing brace that drops below
            // it ends the skip.
            if (word == "fonttbl")
                skipBelow = depth;
            if (skipBelow >= 0)
                continue;
            if (word == "u") {
                if (!hasParam || param < -32768 || param > 32767 || rtf.mid(i + 1, 1) != "?") {
                    t.error = QStringLiteral("bad \\u at %1").arg(i);
                    return t;
                }
                cell += QChar(char16_t(quint16(qint16(param))));
                ++i; // the fallback '?'
            } else if (word == "cell") {
                row << cell;
                rowAlign << align;
                cell.clear();
            } else if (word == "row") {
                t.rows << row;
                t.align << rowAlign;
                row.clear();
                rowAlign.clear();
            } else if (word == "trowd") {
                ++rowDefs;
            } else if (word == "cellx" && rowDefs == 1) {
                t.cellx << param;
            } else if (word == "ql" || word == "qr" || word == "qc") {
                align = word[1];
            } else if (word == "tab") {
                cell += u'\t';
            } else if (word == "line") {
                cell += u'\n';
            }
        }
    }
    // Any group left open at the end fails the parse.
    if (depth != 0)
        t.error = QStringLiteral("unbalanced braces");
    return t;
}

// Runs f and gives the message of the Error it throws, or a note that it threw none.
QString errorOf(const std::function<void()> &f)
{
    // Catches Error only, so any other exception still leaves the test.
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return QStringLiteral("<no Error>");
}

}

// Lets ExportKind serve as a column type in the data functions.
Q_DECLARE_METATYPE(ExportKind)

class ExportTest : public QObject {
    Q_OBJECT

private slots:
    void delimited_data();
    void delimited();
    void csvQuoting_data();
    void csvQuoting();
    void html();
    void rtf();
    void xls();

    void compoundSizes_data();
    void compoundSizes();
    void workbookSizes_data();
    void workbookSizes();
    void rowLimit_data();
    void rowLimit();
    void longTexts();
    void surrogatePairs_data();
    void surrogatePairs();
    void exportsWithPairs_data();
    void exportsWithPairs();
    void templateWorkbook();
    void writerRejects();

    void missingFolder_data();
    void missingFolder();
    // Reuses the five kinds of missingFolder_data.
    void failureKeepsExistingFile_data() { missingFolder_data(); }
    void failureKeepsExistingFile();

private:
    // One temporary folder for the whole test object; rows that reuse a file name overwrite that
    // file.
    QTemporaryDir dir_;
    QString file(const QString &name) const { return dir_.filePath(name); }
};

// Both kinds end lines with CR LF. Text separates fields with tabs and never quotes, while CSV
// quotes only the fields that need it, as in the " 王五 " row.
void ExportTest::delimited_data()
{
    QTest::addColumn<ExportKind>("kind");
    QTest::addColumn<QString>("expected");

    // GBK has no 𠀀: it becomes '?'.
    QTest::newRow("text") << ExportKind::Text << QStringLiteral(
        "卡号\t姓名\t备注\t消费金额\r\n"
        "0001\t张三\tO'Brien, \"VIP\"\t133.33\r\n"
        "0002\t李四\t\t-2.5\r\n"
        "0003\t 王五 \t%1\t3\r\n"
        "0004\t?六\t{括号}\\反斜杠 &lt; & <b>\t免单\r\n").arg(longText());
    QTest::newRow("csv") << ExportKind::Csv << QStringLiteral(
        "卡号,姓名,备注,消费金额\r\n"
        "0001,张三,\"O'Brien, \"\"VIP\"\"\",133.33\r\n"
        "0002,李四,,-2.5\r\n"
        "0003,\" 王五 \",%1,3\r\n"
        "0004,?六,{括号}\\反斜杠 &lt; & <b>,免单\r\n").arg(longText());
}

void ExportTest::delimited()
{
    QFETCH(ExportKind, kind);
    QFETCH(QString, expected);
    const QString path = file(QStringLiteral("list.txt"));
    // Both checks: the decoded text, and the exact bytes of gbk::toGbk of the expected text.
    writeExport(memberList(), kind, path);
    QCOMPARE(gbk::fromGbk(readAll(path)), expected);
    QCOMPARE(readAll(path), gbk::toGbk(expected));
}

void ExportTest::csvQuoting_data()
{
    // A field is quoted when it holds a comma, a quote, CR or LF, or starts or ends with a blank
    // or tab; inner quotes are doubled. Inner blanks, apostrophes and empty cells stay bare.
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("field");

    QTest::newRow("plain") << QStringLiteral("张三") << QStringLiteral("张三");
    QTest::newRow("apostrophe") << QStringLiteral("O'Brien") << QStringLiteral("O'Brien");
    QTest::newRow("inner blank") << QStringLiteral("a b") << QStringLiteral("a b");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("comma") << QStringLiteral("1,5") << QStringLiteral("\"1,5\"");
    QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
    QTest::newRow("only quote") << QStringLiteral("\"") << QStringLiteral("\"\"\"\"");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
    QTest::newRow("leading blank") << QStringLiteral(" 王五") << QStringLiteral("\" 王五\"");
    QTest::newRow("trailing blank") << QStringLiteral("王五 ") << QStringLiteral("\"王五 \"");
    QTest::newRow("trailing tab") << QStringLiteral("王五\t") << QStringLiteral("\"王五\t\"");
}

void ExportTest::csvQuoting()
{
    QFETCH(QString, cell);
    QFETCH(QString, field);
    TableSource s;
    s.columns = {{QStringLiteral("金额"), 50, Qt::AlignRight}, {QStringLiteral("备注"), 50, Qt::AlignLeft}};
    // The number comes first, so the cell under test is the second field and the line ends right
    // after it.
    s.rows = {{num(1, QStringLiteral("1")), {cell}}};
    const QString path = file(QStringLiteral("quoting.csv"));
    writeExport(s, ExportKind::Csv, path);
    QCOMPARE(gbk::fromGbk(readAll(path)), QStringLiteral("金额,备注\r\n1,%1\r\n").arg(field));
}

void ExportTest::html()
{
    const TableSource source = memberList();
    const QString path = file(QStringLiteral("list.html"));
    writeExport(source, ExportKind::Html, path);
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.contains("<meta charset=\"utf-8\">"));
    QVERIFY(bytes.contains("<table border=1>"));
    // The page must decode as strict UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString html = utf8(bytes);
    QVERIFY(!utf8.hasError());

    QTextDocument doc;
    doc.setHtml(html);
    QTextTable *table = nullptr;
    // The table is the first child frame that is a QTextTable.
    for (QTextFrame *frame : doc.rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable *>(frame)))
            break;
    QVERIFY(table);
    const QList<QStringList> expected = textsOf(source);
    QCOMPARE(table->rows(), int(expected.size()));
    QCOMPARE(table->columns(), source.columnCount());
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            QTextCursor cursor = cell.firstCursorPosition();
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QCOMPARE(cursor.selectedText(), expected[r][c]);
            // Only column 3, the amount, is right-aligned.
            const Qt::Alignment horizontal = cell.firstCursorPosition().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
            // (QTextDocument gives an empty cell the next cell's block format.)
            QVERIFY2(expected[r][c].isEmpty() || bool(horizontal & Qt::AlignRight) == (c == 3),
                     qPrintable(QStringLiteral("alignment of cell %1,%2: %3").arg(r).arg(c).arg(int(horizontal))));
        }
    }
    // Header cells are <th>, data cells <td>.
    QCOMPARE(bytes.count("<th"), source.columnCount());
    QCOMPARE(bytes.count("<td"), source.columnCount() * source.rowCount());
}

void ExportTest::rtf()
{
    const TableSource source = memberList();
    const QString path = file(QStringLiteral("list.rtf"));
    writeExport(source, ExportKind::Rtf, path);
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.startsWith("{\\rtf1\\ansi\\ansicpg936"));
    QVERIFY(bytes.contains("\\fcharset134"));
    QVERIFY2(std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }),
             "RTF must be plain ASCII");

    const RtfTable table = parseRtf(bytes);
    QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
    QCOMPARE(table.rows, textsOf(source));
    // Pixels to twips (×15), as right edges of the cells.
    QCOMPARE(table.cellx, (QList<int>{900, 2100, 5100, 6450}));
    for (const QList<char> &align : table.align)
        QCOMPARE(align, (QList<char>{'l', 'l', 'l', 'r'}));
}

void ExportTest::xls()
{
    const TableSource source = memberList();
    const QString path = file(QStringLiteral("list.xls"));
    writeExport(source, ExportKind::Xls, path);
    // The structure is checked first, then the cells through both readers. Five rows are the title
    // row plus four members.
    QCOMPARE(checkWorkbookFile(path), QString());
    const XlsSheet sheet = readXls(path);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QCOMPARE(sheet.name, QStringLiteral("Sheet1"));
    QCOMPARE(sheet.rows, 5u);
    QCOMPARE(int(sheet.columns), 4);
    QCOMPARE(firstDifference(sheet.cells, xlsCellsOf(source)), QString());

    const XlsSheet other = readXlsWithXlrd(path);
    QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
    QCOMPARE(other.name, QStringLiteral("Sheet1"));
    QCOMPARE(int(other.columns), 4);
    QCOMPARE(firstDifference(other.cells, xlsCellsOf(source)), QString());
}

void ExportTest::compoundSizes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("difatSectors");

    // 109 FAT sectors in the header cover streams of up to 13842 sectors;
    // with one DIFAT sector, 236 FAT sectors cover up to 29970.
    QTest::newRow("empty") << qint64(0) << 0;
    QTest::newRow("below the mini stream cutoff") << qint64(4095) << 0;
    QTest::newRow("at the cutoff") << qint64(4096) << 0;
    QTest::newRow("part sector") << qint64(4097) << 0;
    QTest::newRow("two FAT sectors") << qint64(127 * 512) << 0;
    QTest::newRow("all header FAT entries") << qint64(13842 * 512) << 0;
    QTest::newRow("one DIFAT sector") << qint64(13842 * 512 + 1) << 1;
    QTest::newRow("one full DIFAT sector") << qint64(29970 * 512) << 1;
    QTest::newRow("two DIFAT sectors") << qint64(29970 * 512 + 1) << 2;
}

void ExportTest::compoundSizes()
{
    QFETCH(qint64, size);
    QFETCH(int, difatSectors);
    QByteArray data(size, Qt::Uninitialized);
    // i * 7 alone repeats every 256 bytes; the i / 509 term shifts it every 509 bytes, so the
    // pattern does not line up with the 512-byte sectors.
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i * 7 + i / 509);
    // The stream in uneven parts.
    const QByteArrayList parts = {data.left(size / 3), QByteArray(), data.mid(size / 3)};
    QByteArray file;
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    compound::writeSingleStream(buffer, QStringLiteral("Workbook"), parts);
    QCOMPARE(file.size(), compound::fileSize(size));

    QString error;
    int difat = -1;
    const QByteArray stream = workbookStream(file, &error, &difat);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(difat, difatSectors);
    // A stream shorter than 4096 bytes, even an empty one, is padded up to the cutoff with zeros,
    // so it is never placed in the mini stream.
    QCOMPARE(stream.size(), qMax(size, compound::kMiniStreamCutoff));
    QVERIFY(stream.left(size) == data);
    QCOMPARE(stream.mid(size).count('\0'), stream.size() - size);
}

void ExportTest::workbookSizes_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("needsDifat");

    QTest::newRow("titles only") << 0 << 3 << false;
    QTest::newRow("several FAT sectors") << 3000 << 6 << false;
    // 20000 rows × 10 columns is the row that makes the writer go past the 109 FAT sectors of the
    // header.
    QTest::newRow("FAT beyond the header's 109 entries") << 20000 << 10 << true;
}

void ExportTest::workbookSizes()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(bool, needsDifat);
    const GeneratedSource source(rows, columns);
    const QString path = file(QStringLiteral("sizes.xls"));
    writeExport(source, ExportKind::Xls, path);

    int difat = 0;
    QCOMPARE(checkWorkbookFile(path, &difat), QString());
    QCOMPARE(difat > 0, needsDifat);
    for (const XlsSheet &sheet : {readXls(path), readXlsWithXlrd(path)}) {
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        QCOMPARE(firstDifference(sheet.cells, xlsCellsOf(source)), QString());
    }
}

void ExportTest::rowLimit_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("fits");

    // The limit counts the title row: 65535 data rows make 65536 rows, which fits.
    QTest::newRow("65536 with the titles") << 65535 << 1 << true;
    QTest::newRow("65537 with the titles") << 65536 << 1 << false;
    QTest::newRow("70000") << 70000 << 3 << false;
}

void ExportTest::rowLimit()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(bool, fits);
    const GeneratedSource source(rows, columns);
    const QString path = file(QStringLiteral("limit.xls"));
    // Removed first, so the check below proves that a refused export leaves no file behind.
    QFile::remove(path);
    if (!fits) {
        // The message must name the native path and the 65536 limit.
        const QString message = errorOf([&] { writeExport(source, ExportKind::Xls, path); });
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)) && message.contains(QLatin1String("65536")),
                 qPrintable(message));
        QVERIFY(!QFile::exists(path));
        return;
    }
    writeExport(source, ExportKind::Xls, path);
    const XlsSheet sheet = readXls(path);
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QCOMPARE(sheet.rows, unsigned(rows) + 1);
    // The last data row's first cell is (rows - 1) * 1.5; with 65535 rows that is 98301.
    QCOMPARE(sheet.cells.last().first(), QVariant(source.number(rows - 1, 0)));
}

void ExportTest::longTexts()
{
    // Texts around the LABEL limit of 255 and up to the cell limit, crossing
    // CONTINUE records in both character widths.
    const QStringList texts = {QString(255, u'x'), QString(256, u'中'), QString(8300, u'y'),
                               QString(4200, u'文'), QString(Biff8Writer::kMaxTextLength, u'z'),
                               QString(Biff8Writer::kMaxTextLength, u'国'),
                               QString(5000, u'a') + QString(5000, u'é') + QString(5000, u'文')};
    Biff8Writer book(QStringLiteral("长文字"));
    for (int i = 0; i < texts.size(); ++i)
        book.setCell(i, 0, texts[i]);
    const QString path = file(QStringLiteral("long.xls"));
    book.save(path);
    QStringList sst;
    // Each distinct text appears once in the shared strings, in the order its cell was set.
    QCOMPARE(checkWorkbookFile(path, nullptr, &sst), QString());
    QCOMPARE(sst, texts);

    // Read back by the workbook reader and by xlrd.
    for (const XlsSheet &sheet : {readXls(path), readXlsWithXlrd(path)}) {
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        QCOMPARE(sheet.name, QStringLiteral("长文字"));
        QCOMPARE(sheet.cells.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(sheet.cells[i].first() == texts[i], qPrintable(QString::number(i)));
    }
}

void ExportTest::surrogatePairs_data()
{
    QTest::addColumn<QStringList>("texts");

    // The SST's first record holds 4106 characters of a first wide string,
    // each CONTINUE 4111 more; a pair of UTF-16 halves placed on every side
    // of those boundaries.
    const QString ext = QStringLiteral("𠀀");
    const QString emoji = QStringLiteral("😀");
    for (int k : {4104, 4105, 4106})
        QTest::addRow("%d × 中 then 𠀀", k) << QStringList{QString(k, u'中') + ext};
    for (int k : {8215, 8216, 8217})
        QTest::addRow("%d × 中 then 😀 then more", k) << QStringList{QString(k, u'中') + emoji + QString(10, u'文')};
    // Room for a header and one character only; the next string opens with a pair.
    QTest::newRow("string opening with a pair at the end of a record")
        << QStringList{QString(4104, u'中'), emoji + QStringLiteral("x")};
    // 8 + 3 + 4103 bytes leave 4110; after the next 3-byte header, 4107 bytes remain, an odd
    // count, so after 2052 中 only 3 bytes are left for the 4 bytes of 😀.
    QTest::newRow("odd boundary after a narrow string")
        << QStringList{QString(4103, u'a'), QString(2052, u'中') + emoji};
    // Texts of pairs after a number: about every other boundary would fall inside a pair.
    QStringList pairs;
    // Each text is its number followed by 1 to 9 emoji.
    for (int i = 0; i < 3000; ++i)
        pairs << QString::number(i) + QString(i % 9 + 1, u'x').replace(QStringLiteral("x"), emoji);
    QTest::newRow("3000 texts of pairs") << pairs;
}

void ExportTest::surrogatePairs()
{
    // A CONTINUE record never starts between the halves of a pair: each
    // reader decodes a record's characters on their own.
    QFETCH(QStringList, texts);
    Biff8Writer book(QStringLiteral("Sheet1"));
    for (int i = 0; i < texts.size(); ++i)
        book.setCell(i, 0, texts[i]);
    const QString path = file(QStringLiteral("pairs.xls"));
    book.save(path);
    // The cells are read first, then the BIFF structure and the shared strings are checked.
    for (const XlsSheet &sheet : {readXls(path), readXlsWithXlrd(path)}) {
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        QCOMPARE(sheet.cells.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(sheet.cells[i].first() == texts[i], qPrintable(QString::number(i)));
    }
    QStringList sst;
    QCOMPARE(checkWorkbookFile(path, nullptr, &sst), QString());
    QCOMPARE(sst, texts);
}

void ExportTest::exportsWithPairs_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::newRow("one address of 4102 × 中 then 𠀀")
        << QStringList{QStringLiteral("地址")}
        << QList<QStringList>{{QString(4102, u'中') + QStringLiteral("𠀀")}};
    QList<QStringList> members;
    for (int i = 0; i < 3000; ++i)
        members << QStringList{QString::number(1000 + i), QStringLiteral("会员%1").arg(i),
                               QStringLiteral("上海市😀路%1弄😀").arg(i * 7)};
    QTest::newRow("3000 members, addresses with 😀")
        << QStringList{QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("地址")} << members;
}

void ExportTest::exportsWithPairs()
{
    // The EXCEL button's path: every exported cell reads back as the grid shows it.
    QFETCH(QStringList, titles);
    QFETCH(QList<QStringList>, rows);
    // Each cell is plain text, with no numbers, so xlsCellsOf expects exactly these texts.
    TableSource source;
    for (const QString &title : titles)
        source.columns.append({title, 100, Qt::AlignLeft | Qt::AlignVCenter});
    for (const QStringList &row : rows) {
        QList<Cell> cells;
        for (const QString &text : row)
            cells.append({text});
        source.rows.append(cells);
    }
    const QString path = file(QStringLiteral("pairs-export.xls"));
    writeExport(source, ExportKind::Xls, path);
    for (const XlsSheet &sheet : {readXls(path), readXlsWithXlrd(path)}) {
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        QCOMPARE(firstDifference(sheet.cells, xlsCellsOf(source)), QString());
    }
    QCOMPARE(checkWorkbookFile(path), QString());
}

void ExportTest::templateWorkbook()
{
    // The import template: sheet "sheet1" with one title row. A later value
    // replaces an earlier one; an empty text leaves a blank cell.
    Biff8Writer book(QStringLiteral("sheet1"));
    const QStringList titles = {QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("积分")};
    // 99.0 in column 2 is later overwritten by a title. The titles are set from right to left, and
    // column 3 is set and then emptied.
    book.setCell(0, 2, 99.0);
    for (int c = titles.size() - 1; c >= 0; --c)
        book.setCell(0, c, titles[c]);
    book.setCell(0, 3, QStringLiteral("多余"));
    book.setCell(0, 3, QString());
    book.setColumnWidth(0, 120);

    const QString path = file(QStringLiteral("template.xls"));
    // toBytes and save must give the same bytes.
    const QByteArray bytes = book.toBytes();
    book.save(path);
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(checkWorkbookFile(path), QString());
    for (const XlsSheet &sheet : {readXls(path), readXlsWithXlrd(path)}) {
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        QCOMPARE(sheet.name, QStringLiteral("sheet1"));
        QCOMPARE(sheet.rows, 1u);
        // The emptied column 3 leaves no cell behind, so both readers report only the three
        // titles.
        QCOMPARE(firstDifference(sheet.cells, {{titles[0], titles[1], titles[2]}}), QString());
    }
}

void ExportTest::writerRejects()
{
    struct Case {
        const char *name;
        std::function<void()> run;
        QString inMessage;
    };
    const QString tooLong(Biff8Writer::kMaxTextLength + 1, u'字');
    // Rows and columns are reported counting from 1, so row 65536 reads 65537 and column 256 reads
    // 257; NaN at (0, 0) and infinity at (2, 1) name their cell as row 1 column 1 and row 3 column
    // 2. Sheet names that are empty, contain '/', run to 32 characters or are quoted are refused.
    const QList<Case> cases = {
        {"row beyond 65536", [] { Biff8Writer(QStringLiteral("s")).setCell(65536, 0, 1.0); }, QStringLiteral("65537")},
        {"negative row", [] { Biff8Writer(QStringLiteral("s")).setCell(-1, 0, QStringLiteral("a")); }, QStringLiteral("65536")},
        {"column beyond 256", [] { Biff8Writer(QStringLiteral("s")).setCell(0, 256, 1.0); }, QStringLiteral("257")},
        {"width beyond 256 columns", [] { Biff8Writer(QStringLiteral("s")).setColumnWidth(256, 10); }, QStringLiteral("257")},
        {"text too long", [&] { Biff8Writer(QStringLiteral("s")).setCell(0, 0, tooLong); }, QStringLiteral("32768")},
        {"not a number", [] { Biff8Writer(QStringLiteral("s")).setCell(0, 0, std::nan("")); }, QStringLiteral("第 1 行第 1 列")},
        {"infinity", [] { Biff8Writer(QStringLiteral("s")).setCell(2, 1, std::numeric_limits<double>::infinity()); }, QStringLiteral("第 3 行第 2 列")},
        {"empty sheet name", [] { Biff8Writer{QString()}; }, QStringLiteral("工作表名称")},
        {"sheet name with /", [] { Biff8Writer{QStringLiteral("a/b")}; }, QStringLiteral("a/b")},
        {"sheet name of 32", [] { Biff8Writer{QString(32, u'表')}; }, QStringLiteral("工作表名称")},
        {"sheet name in quotes", [] { Biff8Writer{QStringLiteral("'x'")}; }, QStringLiteral("'x'")},
    };
    for (const Case &c : cases) {
        const QString message = errorOf(c.run);
        QVERIFY2(message.contains(c.inMessage), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), message)));
    }
    // The largest valid cell and name are taken.
    Biff8Writer book(QString(31, u'表'));
    // The last cell (65535, 255), a text of the maximum length, and a 31-character sheet name must
    // not throw.
    book.setCell(65535, 255, 1.0);
    book.setCell(0, 0, QString(Biff8Writer::kMaxTextLength, u'字'));
}

void ExportTest::missingFolder_data()
{
    QTest::addColumn<ExportKind>("kind");
    QTest::newRow("text") << ExportKind::Text;
    QTest::newRow("csv") << ExportKind::Csv;
    QTest::newRow("html") << ExportKind::Html;
    QTest::newRow("rtf") << ExportKind::Rtf;
    QTest::newRow("xls") << ExportKind::Xls;
}

void ExportTest::missingFolder()
{
    QFETCH(ExportKind, kind);
    QTemporaryDir parent;
    // The parent folder does not exist, so the export cannot create its file.
    const QString path = parent.filePath(QStringLiteral("没有的文件夹/导出"));
    const QString message = errorOf([&] { writeExport(memberList(), kind, path); });
    // The message names the missing folder as a native absolute path, and nothing is left in the
    // parent, not even the folder.
    QVERIFY2(message.contains(QDir::toNativeSeparators(QFileInfo(path).absolutePath())), qPrintable(message));
    QVERIFY(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    if (kind == ExportKind::Xls) {
        // The workbook writer's save reports the same folder.
        const QString saved = errorOf([&] { Biff8Writer(QStringLiteral("sheet1")).save(path); });
        QVERIFY2(saved.contains(QDir::toNativeSeparators(QFileInfo(path).absolutePath())), qPrintable(saved));
    }
}

void ExportTest::failureKeepsExistingFile()
{
    QFETCH(ExportKind, kind);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("list"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    // The source fails half way through.
    struct FailingSource : TableSource {
        // Throws on the third data row, after the export has begun writing.
        QString text(int r, int c) const override
        {
            if (r == 2)
                throw Error(QStringLiteral("读取失败"));
            return TableSource::text(r, c);
        }
    } failing;
    // Copies memberList's columns and rows into the base part and keeps the throwing override.
    static_cast<TableSource &>(failing) = memberList();
    const QString message = errorOf([&] { writeExport(failing, kind, path); });
    QVERIFY2(message.contains(QStringLiteral("读取失败")), qPrintable(message));
    QCOMPARE(readAll(path), QByteArray("old contents"));
    // No temporary file is left next to the old one, hidden files included.
    QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("list")});

    // A successful export then replaces the old contents and still leaves only the one file.
    writeExport(memberList(), kind, path);
    QVERIFY(readAll(path) != QByteArray("old contents"));
    QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("list")});
}

QTEST_MAIN(ExportTest)
#include "tst_export.moc"
