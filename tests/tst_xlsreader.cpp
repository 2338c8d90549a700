// The .xls workbook reader: every kind of cell record, strings that run on
// in CONTINUE records, dates by format and date mode, old workbooks, and
// refusals of protected, old and damaged files; damaged copies of real
// workbooks never crash it.

#include "HotelTestMain.h"
#include "XlsMutator.h"

#include "core/Error.h"
#include "xls/Biff8Reader.h"
#include "xls/Biff8Writer.h"
#include "xls/BiffRecords.h"
#include "xls/CompoundFile.h"
#include "members/ExcelSheet.h"
#include "text/Gbk.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <map>

namespace {

namespace record = biff::record;
namespace version = biff::version;
namespace substream = biff::substream;

// Records the reader passes over.
constexpr quint16 kBlank = 0x0201;
constexpr quint16 kMulBlank = 0x00BE;
constexpr quint16 kShrFmla = 0x04BC;
// The substream kind of an embedded chart.
constexpr quint16 kChart = 0x0020;

// A BIFF record stream written by hand.
class Stream {
public:
    QByteArray bytes;

    Stream &record(quint16 type, const QByteArray &body)
    {
        Q_ASSERT(body.size() <= 0xFFFF);
        u16(bytes, type);
        u16(bytes, quint16(body.size()));
        bytes += body;
        return *this;
    }
    Stream &bof(quint16 fileVersion, quint16 kind) { return record(record::Bof, body16({fileVersion, kind, 0, 0, 0, 0, 6, 0})); }
    Stream &eof() { return record(record::Eof, {}); }

    static void u16(QByteArray &b, quint16 v)
    {
        char c[2];
        qToLittleEndian(v, c);
        b.append(c, 2);
    }
    static void u32(QByteArray &b, quint32 v)
    {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    }
    static void f64(QByteArray &b, double v)
    {
        char c[8];
        qToLittleEndian(v, c);
        b.append(c, 8);
    }
    static QByteArray body16(std::initializer_list<quint16> values)
    {
        QByteArray b;
        for (quint16 v : values)
            u16(b, v);
        return b;
    }
    // Row, column and XF of a cell record.
    static QByteArray cell(quint16 row, quint16 col, quint16 xf = 0) { return body16({row, col, xf}); }
    // BIFF8 string: 16-bit length, flags, characters (wide when asked).
    static QByteArray unicode(const QString &s, bool wide, bool shortLength = false)
    {
        QByteArray b;
        if (shortLength)
            b.append(char(s.size()));
        else
            u16(b, quint16(s.size()));
        b.append(char(wide ? 1 : 0));
        for (QChar c : s) {
            if (wide)
                u16(b, c.unicode());
            else
                b.append(char(c.unicode()));
        }
        return b;
    }
};

QByteArray inCompoundFile(const QByteArray &stream, const QString &name = QStringLiteral("Workbook"))
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    compound::writeSingleStream(buffer, name, {stream});
    return out;
}

// A workbook of one worksheet: `globals` go between the globals' BOF and
// BOUNDSHEET, `cells` make the sheet.
QByteArray workbook(const QByteArray &globals, const QByteArray &cells, const QString &sheet = QStringLiteral("s"),
                    quint16 fileVersion = version::Biff8)
{
    Stream head;
    head.bof(fileVersion, substream::Globals);
    head.bytes += globals;
    QByteArray bound;
    Stream::u32(bound, 0); // patched below
    bound.append('\0');
    bound.append('\0');
    bound += fileVersion == version::Biff8 ? Stream::unicode(sheet, true, true)
                               : QByteArray(1, char(gbk::toGbk(sheet).size())) + gbk::toGbk(sheet);
    head.record(record::BoundSheet, bound);
    head.eof();
    const qsizetype boundAt = head.bytes.size() - 4 - bound.size() - 4 + 4;
    qToLittleEndian(quint32(head.bytes.size()), head.bytes.data() + boundAt);
    Stream body;
    body.bof(fileVersion, substream::Worksheet);
    body.bytes += cells;
    body.eof();
    return inCompoundFile(head.bytes + body.bytes, fileVersion == version::Biff8 ? "Workbook" : "Book");
}

// The cell of a sheet at (row, col); a Text cell with "<none>" when there is none.
biff::Cell at(const biff::Sheet &s, int row, int col)
{
    biff::Cell found;
    found.text = QStringLiteral("<none>");
    for (const biff::Cell &c : s.cells)
        if (c.row == row && c.col == col)
            found = c;
    return found;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

biff::Refusal refusalOf(const QByteArray &file, const QString &sheet = QStringLiteral("s"))
{
    try {
        biff::readSheet(file, sheet);
    } catch (const biff::ReadError &e) {
        return e.reason();
    }
    return biff::Refusal(255);
}

bool writeWithXlwt(const QString &path, const QString &code, QString *error)
{
    const QString python = QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable("python3");
    QProcess p;
    p.start(python, {"-c", "import sys, xlwt\nbook = xlwt.Workbook(encoding='utf-8')\n" + code
                               + "\nbook.save(sys.argv[1])\n", path});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("xlwt (python3-xlwt) failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

// Every cell python3-xlrd reads, as "row,col" -> "kind:value" with the kinds
// n (number), d (date), s (text), b (Boolean) and e (error).
bool cellsByXlrd(const QString &path, std::map<QString, QString> *cells, QString *error)
{
    static const char *script = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sh = book.sheet_by_index(0)
kinds = {xlrd.XL_CELL_NUMBER: 'n', xlrd.XL_CELL_DATE: 'd', xlrd.XL_CELL_TEXT: 's',
         xlrd.XL_CELL_BOOLEAN: 'b', xlrd.XL_CELL_ERROR: 'e'}
out = []
for r in range(sh.nrows):
    for c in range(sh.row_len(r)):
        cell = sh.cell(r, c)
        if cell.ctype in kinds:
            v = cell.value
            out.append(['%d,%d' % (r, c), '%s:%s' % (kinds[cell.ctype], repr(v) if isinstance(v, float) else v)])
json.dump(out, sys.stdout)
)";
    const QString python = QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable("python3");
    QProcess p;
    p.start(python, {"-c", QString::fromUtf8(script), path});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("xlrd (python3-xlrd) failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    for (const QJsonValue &pair : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        (*cells)[pair[0].toString()] = pair[1].toString();
    return true;
}

// The same, from our reader; numbers as Python's repr writes them.
std::map<QString, QString> cellsByReader(const biff::Sheet &sheet)
{
    auto number = [](double v) {
        QString t = QString::number(v, 'g', 17);
        for (int precision = 1; precision <= 17; ++precision) {
            const QString shorter = QString::number(v, 'g', precision);
            if (shorter.toDouble() == v) {
                t = shorter;
                break;
            }
        }
        return t.contains(u'.') || t.contains(u'e') ? t : t + QStringLiteral(".0");
    };
    std::map<QString, QString> out;
    for (const biff::Cell &c : sheet.cells) {
        QString value;
        switch (c.kind) {
        case biff::CellKind::Number:
            value = (c.form == biff::NumberForm::Plain ? QStringLiteral("n:") : QStringLiteral("d:")) + number(c.number);
            break;
        case biff::CellKind::Text:
            value = QStringLiteral("s:") + c.text;
            break;
        case biff::CellKind::Boolean:
            value = QStringLiteral("b:%1").arg(c.code);
            break;
        case biff::CellKind::Error:
            value = QStringLiteral("e:%1").arg(c.code);
            break;
        }
        out[QStringLiteral("%1,%2").arg(c.row).arg(c.col)] = value;
    }
    return out;
}

} // namespace

class TestXlsReader : public QObject {
    Q_OBJECT

private slots:
    void ownWriterReadBack();
    void fullSheetOfRows();
    void longChineseTextFromXlwt();
    void everyCellRecord();
    void sharedStringsRunOn();
    void datesByFormatAndMode_data();
    void datesByFormatAndMode();
    void excel95Workbook();
    void unusualRecordsKeepTheirValues_data();
    void unusualRecordsKeepTheirValues();
    void refusals_data();
    void refusals();
    void damagedCopiesNeverCrash();

private:
    QTemporaryDir dir_;
};

void TestXlsReader::ownWriterReadBack()
{
    Biff8Writer book(QStringLiteral("会员"));
    const QList<QVariant> values = {QStringLiteral("1001"), 3.0, -7.25, 1e300, 123456789012345.0, 0.1,
                                    QString(10000, u'国'), QStringLiteral("é ü"), QString(Biff8Writer::kMaxTextLength, u'z'),
                                    QStringLiteral("短")};
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].typeId() == QMetaType::Double)
            book.setCell(i, i % 3, values[i].toDouble());
        else
            book.setCell(i, i % 3, values[i].toString());
    }
    const biff::Sheet sheet = biff::readSheet(book.toBytes(), u"会员");
    QCOMPARE(sheet.name, QStringLiteral("会员"));
    QCOMPARE(sheet.rowCount, values.size());
    QCOMPARE(sheet.columnCount, 3);
    QCOMPARE(int(sheet.cells.size()), values.size());
    for (int i = 0; i < values.size(); ++i) {
        const biff::Cell c = at(sheet, i, i % 3);
        if (values[i].typeId() == QMetaType::Double) {
            QCOMPARE(c.kind, biff::CellKind::Number);
            QCOMPARE(c.number, values[i].toDouble());
        } else {
            QCOMPARE(c.kind, biff::CellKind::Text);
            QVERIFY2(c.text == values[i].toString(), qPrintable(QString::number(i)));
        }
    }
}

void TestXlsReader::fullSheetOfRows()
{
    // The most rows a sheet has under its title row.
    constexpr int kRows = 65535;
    Biff8Writer book(QStringLiteral("sheet1"));
    for (int r = 0; r < kRows; ++r) {
        book.setCell(r, 0, double(r));
        book.setCell(r, 1, QStringLiteral("第%1行").arg(r));
    }
    const ExcelSheet sheet = parseExcelSheet(book.toBytes(), QStringLiteral("big.xls"), QStringLiteral("Sheet1"));
    QCOMPARE(sheet.header, (QStringList{"0", "第0行"}));
    QCOMPARE(sheet.rows.size(), kRows - 1);
    for (int r = 1; r < kRows; ++r) {
        if (sheet.cell(r - 1, 0) != QVariant(double(r)) || sheet.cell(r - 1, 1) != QVariant(QStringLiteral("第%1行").arg(r)))
            QFAIL(qPrintable(QStringLiteral("row %1").arg(r)));
    }
}

void TestXlsReader::longChineseTextFromXlwt()
{
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QChar(0x4E00 + (i * 7919) % 0x51A5);
    const QString path = dir_.filePath("long.xls");
    QString error;
    const QString code = QStringLiteral("ws = book.add_sheet('sheet1')\nws.write(0, 0, '地址')\n"
                                        "ws.write(1, 0, ''.join(chr(0x4E00 + (i * 7919) %% 0x51A5) for i in range(10000)))\n"
                                        "ws.write(2, 0, 'after')");
    if (!writeWithXlwt(path, QString(code).replace("%%", "%"), &error))
        QFAIL(qPrintable(error));
    const ExcelSheet sheet = readExcelSheet(path, QStringLiteral("sheet1"));
    QCOMPARE(sheet.rows.size(), 2);
    QCOMPARE(sheet.cell(0, 0).toString().size(), 10000);
    QVERIFY(sheet.cell(0, 0).toString() == text);
    QCOMPARE(sheet.cell(1, 0).toString(), QStringLiteral("after"));
}

void TestXlsReader::everyCellRecord()
{
    Stream s;
    QByteArray b;
    // NUMBER
    b = Stream::cell(0, 0);
    Stream::f64(b, 440101760307001.0);
    s.record(record::Number, b);
    // RK: integer, integer / 100, float, float / 100
    const std::pair<quint32, double> rks[] = {{(quint32(-5) << 2) | 2, -5.0},
                                              {(quint32(1234) << 2) | 3, 12.34},
                                              {0x3FF40000, 1.25}, // top half of 1.25
                                              {0x3FF40000 | 1, 0.0125}};
    for (int i = 0; i < 4; ++i) {
        b = Stream::cell(1, quint16(i));
        Stream::u32(b, rks[i].first);
        s.record(record::Rk, b);
    }
    // MULRK over columns 2..4 of row 2
    b = Stream::body16({2, 2});
    for (quint32 v : {quint32(7 << 2) | 2, quint32(8 << 2) | 2, quint32(9 << 2) | 2}) {
        Stream::u16(b, 0);
        Stream::u32(b, v);
    }
    Stream::u16(b, 4);
    s.record(record::MulRk, b);
    // BLANK and MULBLANK: no cells
    s.record(kBlank, Stream::cell(3, 0));
    s.record(kMulBlank, Stream::body16({3, 1, 0, 0, 0, 3}));
    // BOOLERR: TRUE, #N/A
    s.record(record::BoolErr, Stream::cell(4, 0) + QByteArray("\x01\x00", 2));
    s.record(record::BoolErr, Stream::cell(4, 1) + QByteArray("\x2A\x01", 2));
    // LABEL, one byte and two bytes a character
    s.record(record::Label, Stream::cell(5, 0) + Stream::unicode(QStringLiteral("Café"), false));
    s.record(record::Label, Stream::cell(5, 1) + Stream::unicode(QStringLiteral("会员"), true));
    // FORMULA results: number, Boolean, error, empty text, text in STRING
    auto formula = [&](quint16 col, const QByteArray &result) {
        QByteArray f = Stream::cell(6, col) + result;
        Stream::u16(f, 0);     // flags
        Stream::u32(f, 0);     // chn
        Stream::u16(f, 3);     // formula length
        f += QByteArray("\x1E\x01\x00", 3); // =1
        s.record(record::Formula, f);
    };
    QByteArray number;
    Stream::f64(number, 9105);
    formula(0, number);
    formula(1, QByteArray("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8));
    formula(2, QByteArray("\x02\x00\x07\x00\x00\x00\xFF\xFF", 8));
    formula(3, QByteArray("\x03\x00\x00\x00\x00\x00\xFF\xFF", 8));
    formula(4, QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8));
    // A shared formula between the formula and its STRING, and the text run
    // on in a CONTINUE record as two-byte characters.
    s.record(kShrFmla, QByteArray(10, '\0'));
    QByteArray str = Stream::unicode(QStringLiteral("139"), false);
    str[0] = char(6); // six characters in all
    s.record(record::String, str);
    s.record(record::Continue, QByteArray(1, '\1') + QByteArray("\x31\x00\x32\x00\x33\x00", 6));
    // An embedded chart's substream is passed over.
    s.bof(version::Biff8, kChart);
    s.record(record::Number, Stream::cell(9, 9) + QByteArray(8, '\0'));
    s.eof();

    const biff::Sheet sheet = biff::readSheet(workbook({}, s.bytes), u"S");
    QCOMPARE(at(sheet, 0, 0).number, 440101760307001.0);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(at(sheet, 1, i).number, rks[i].second);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(at(sheet, 2, 2 + i).number, 7.0 + i);
    QCOMPARE(at(sheet, 3, 0).text, QStringLiteral("<none>"));
    QCOMPARE(at(sheet, 3, 2).text, QStringLiteral("<none>"));
    QCOMPARE(at(sheet, 4, 0).kind, biff::CellKind::Boolean);
    QCOMPARE(at(sheet, 4, 0).code, 1);
    QCOMPARE(at(sheet, 4, 1).kind, biff::CellKind::Error);
    QCOMPARE(biff::errorText(at(sheet, 4, 1).code), QStringLiteral("#N/A"));
    QCOMPARE(at(sheet, 5, 0).text, QStringLiteral("Café"));
    QCOMPARE(at(sheet, 5, 1).text, QStringLiteral("会员"));
    QCOMPARE(at(sheet, 6, 0).number, 9105.0);
    QVERIFY(at(sheet, 6, 0).formula);
    QCOMPARE(at(sheet, 6, 1).kind, biff::CellKind::Boolean);
    QCOMPARE(at(sheet, 6, 2).kind, biff::CellKind::Error);
    QCOMPARE(biff::errorText(at(sheet, 6, 2).code), QStringLiteral("#DIV/0!"));
    QCOMPARE(at(sheet, 6, 3).kind, biff::CellKind::Text);
    QCOMPARE(at(sheet, 6, 3).text, QString());
    QCOMPARE(at(sheet, 6, 4).text, QStringLiteral("139123"));
    QCOMPARE(at(sheet, 9, 9).text, QStringLiteral("<none>"));
    QCOMPARE(sheet.rowCount, 7);
    QCOMPARE(sheet.columnCount, 5);
}

void TestXlsReader::sharedStringsRunOn()
{
    // SST of four strings over three records: a rich text whose runs are cut
    // by the record end, a text that changes from one byte to two a
    // character at a CONTINUE, and one with phonetic data.
    QByteArray sst;
    Stream::u32(sst, 4);
    Stream::u32(sst, 4);
    sst += Stream::unicode(QStringLiteral("Plain"), false);
    QByteArray rich;
    Stream::u16(rich, 4);
    rich.append(char(0x08 | 0x01));
    Stream::u16(rich, 2); // two runs
    for (QChar c : QStringLiteral("普通加粗"))
        Stream::u16(rich, c.unicode());
    rich += QByteArray("\x00\x00\x01\x00\x02\x00\x05\x00", 8);
    sst += rich.left(rich.size() - 3);
    QByteArray c1 = rich.right(3);
    // "abc" then "会员卡" after the CONTINUE, with a new flags byte.
    Stream::u16(c1, 6);
    c1.append('\0');
    c1 += "abc";
    QByteArray c2(1, '\1');
    for (QChar c : QStringLiteral("会员卡"))
        Stream::u16(c2, c.unicode());
    QByteArray phonetic;
    Stream::u16(phonetic, 2);
    phonetic.append(char(0x04));
    Stream::u32(phonetic, 6);
    phonetic += "ok";
    phonetic += QByteArray(6, 'p');
    c2 += phonetic;

    Stream globals;
    globals.record(record::Sst, sst).record(record::Continue, c1).record(record::Continue, c2);
    Stream cells;
    for (quint32 i = 0; i < 4; ++i) {
        QByteArray b = Stream::cell(quint16(i), 0);
        Stream::u32(b, i);
        cells.record(record::LabelSst, b);
    }
    const biff::Sheet sheet = biff::readSheet(workbook(globals.bytes, cells.bytes), u"s");
    QCOMPARE(at(sheet, 0, 0).text, QStringLiteral("Plain"));
    QCOMPARE(at(sheet, 1, 0).text, QStringLiteral("普通加粗"));
    QCOMPARE(at(sheet, 2, 0).text, QStringLiteral("abc会员卡"));
    QCOMPARE(at(sheet, 3, 0).text, QStringLiteral("ok"));
}

void TestXlsReader::datesByFormatAndMode_data()
{
    QTest::addColumn<QString>("format"); // empty: built-in format 14
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<double>("serial");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("built-in date") << "" << false << 29287.0 << QVariant(QDate(1980, 3, 7));
    QTest::newRow("1904 mode") << "" << true << 22704.0 << QVariant(QDate(1966, 2, 28));
    QTest::newRow("before the false leap day") << "" << false << 59.0 << QVariant(QDate(1900, 2, 28));
    QTest::newRow("after the false leap day") << "" << false << 61.0 << QVariant(QDate(1900, 3, 1));
    QTest::newRow("the false leap day stays a number") << "" << false << 60.0 << QVariant(60.0);
    QTest::newRow("Chinese date") << "yyyy\"年\"m\"月\"d\"日\"" << false << 44322.0 << QVariant(QDate(2021, 5, 6));
    QTest::newRow("date and time: the day") << "yyyy/m/d h:mm" << false << 37145.354166 << QVariant(QDate(2001, 9, 11));
    QTest::newRow("time") << "h:mm:ss" << false << 0.5 << QVariant(QTime(12, 0, 0));
    QTest::newRow("elapsed time") << "[h]:mm" << false << 1.25 << QVariant(QTime(6, 0, 0));
    QTest::newRow("minutes and seconds") << "mm:ss" << false << 0.000694444 << QVariant(QTime(0, 1, 0));
    QTest::newRow("exponent is no date") << "0.00E+00" << false << 12.5 << QVariant(12.5);
    QTest::newRow("quoted letters are no date") << "0\" days\"" << false << 3.0 << QVariant(3.0);
    QTest::newRow("colour is no date") << "[Red]0.00" << false << 2.5 << QVariant(2.5);
}

void TestXlsReader::datesByFormatAndMode()
{
    QFETCH(QString, format);
    QFETCH(bool, date1904);
    QFETCH(double, serial);
    QFETCH(QVariant, value);

    Stream globals;
    globals.record(record::DateMode, Stream::body16({quint16(date1904)}));
    QByteArray f = Stream::body16({164});
    f += Stream::unicode(format, true);
    globals.record(record::Format, f);
    // XF 0: General; XF 1: the format asked.
    globals.record(record::Xf, Stream::body16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    globals.record(record::Xf, Stream::body16({0, quint16(format.isEmpty() ? 14 : 164), 0, 0, 0, 0, 0, 0, 0, 0}));
    // A title row above the cell.
    Stream titled;
    titled.record(record::Label, Stream::cell(0, 0) + Stream::unicode("t", false));
    QByteArray b = Stream::cell(1, 0, 1);
    Stream::f64(b, serial);
    titled.record(record::Number, b);
    const ExcelSheet read = parseExcelSheet(workbook(globals.bytes, titled.bytes), "d.xls", "s");
    QCOMPARE(read.cell(0, 0), value);
}

void TestXlsReader::excel95Workbook()
{
    // BIFF5: no shared strings, texts in the workbook's code page.
    Stream globals;
    globals.record(record::CodePage, Stream::body16({936}));
    Stream cells;
    const QByteArray name = gbk::toGbk(QStringLiteral("张三"));
    QByteArray label = Stream::cell(0, 0);
    Stream::u16(label, quint16(name.size()));
    cells.record(record::Label, label + name);
    QByteArray n = Stream::cell(0, 1);
    Stream::f64(n, 13812345678.0);
    cells.record(record::Number, n);
    QByteArray f = Stream::cell(0, 2) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, '\0');
    cells.record(record::Formula, f);
    QByteArray str;
    const QByteArray text = gbk::toGbk(QStringLiteral("会员卡"));
    Stream::u16(str, quint16(text.size()));
    cells.record(record::String, str + text);

    const QByteArray file = workbook(globals.bytes, cells.bytes, QStringLiteral("会员"), version::Biff5);
    QCOMPARE(biff::sheetNames(file), QStringList{QStringLiteral("会员")});
    const biff::Sheet sheet = biff::readSheet(file, u"会员");
    QCOMPARE(at(sheet, 0, 0).text, QStringLiteral("张三"));
    QCOMPARE(at(sheet, 0, 1).number, 13812345678.0);
    QCOMPARE(at(sheet, 0, 2).text, QStringLiteral("会员卡"));
}

using CellMap = std::map<QString, QString>;
Q_DECLARE_METATYPE(CellMap)

void TestXlsReader::unusualRecordsKeepTheirValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<CellMap>("cells");
    QTest::addColumn<bool>("xlrdAgrees"); // xlrd reads the same cells

    // XF 0: General; XF 1: format 164; XF 2: format 165.
    auto xfs = [](Stream &g) {
        for (quint16 format : {0, 164, 165})
            g.record(record::Xf, Stream::body16({0, format, 0, 0, 0, 0, 0, 0, 0, 0}));
    };
    auto numberCell = [](Stream &s, quint16 row, quint16 col, quint16 xf, double v) {
        QByteArray b = Stream::cell(row, col, xf);
        Stream::f64(b, v);
        s.record(record::Number, b);
    };

    {
        // A format of no characters whose flags claim rich-text runs that
        // are not there; a sound date format after it.
        Stream g;
        g.record(record::Format, Stream::body16({164, 0}) + QByteArray(1, char(0x3A)));
        g.record(record::Format, Stream::body16({165}) + Stream::unicode(QStringLiteral("yyyy-mm-dd"), false));
        xfs(g);
        Stream s;
        numberCell(s, 0, 0, 1, 1234.5);
        numberCell(s, 0, 1, 2, 44322);
        s.record(record::Label, Stream::cell(0, 2) + Stream::unicode(QStringLiteral("张三"), true));
        QTest::newRow("format with runs it lacks")
            << workbook(g.bytes, s.bytes) << CellMap{{"0,0", "n:1234.5"}, {"0,1", "d:44322.0"}, {"0,2", "s:张三"}}
            << true;
    }
    {
        // A format cut inside its characters (xlrd takes what is there).
        Stream g;
        g.record(record::Format, Stream::body16({164, 9}) + QByteArray("\0yy", 3));
        xfs(g);
        Stream s;
        numberCell(s, 0, 0, 1, 7);
        QTest::newRow("format cut short") << workbook(g.bytes, s.bytes) << CellMap{{"0,0", "n:7.0"}} << false;
    }
    {
        // FORMULA under the numbers of Excel 3.0 and 4.0: a number, a text
        // in the STRING after it, a Boolean.
        Stream g;
        xfs(g);
        Stream s;
        auto formula = [&](quint16 type, quint16 col, const QByteArray &result) {
            QByteArray f = Stream::cell(1, col) + result;
            Stream::u16(f, 0);
            Stream::u32(f, 0);
            Stream::u16(f, 3);
            f += QByteArray("\x1E\x01\x00", 3);
            s.record(type, f);
        };
        QByteArray n;
        Stream::f64(n, 88.25);
        formula(record::FormulaBiff4, 0, n);
        formula(record::FormulaBiff4, 1, QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8));
        s.record(record::String, Stream::unicode(QStringLiteral("会员卡"), true));
        formula(record::FormulaBiff3, 2, QByteArray("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8));
        QTest::newRow("old FORMULA numbers")
            << workbook(g.bytes, s.bytes) << CellMap{{"1,0", "n:88.25"}, {"1,1", "s:会员卡"}, {"1,2", "b:1"}} << true;
    }
    {
        // Excel 2.x cell records in a later sheet: row, column, three
        // attribute bytes, the value (xlrd passes over them).
        Stream g;
        xfs(g);
        Stream s;
        const QByteArray attr(3, '\0');
        QByteArray integer = Stream::body16({0, 0}) + attr;
        Stream::u16(integer, 1001);
        s.record(record::IntegerBiff2, integer);
        QByteArray number = Stream::body16({0, 1}) + attr;
        Stream::f64(number, 13812345678.0);
        s.record(record::NumberBiff2, number);
        s.record(record::LabelBiff2, Stream::body16({0, 2}) + attr + QByteArray("\x03" "abc", 4));
        s.record(record::BoolErrBiff2, Stream::body16({0, 3}) + attr + QByteArray("\x07\x01", 2));
        QTest::newRow("Excel 2.x cells")
            << workbook(g.bytes, s.bytes)
            << CellMap{{"0,0", "n:1001.0"}, {"0,1", "n:13812345678.0"}, {"0,2", "s:abc"}, {"0,3", "e:7"}} << false;
    }
}

void TestXlsReader::unusualRecordsKeepTheirValues()
{
    QFETCH(QByteArray, file);
    QFETCH(CellMap, cells);
    QFETCH(bool, xlrdAgrees);

    QCOMPARE(cellsByReader(biff::readSheet(file, u"s")), cells);
    try {
        parseExcelSheet(file, QStringLiteral("a.xls"), QStringLiteral("s"));
    } catch (const Error &e) {
        QFAIL(qPrintable(e.message()));
    }
    if (!xlrdAgrees)
        return;
    const QString path = dir_.filePath(QStringLiteral("%1.xls").arg(QTest::currentDataTag()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
    f.close();
    CellMap byXlrd;
    QString error;
    QVERIFY2(cellsByXlrd(path, &byXlrd, &error), qPrintable(error));
    QCOMPARE(byXlrd, cells);
}

void TestXlsReader::refusals_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("refusal");
    const int damaged = int(biff::Refusal::Damaged);

    Stream cells;
    cells.record(record::Label, Stream::cell(0, 0) + Stream::unicode("x", false));
    const QByteArray good = workbook({}, cells.bytes);
    QVERIFY(refusalOf(good) == biff::Refusal(255));

    Stream pass;
    pass.record(record::FilePass, Stream::body16({1, 1}) + QByteArray(48, 'k'));
    QTest::newRow("password") << workbook(pass.bytes, cells.bytes) << int(biff::Refusal::Encrypted);
    Stream biff4;
    biff4.record(record::BofBiff4, Stream::body16({0, substream::Worksheet, 0}));
    QTest::newRow("Excel 4.0") << biff4.bytes << int(biff::Refusal::OldFormat);
    QTest::newRow("text") << QByteArray("会员卡号,会员姓名\r\n1001,张三\r\n") << damaged;
    QTest::newRow("empty") << QByteArray() << damaged;
    QTest::newRow("no such sheet") << workbook({}, cells.bytes, "other") << int(biff::Refusal::NoSheet);

    // The compound file: the good file with a word or two changed.
    auto patched = [](const QByteArray &file, std::initializer_list<std::pair<qsizetype, quint32>> words) {
        QByteArray f = file;
        for (auto [at, v] : words)
            qToLittleEndian(v, f.data() + at);
        return f;
    };
    auto header = [&](int at) { return qFromLittleEndian<quint32>(good.constData() + at); };
    const qsizetype directory = 512 * (1 + header(48));
    const qsizetype fat = 512 * (1 + header(76));
    const qsizetype stream = directory + 128; // the second entry
    QTest::newRow("stream chain loops") << patched(good, {{fat + 4 * 3, 1}}) << damaged;
    QTest::newRow("stream chain leaves the FAT") << patched(good, {{fat + 4 * 3, 5000}}) << damaged;
    QTest::newRow("stream chain ends early") << patched(good, {{fat + 4 * 3, 0xFFFFFFFE}}) << damaged;
    QTest::newRow("directory chain loops") << patched(good, {{fat + 4 * header(48), header(48)}}) << damaged;
    QTest::newRow("FAT sector beyond the file") << patched(good, {{76, 4000}}) << damaged;
    QTest::newRow("more FAT sectors than the file") << patched(good, {{44, 0x7FFFFFFF}}) << damaged;
    QTest::newRow("stream longer than the file") << patched(good, {{stream + 120, 0x7FFFFFF0}}) << damaged;
    QTest::newRow("stream longer than its chain") << patched(good, {{stream + 120, 4096 + 512}}) << damaged;
    QTest::newRow("directory sibling loops") << patched(good, {{stream + 68, 1}}) << damaged;
    QTest::newRow("directory link out of bounds") << patched(good, {{directory + 76, 77}}) << damaged;
    QTest::newRow("mini stream out of bounds") << patched(good, {{stream + 120, 100}, {directory + 120, 64}}) << damaged;
    QTest::newRow("sector size") << patched(good, {{30, 0x10}}) << damaged;
    QTest::newRow("file cut in the FAT") << good.left(fat + 100) << damaged;
    QTest::newRow("first record past the stream") << patched(good, {{512 + 2, 0x0600FFFF}}) << damaged;

    // A file of more than 236 FAT sectors' worth of sectors, so that the
    // FAT list goes on in DIFAT sectors; one that links back to itself.
    Biff8Writer big(QStringLiteral("s"));
    for (int r = 0; r < 8000; ++r)
        for (int c = 0; c < 2; ++c)
            big.setCell(r, c, r + c / 2.0);
    const QByteArray bigFile = big.toBytes();
    QVERIFY(bigFile.size() / 512 > 300);
    QVERIFY(refusalOf(bigFile) == biff::Refusal(255));
    // An extra sector at the end is the DIFAT sector; the FAT sectors it and
    // the header list past the real ones are sound ones again, so that only
    // the loop is wrong.
    const auto extra = quint32((bigFile.size() - 512) / 512);
    const auto fatCount = qFromLittleEndian<quint32>(bigFile.constData() + 44);
    const auto firstFat = qFromLittleEndian<quint32>(bigFile.constData() + 76);
    QByteArray looping = patched(bigFile + QByteArray(512, '\0'), {{44, 300}, {68, extra}, {72, 2}});
    for (quint32 i = fatCount; i < 109; ++i)
        qToLittleEndian(firstFat, looping.data() + 76 + 4 * i);
    for (int i = 0; i < 127; ++i)
        qToLittleEndian(firstFat, looping.data() + 512 * (1 + extra) + 4 * i);
    qToLittleEndian(extra, looping.data() + 512 * (1 + extra) + 4 * 127);
    QTest::newRow("DIFAT chain loops") << looping << damaged;
    QByteArray ending = looping;
    qToLittleEndian(quint32(0xFFFFFFFE), ending.data() + 512 * (1 + extra) + 4 * 127);
    qToLittleEndian(quint32(109 + 127), ending.data() + 44);
    QTest::newRow("DIFAT chain as long as the FAT list") << ending << -1;

    // The records.
    Stream sstCount;
    QByteArray sst;
    Stream::u32(sst, 1);
    Stream::u32(sst, 0x40000000);
    sstCount.record(record::Sst, sst);
    QTest::newRow("SST count beyond its bytes") << workbook(sstCount.bytes, cells.bytes) << damaged;
    Stream badIndex;
    QByteArray b = Stream::cell(0, 0);
    Stream::u32(b, 0);
    badIndex.record(record::LabelSst, b);
    QTest::newRow("LABELSST index beyond the SST") << workbook({}, badIndex.bytes) << damaged;
    Stream longText;
    longText.record(record::Label, Stream::cell(0, 0) + Stream::unicode("abc", false).left(4));
    QTest::newRow("text longer than its record") << workbook({}, longText.bytes) << damaged;
    Stream mulrk;
    mulrk.record(record::MulRk, Stream::body16({0, 250, 0, 0, 0, 0, 0, 0, 0, 252}));
    QTest::newRow("MULRK past column 256") << workbook({}, mulrk.bytes) << damaged;
    Stream mulrkEnd;
    mulrkEnd.record(record::MulRk, Stream::body16({0, 1, 0, 0, 0, 9}));
    QTest::newRow("MULRK last column wrong") << workbook({}, mulrkEnd.bytes) << damaged;
    Stream shortNumber;
    shortNumber.record(record::Number, Stream::cell(0, 0) + QByteArray(4, '\0'));
    QTest::newRow("NUMBER cut short") << workbook({}, shortNumber.bytes) << damaged;
}

void TestXlsReader::refusals()
{
    QFETCH(QByteArray, file);
    QFETCH(int, refusal); // -1: read
    QCOMPARE(int(refusalOf(file)), refusal < 0 ? 255 : refusal);
}

void TestXlsReader::damagedCopiesNeverCrash()
{
    // Workbooks of three writers: LibreOffice, our own, xlwt.
    QStringList paths = {QStringLiteral(HOTEL_TEST_DATA_DIR "/members.xls"),
                         QStringLiteral(HOTEL_TEST_DATA_DIR "/date1904.xls")};
    Biff8Writer own(QStringLiteral("sheet1"));
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 11; ++c)
            (c % 2) ? own.setCell(r, c, QStringLiteral("文字%1").repeated(r * c % 7 + 1).arg(r))
                    : own.setCell(r, c, r * 1.5 + c);
    paths << dir_.filePath("own.xls");
    own.save(paths.last());
    paths << dir_.filePath("xlwt.xls");
    QString error;
    if (!writeWithXlwt(paths.last(),
                       "import datetime\nws = book.add_sheet('sheet1')\nday = xlwt.easyxf(num_format_str='yyyy-mm-dd')\n"
                       "for r in range(40):\n"
                       "    ws.write(r, 0, 1000 + r)\n    ws.write(r, 1, '会员%d' % r * (r % 5 + 1))\n"
                       "    ws.write(r, 2, datetime.datetime(1980, 1, 1) + datetime.timedelta(days=r), day)\n"
                       "    ws.write(r, 3, r % 2 == 0)\n    ws.write(r, 4, r * 0.25)",
                       &error))
        QFAIL(qPrintable(error));

    struct Seed {
        QByteArray file, stream;
        QStringList sheets;
    };
    std::vector<Seed> seeds;
    for (const QString &p : paths) {
        Seed s;
        s.file = readFile(p);
        const auto stream = xlsfuzz::workbookStream(s.file);
        QVERIFY2(stream, qPrintable(p));
        s.stream = *stream;
        s.sheets = biff::sheetNames(s.file);
        seeds.push_back(s);
    }

    // Every case ends in a sheet or in a refusal with the operator's text.
    constexpr int kCases = 4000;
    std::map<QString, int> outcomes;
    for (int n = 0; n < kCases; ++n) {
        const Seed &seed = seeds[size_t(n) % seeds.size()];
        const QByteArray bytes = xlsfuzz::mutate(seed.file, seed.stream, quint64(n));
        const QString sheet = seed.sheets.value(n / int(seeds.size()) % int(seed.sheets.size()));
        try {
            const ExcelSheet read = parseExcelSheet(bytes, QStringLiteral("坏.xls"), sheet);
            for (const auto &row : read.rows)
                for (const ExcelSheet::Cell &cell : row)
                    excelCellText(cell.value);
            ++outcomes[QStringLiteral("read")];
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("“坏.xls”")), qPrintable(e.message()));
            ++outcomes[e.message().left(8)];
        }
    }
    QString summary;
    for (const auto &[what, count] : outcomes)
        summary += QStringLiteral("%1: %2; ").arg(what).arg(count);
    qInfo("%s", qPrintable(summary));
}

HOTEL_TEST_MAIN(TestXlsReader)
#include "tst_xlsreader.moc"
