#pragma once

// The files a grid's rows export to: text, CSV, HTML, RTF and Excel.

#include <QString>

class ExportSource;

// The kinds of file a grid exports to; the values are the save dialog's
// filter indexes.
enum class ExportKind { Text = 1, Csv = 2, Html = 3, Rtf = 4, Xls = 5 };

// Writes a title row and then every row of the source, in its order:
// - Text: tab-separated, CRLF line ends, GBK.
// - Csv: comma-separated, a field in "" when it holds a comma, a quote, a
//   line break or a blank at either end (quotes doubled), CRLF, GBK.
// - Html: UTF-8 table, right- and centre-aligned columns kept.
// - Rtf: a table in plain ASCII, other characters as \uN? escapes, column
//   widths from the source.
// - Xls: Excel 97-2003 workbook with one sheet "Sheet1"; numbers as numbers.
//   At most 65536 rows with the title row, 256 columns.
// The file is written under a temporary name and replaces `path` only when
// complete. Throws Error naming the file on failure.
void writeExport(const ExportSource &source, ExportKind kind, const QString &path);
