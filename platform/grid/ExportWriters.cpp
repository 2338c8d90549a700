#include "ExportWriters.h"

#include "xls/Biff8Writer.h"
#include "ExportSource.h"
#include "core/Error.h"
#include "core/ProgramFiles.h"
#include "text/Gbk.h"

#include <QDir>

#include <cmath>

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

void writeRtf(const ExportSource &source, const QString &path)
{
    constexpr int kTwipsPerPixel = 15;
    constexpr int kDefaultPixels = 64;
    Output out(path);
    out.add("{\\rtf1\\ansi\\ansicpg936\\deff0 {\\fonttbl{\\f0\\fnil\\fcharset134 "
            + rtfHex(gbk::toGbk(QStringLiteral("宋体"))) + ";}}\r\n\\uc1\\f0\\fs18\r\n");

    // Row definition shared by all rows: bordered cells at the columns' right edges.
    QByteArray rowDef;
    QList<QByteArray> align;
    int right = 0;
    for (int c = 0; c < source.columnCount(); ++c) {
        const int w = source.columnWidth(c);
        right += (w > 0 ? w : kDefaultPixels) * kTwipsPerPixel;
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
