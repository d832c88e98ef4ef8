#!/usr/bin/env bash
# The full load run: sixteen callers for a minute on a 100,000-invoice book
# through the program's own call path. Prints calls per second, p50/p99/max
# latency per operation and the refusals met; fails on any other error or
# a call that never ends.
#
#   scripts/load_run.sh [BUILD_DIR] [INVOICES] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
export LEDGORA_LOAD_INVOICES=${2:-100000}
export LEDGORA_LOAD_SECONDS=${3:-60}
cmake --build "$build" --target load_test
exec "$build/tests/load/load_test" --gtest_filter='LoadTest.*'
