#!/bin/sh
# Runs the model-based ledger test (tst_ledgermodel) for 100000 random steps
# unless a number is given, from seed 1 unless a second number is given.
#   tests/ledger_model.sh [steps] [seed]      BUILD_DIR defaults to ./build
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
HOTEL_MODEL_STEPS=${1:-100000} HOTEL_MODEL_SEED=${2:-1} QTEST_FUNCTION_TIMEOUT=86400000 \
    QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 exec "$build/tests/tst_ledgermodel"
