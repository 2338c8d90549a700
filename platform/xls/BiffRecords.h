#pragma once

// The numbers of the BIFF records the workbook reader and writer know, by
// their BIFF names, and the fields of a BOF record that tell versions and
// substreams apart.

#include <QtGlobal>

namespace biff::record {

// Workbook globals.
constexpr quint16 Bof = 0x0809;
constexpr quint16 Eof = 0x000A;
constexpr quint16 Continue = 0x003C;
constexpr quint16 FilePass = 0x002F;
constexpr quint16 CodePage = 0x0042;
constexpr quint16 DateMode = 0x0022;
constexpr quint16 Window1 = 0x003D;
constexpr quint16 Font = 0x0031;
constexpr quint16 Format = 0x041E;
constexpr quint16 Xf = 0x00E0;
constexpr quint16 Style = 0x0293;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 Sst = 0x00FC;
constexpr quint16 ExtSst = 0x00FF;

// Worksheet.
constexpr quint16 ColInfo = 0x007D;
constexpr quint16 Dimensions = 0x0200;
constexpr quint16 Window2 = 0x023E;
constexpr quint16 Number = 0x0203;
constexpr quint16 Rk = 0x027E;
constexpr quint16 MulRk = 0x00BD;
constexpr quint16 Label = 0x0204;
constexpr quint16 RString = 0x00D6;
constexpr quint16 LabelSst = 0x00FD;
constexpr quint16 BoolErr = 0x0205;
constexpr quint16 Formula = 0x0006;
constexpr quint16 String = 0x0207;
// Excel 3.0 and 4.0 numbers of FORMULA, found in later sheets too.
constexpr quint16 FormulaBiff3 = 0x0206;
constexpr quint16 FormulaBiff4 = 0x0406;

// Excel 2.x cell records: row, column, three bytes of cell attributes, value.
constexpr quint16 IntegerBiff2 = 0x0002;
constexpr quint16 NumberBiff2 = 0x0003;
constexpr quint16 LabelBiff2 = 0x0004;
constexpr quint16 BoolErrBiff2 = 0x0005;

// BOF of Excel 2.x, 3.0 and 4.0; the bare record streams of those begin with one.
constexpr quint16 BofBiff2 = 0x0009;
constexpr quint16 BofBiff3 = 0x0209;
constexpr quint16 BofBiff4 = 0x0409;

}

// The first word of a BOF body.
namespace biff::version {
constexpr quint16 Biff8 = 0x0600;
constexpr quint16 Biff5 = 0x0500;
}

// The second word of a BOF body.
namespace biff::substream {
constexpr quint16 Globals = 0x0005;
constexpr quint16 Worksheet = 0x0010;
}
