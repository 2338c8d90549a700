// Runs damaged copies of .xls workbooks through the workbook reader and the
// sheet conversion of the import: built with sanitizers by tests/fuzz_xls.sh.
//   xls_fuzz <cases> <first case> <workbook.xls>...

#include "XlsMutator.h"
#include "xls/Biff8Reader.h"
#include "members/ExcelSheet.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>
#include <map>

// Exits with 2 on a bad command line or an unusable workbook. Otherwise it prints one summary line
// and returns 0, whatever the cases did.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: xls_fuzz <cases> <first case> <workbook.xls>...\n");
        return 2;
    }
    // toULongLong gives 0 for text that is not a number, so a bad count runs no cases.
    const quint64 cases = QByteArray(argv[1]).toULongLong();
    const quint64 first = QByteArray(argv[2]).toULongLong();
    struct Seed {
        QByteArray file, stream;
        QStringList sheets;
    };
    std::vector<Seed> seeds;
    for (int i = 3; i < argc; ++i) {
        QFile f(QString::fromLocal8Bit(argv[i]));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        Seed s;
        s.file = f.readAll();
        const auto stream = xlsfuzz::workbookStream(s.file);
        if (!stream) {
            std::fprintf(stderr, "not a workbook: %s\n", argv[i]);
            return 2;
        }
        s.stream = *stream;
        s.sheets = biff::sheetNames(s.file);
        seeds.push_back(s);
    }

    std::map<QString, quint64> outcomes;
    quint64 cells = 0;
    // Case n takes seed n % seeds.size() and sheet (n / seeds.size()) % sheet count. With 3 seeds,
    // case 7 takes seed 1 and sheet 2 % count, so sheet 0 of a two-sheet book. max(1, …) keeps the
    // modulo off zero; a book without sheets gets an empty name from value().
    for (quint64 n = first; n < first + cases; ++n) {
        const Seed &seed = seeds[n % seeds.size()];
        const QByteArray bytes = xlsfuzz::mutate(seed.file, seed.stream, n);
        const QString sheet = seed.sheets.value(int((n / seeds.size()) % std::max<qsizetype>(1, seed.sheets.size())));
        try {
            const ExcelSheet read = parseExcelSheet(bytes, QStringLiteral("fuzz.xls"), sheet);
            // Counts, over all cases, the cells whose text is not null.
            for (const auto &row : read.rows)
                for (const ExcelSheet::Cell &cell : row)
                    cells += !excelCellText(cell.value).isNull();
            // Only Error is caught; any other exception ends the run.
            ++outcomes[QStringLiteral("read")];
        } catch (const Error &e) {
            // Grouped by the message with its quoted names left out.
            static const QRegularExpression quoted(QStringLiteral("“[^”]*”"));
            ++outcomes[QString(e.message()).replace(quoted, QStringLiteral("“…”"))];
        }
    }
    QTextStream out(stdout);
    // The map prints its outcomes in sorted order, each with its count, e.g. "read 80; ".
    out << "cases " << first << ".." << first + cases - 1 << ": ";
    for (const auto &[what, count] : outcomes)
        out << what << " " << count << "; ";
    out << "cells read " << cells << "\n";
    return 0;
}
