#!/usr/bin/env bash
# build_installer.sh BUILD_DIR OUT_DIR — the per-user installer of a built
# tree: one self-extracting file that needs no root. Prints its path.
#   ./ledgora-installer-V.run [-- --silent] [--relaunch [--wait-pid=PID]] [--dir=FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
payload=$work/payload

DESTDIR=$payload cmake --install "$build" --prefix / --strip >/dev/null
rm -rf "$payload/share/doc" "$payload/share/man"
cp "$here/installer/install.sh" "$here/installer/uninstall.sh" "$payload/"

run=$out/ledgora-installer-$version.run
rm -f "$run"
makeself --quiet --nox11 --xz --sha256 "$payload" "$run" "Ledgora $version" ./install.sh >/dev/null
echo "$run"
