#!/bin/sh
# Builds the workbook reader with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs damaged copies of the test workbooks through it.
#   tests/fuzz_xls.sh [cases, default 100000] [first case, default 0]
# Any memory error or undefined behaviour stops the run with the sanitizer's report.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${FUZZ_BUILD_DIR:-$ROOT/build/fuzz}
CASES=${1:-100000}
FIRST=${2:-0}
mkdir -p "$OUT"
P="$ROOT/platform"
c++ -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined \
    -fPIC -I"$P" -I"$ROOT/app" -I"$ROOT/tests/support" \
    "$ROOT/tests/fuzz/xls_fuzz.cpp" "$P/xls/Biff8Reader.cpp" "$P/xls/CompoundFile.cpp" \
    "$P/text/Gbk.cpp" "$P/text/DelphiText.cpp" "$ROOT/app/members/ExcelSheet.cpp" \
    $(pkg-config --cflags --libs Qt6Core) -o "$OUT/xls_fuzz"

# Workbooks of three writers: LibreOffice, xlwt and our own.
SEEDS="$ROOT/tests/data/members.xls $ROOT/tests/data/date1904.xls"
/usr/bin/python3 - "$OUT/xlwt.xls" <<'PY'
import sys, datetime, xlwt
book = xlwt.Workbook(encoding='utf-8')
ws = book.add_sheet('sheet1')
names = ['会员卡号', '职业', '会员姓名', '性别', '身份证号', '会员生日', '积分', '地址', '固定电话', '起用日期', '手机']
for c, n in enumerate(names):
    ws.write(0, c, n)
day = xlwt.easyxf(num_format_str='yyyy-mm-dd')
for r in range(1, 40):
    ws.write(r, 0, 1000 + r)
    ws.write(r, 2, '会员%d' % r)
    ws.write(r, 4, '4401011976030700%02d' % r)
    ws.write(r, 5, datetime.datetime(1980, 1, 1) + datetime.timedelta(days=r * 37), day)
    ws.write(r, 6, r * 1.5)
    ws.write(r, 7, '长' * (r * 150))
    ws.write(r, 10, 13800000000 + r)
    ws.write(r, 8, r % 2 == 0)
book.add_sheet('第二页').write(0, 0, 'x')
book.save(sys.argv[1])
PY
SEEDS="$SEEDS $OUT/xlwt.xls"
[ -f "$ROOT/build/dist/会员档案.xls" ] && SEEDS="$SEEDS $ROOT/build/dist/会员档案.xls"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# shellcheck disable=SC2086
"$OUT/xls_fuzz" "$CASES" "$FIRST" $SEEDS
