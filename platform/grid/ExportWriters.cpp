#include "ExportWriters.h"

#include "xls/Biff8Writer.h"
#include "ExportSource.h"
#include "core/Error.h"
#include "core/ProgramFiles.h"
#include "text/Gbk.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QString shownPath(const QString &path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void fail(const QString &path, const QString &why)
{
    throw Error(QStringLiteral("无法导出到文件“%1”：%2").arg(shownPath(path), why));
}

// Collects output in chunks and writes them to the file, which replaces the
// one at the path only when whole.
class Output {
public:
    explicit Output(const QString &path) : path_(path), file_(path) { buffer_.reserve(kChunk + 4096); }

    void add(const QByteArray &bytes)
    {
        buffer_ += bytes;
        if (buffer_.size() >= kChunk)
            flush();
    }
    void add(const char *text) { add(QByteArray::fromRawData(text, qsizetype(qstrlen(text)))); }

    void commit()
    {
        flush();
        file_.commit();
    }

private:
    static constexpr qsizetype kChunk = 1 << 16;

    void flush()
    {
        if (!buffer_.isEmpty() && file_.device().write(buffer_) != buffer_.size())
            throw Error(QStringLiteral("无法写入文件“%1”，磁盘可能已满。").arg(shownPath(path_)),
                        file_.device().errorString());
        buffer_.clear();
    }

    QString path_;
    programfiles::OutputFile file_;
    QByteArray buffer_;
};

// The title row (row -1) and the cells as rows of texts.
template<typename Line>
void forEachRow(const ExportSource &source, Line line)
{
    const int columns = source.columnCount();
    QStringList fields(columns);
    for (int c = 0; c < columns; ++c)
        fields[c] = source.title(c);
    line(-1, fields);
    for (int r = 0; r < source.rowCount(); ++r) {
        for (int c = 0; c < columns; ++c)
            fields[c] = source.text(r, c);
        line(r, fields);
    }
}

QString csvField(const QString &text)
{
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\r')
        || text.contains(u'\n')
        || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void writeDelimited(const ExportSource &source, const QString &path, bool csv)
{
    Output out(path);
    forEachRow(source, [&](int, QStringList &fields) {
        if (csv)
            for (QString &f : fields)
                f = csvField(f);
        out.add(gbk::toGbk(fields.join(csv ? u',' : u'\t') + QStringLiteral("\r\n")));
    });
    out.commit();
}

QString htmlText(const QString &text)
{
    QString s = text;
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    return s;
}

QString htmlAlign(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral(" align=right");
    if (a & Qt::AlignHCenter)
        return QStringLiteral(" align=center");
    return QString();
}

void writeHtml(const ExportSource &source, const QString &path)
{
    Output out(path);
    out.add("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
            "<style>th,td{white-space:pre-wrap}</style>\n</head>\n<body>\n<table border=1>\n");
    QStringList align;
    for (int c = 0; c < source.columnCount(); ++c)
        align << htmlAlign(source.alignment(c));
    forEachRow(source, [&](int row, const QStringList &fields) {
        const QString cell = row < 0 ? QStringLiteral("th") : QStringLiteral("td");
        QString line = QStringLiteral("<tr>");
        for (int c = 0; c < fields.size(); ++c)
            line += u'<' + cell + align[c] + u'>' + htmlText(fields[c]) + QStringLiteral("</")
                + cell + u'>';
        line += QStringLiteral("</tr>\n");
        out.add(line.toUtf8());
    });
    out.add("</table>\n</body>\n</html>\n");
    out.commit();
}

// ASCII RTF text: \ { } escaped, tabs and line breaks as control words,
// everything else beyond ASCII as \uN? with N the signed UTF-16 unit.
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == '\n' || (u == '\r' && (i + 1 == text.size() || text.at(i + 1) != u'\n'))) {
            out += "\\line ";
        } else if (u < 0x20) {
            // other control characters have no RTF form
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

QByteArray rtfHex(const QByteArray &bytes)
{
    QByteArray out;
    for (char b : bytes)
        out += "\\'" + QByteArray::number(quint8(b), 16).rightJustified(2, '0');
    return out;
}

QByteArray rtfAlign(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return "\\qr";
    if (a & Qt::AlignHCenter)
        return "\\qc";
    return "\\ql";
}

// The page of an RTF export: A4 with the print's 2 cm margins, upright when
// the table fits across it and on its side when not; a table wider than the
// width between the margins is scaled to it. A column keeps room for its
// title and its widest word, so numbers, dates and card numbers never
// break; longer texts may wrap.
struct RtfPage {
    bool landscape = false;
    int fontHalfPoints = 18;
    std::vector<int> widths; // twips
};

// Widths in twips at 9 points, as wide as the widest fonts a reader may
// put in place: an ideograph one em, any other character 0.65 em.
int rtfTextWidth(QStringView text, bool wordOnly)
{
    constexpr double kEm = 180;
    double widest = 0, run = 0;
    for (const QChar c : text) {
        const bool wide = c.unicode() >= 0x2E80 && !(c.unicode() >= 0xFF61 && c.unicode() <= 0xFFDC);
        if (wordOnly && (c.isSpace() || wide)) {
            widest = std::max(widest, run);
            run = 0;
            if (c.isSpace())
                continue;
        }
        run += wide ? kEm : 0.65 * kEm;
    }
    return int(std::ceil(std::max(widest, run)));
}

RtfPage layOutRtf(const ExportSource &source)
{
    constexpr int kTwipsPerPixel = 15;
    constexpr int kDefaultPixels = 64;
    constexpr int kGap = 2 * 60 + 30; // \trgaph on both sides and the borders
    constexpr int kMargin = 1134;     // 2 cm
    constexpr int kUpright = 11906 - 2 * kMargin, kAcross = 16838 - 2 * kMargin;
    const int columns = source.columnCount();
    const int sample = std::min(source.rowCount(), 5000);
    std::vector<double> least(static_cast<size_t>(columns)), wanted(static_cast<size_t>(columns));
    double leastTotal = 0, wantedTotal = 0;
    for (int c = 0; c < columns; ++c) {
        const QString title = source.title(c);
        // A title stays on one line.
        int word = rtfTextWidth(title, false);
        for (int r = 0; r < sample; ++r)
            word = std::max(word, rtfTextWidth(source.text(r, c), true));
        const int designed = (source.columnWidth(c) > 0 ? source.columnWidth(c) : kDefaultPixels) * kTwipsPerPixel;
        least[size_t(c)] = word + kGap;
        wanted[size_t(c)] = std::max<double>(designed, least[size_t(c)]);
        leastTotal += least[size_t(c)];
        wantedTotal += wanted[size_t(c)];
    }
    RtfPage page;
    page.landscape = wantedTotal > kUpright;
    const double width = page.landscape ? kAcross : kUpright;
    std::vector<double> w = wanted;
    if (wantedTotal <= width) {
        // As designed.
    } else if (leastTotal <= width) {
        // Each column gives up part of what it has beyond its widest word.
        const double keep = (width - leastTotal) / (wantedTotal - leastTotal);
        for (size_t c = 0; c < w.size(); ++c)
            w[c] = least[c] + (wanted[c] - least[c]) * keep;
    } else {
        // Not even the words fit: the font shrinks with the columns.
        const double scale = width / leastTotal;
        page.fontHalfPoints = std::max(12, int(std::floor(18 * scale)));
        for (size_t c = 0; c < w.size(); ++c)
            w[c] = least[c] * page.fontHalfPoints / 18.0;
    }
    for (const double x : w)
        page.widths.push_back(int(std::floor(x)));
    return page;
}

void writeRtf(const ExportSource &source, const QString &path)
{
    const RtfPage page = layOutRtf(source);
    Output out(path);
    out.add("{\\rtf1\\ansi\\ansicpg936\\deff0 {\\fonttbl{\\f0\\fnil\\fcharset134 "
            + rtfHex(gbk::toGbk(QStringLiteral("宋体"))) + ";}}\r\n");
    out.add(page.landscape ? "\\paperw16838\\paperh11906\\landscape" : "\\paperw11906\\paperh16838");
    out.add("\\margl1134\\margr1134\\margt1134\\margb1134\r\n");
    out.add(page.landscape ? "\\sectd\\lndscpsxn\\pgwsxn16838\\pghsxn11906" : "\\sectd\\pgwsxn11906\\pghsxn16838");
    out.add("\\marglsxn1134\\margrsxn1134\\margtsxn1134\\margbsxn1134\r\n");
    out.add("\\uc1\\f0\\fs" + QByteArray::number(page.fontHalfPoints) + "\r\n");

    // Row definition shared by all rows: bordered cells at the columns' right edges.
    QByteArray rowDef;
    QList<QByteArray> align;
    int right = 0;
    for (int c = 0; c < source.columnCount(); ++c) {
        right += page.widths[size_t(c)];
        rowDef += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                  "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx"
            + QByteArray::number(right);
        align << rtfAlign(source.alignment(c));
    }
    forEachRow(source, [&](int row, const QStringList &fields) {
        QByteArray line = "\\trowd\\trgaph60\\trleft0";
        if (row < 0)
            line += "\\trhdr";
        line += rowDef + "\r\n";
        for (int c = 0; c < fields.size(); ++c) {
            line += "\\pard\\intbl" + align[c] + (row < 0 ? "\\b " : " ") + rtfText(fields[c]);
            line += row < 0 ? "\\b0\\cell\r\n" : "\\cell\r\n";
        }
        line += "\\row\r\n";
        out.add(line);
    });
    out.add("\\pard\r\n}\r\n");
    out.commit();
}

void writeXls(const ExportSource &source, const QString &path)
{
    const int columns = source.columnCount();
    const int rows = source.rowCount();
    if (rows >= Biff8Writer::kMaxRows)
        fail(path, QStringLiteral("Excel 97-2003 工作表最多 %1 行，要导出的有 %2 行（含标题行）。")
                       .arg(Biff8Writer::kMaxRows).arg(qint64(rows) + 1));
    if (columns > Biff8Writer::kMaxColumns)
        fail(path, QStringLiteral("Excel 97-2003 工作表最多 %1 列，要导出的有 %2 列。")
                       .arg(Biff8Writer::kMaxColumns).arg(columns));
    Biff8Writer book(QStringLiteral("Sheet1"));
    try {
        for (int c = 0; c < columns; ++c) {
            book.setCell(0, c, source.title(c));
            book.setColumnWidth(c, source.columnWidth(c));
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (source.isNumber(r, c) && std::isfinite(source.number(r, c)))
                    book.setCell(r + 1, c, source.number(r, c));
                else
                    book.setCell(r + 1, c, source.text(r, c));
            }
        }
    } catch (const Error &e) {
        fail(path, e.message());
    }
    book.save(path);
}

}

void writeExport(const ExportSource &source, ExportKind kind, const QString &path)
{
    switch (kind) {
    case ExportKind::Text:
        return writeDelimited(source, path, false);
    case ExportKind::Csv:
        return writeDelimited(source, path, true);
    case ExportKind::Html:
        return writeHtml(source, path);
    case ExportKind::Rtf:
        return writeRtf(source, path);
    case ExportKind::Xls:
        return writeXls(source, path);
    }
    fail(path, QStringLiteral("不支持的文件类型 %1。").arg(int(kind)));
}
