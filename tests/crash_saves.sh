#!/bin/sh
# Kills the save writer at random moments, 1000 times unless a number is
# given, and checks the database after each kill (tst_saves).
#   tests/crash_saves.sh [trials]      BUILD_DIR defaults to ./build
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
trials=${1:-1000}
HOTEL_SAVE_TRIALS=$trials QTEST_FUNCTION_TIMEOUT=86400000 QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
    exec "$build/tests/tst_saves" killedWriterLosesNoReportedSave
