#!/usr/bin/env bash
# build.sh <build dir> [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
source "$root/scripts/node_env.sh"
shift
# Paths relative to the checkout, so build trees and clones share the cache.
export CCACHE_BASEDIR=$root
"$root/scripts/configure.sh" "$dir" "$@"
cmake --build "$dir" -j"$(nproc)"
