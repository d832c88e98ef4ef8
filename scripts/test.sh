#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build, the real window
# end to end (a build of the program with automation allowed), then the
# AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh --tests
source scripts/node_env.sh
export CCACHE_BASEDIR=$root

echo "== formatting (C++ and interface)"
scripts/format.sh --check

echo "== build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests"
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "== end to end on the real window (automation build, only the program is built)"
scripts/configure.sh build-e2e -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDGORA_AUTOMATION=ON -DLEDGORA_BUILD_BENCH=OFF
cmake --build build-e2e -j"$(nproc)" --target ledgora
ctest --test-dir build-e2e --output-on-failure -L e2e </dev/null

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DLEDGORA_SANITIZE=ON -DLEDGORA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

echo "== concurrency tests under ThreadSanitizer"
# Only the programs that hold thread tests are built; those tests say so in
# their names.
scripts/configure.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DLEDGORA_TSAN=ON -DLEDGORA_BUILD_BENCH=OFF
cmake --build build-tsan -j"$(nproc)" --target db_test bridge_test bridge_hostility_test logging_test invoices_test pdf_toolkit_test recurring_test backup_test load_test app_test
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" -R 'Concurren|Parallel|Thread'

echo "== interface lint and tests (the totals preview is also checked against the built program)"
(cd frontend && npm run --silent lint && LEDGORA_PROGRAM="$root/build/ledgora" npm test)
