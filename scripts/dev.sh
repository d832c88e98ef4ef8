#!/usr/bin/env bash
# Works on the interface live: Vite's dev server on 127.0.0.1 and the
# program's window loading from it, so edits under frontend/src show at once
# without rebuilding the C++. Builds build/ledgora first only when it is
# missing. Arguments go to the program (for example --data-dir DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/node_env.sh"
if [ -z "${LEDGORA_PROGRAM:-}" ] && [ ! -x "$root/build/ledgora" ]; then
  "$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# The script runs from frontend/; a program named from here stays found.
if [ -n "${LEDGORA_PROGRAM:-}" ]; then LEDGORA_PROGRAM=$(realpath "$LEDGORA_PROGRAM"); fi
cd "$root/frontend"
exec node scripts/dev.mjs "$@"
