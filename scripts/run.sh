#!/usr/bin/env bash
# Sets everything up, builds and runs the program with its default data
# directory. Extra arguments go to the program (for example --data-dir DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDGORA_BUILD_TESTS=OFF -DLEDGORA_BUILD_BENCH=OFF
exec build/ledgora "$@"
