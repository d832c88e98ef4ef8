#!/usr/bin/env bash
# check_packages.sh BUILD_DIR — builds the Debian package and the per-user
# installer from a built tree and checks them the way a distribution and a
# user would: lintian, the desktop-entry and AppStream validators, the
# package unpacked into a scratch root and run, the installer run into a
# scratch home, upgraded over itself and uninstalled.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== the Debian package"
deb=$("$root/packaging/build_deb.sh" "$build" "$work/out")
lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -f "$deb" Depends | grep -q 'libcurl4 (>= 7.66.0)' || fail "the package does not depend on libcurl, which the program opens for mail"
desktop-file-validate "$work/root/usr/share/applications/com.ledgora.Ledgora.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/com.ledgora.Ledgora.metainfo.xml" >/dev/null
for size in 16 24 32 48 64 128 256; do
  icon=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/com.ledgora.Ledgora.png
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $icon is not ${size}x${size}"
done
[ -s "$work/root/usr/share/icons/hicolor/scalable/apps/com.ledgora.Ledgora.svg" ] || fail "no scalable icon"
[ "$("$work/root/usr/bin/ledgora" --version)" = "ledgora v$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  fail "the packaged program reports another version"
info=$("$work/root/usr/bin/ledgora" --data-dir "$work/data" call main.App.GetAppInfo 2>/dev/null)
[[ $info == *"\"dataDir\":\"$work/data\""* ]] || fail "the packaged program's call answered: $info"

echo "== the per-user installer"
run=$("$root/packaging/build_installer.sh" "$build" "$work/out")
home=$work/home
mkdir -p "$home/.local/share/applications"
echo keep >"$home/.local/share/applications/someone-else.desktop"
HOME=$home XDG_DATA_HOME= "$run" --quiet -- --silent
opt=$home/.local/opt/Ledgora
entry=$home/.local/share/applications/com.ledgora.Ledgora.desktop
desktop-file-validate "$entry"
grep -qx "X-Ledgora-InstallLocation=$opt" "$entry" || fail "the desktop entry does not record the folder"
grep -qx "Exec=\"$opt/bin/ledgora\"" "$entry" || fail "the desktop entry does not start the installed program"
[ -f "$home/.local/share/icons/hicolor/scalable/apps/com.ledgora.Ledgora.svg" ] || fail "icons not installed"
HOME=$home XDG_DATA_HOME= "$opt/bin/ledgora" call main.App.GetAppInfo >/dev/null 2>&1 || fail "the installed program does not run"
[ -f "$home/.local/share/Ledgora/ledgora.db" ] || fail "the installed program made no data"

other=$work/elsewhere/Ledgora
HOME=$home XDG_DATA_HOME= "$run" --quiet -- --silent --dir="$other"
[ -x "$other/bin/ledgora" ] || fail "--dir was not honoured"
grep -qx "X-Ledgora-InstallLocation=$other" "$entry" || fail "the entry does not follow the new folder"
HOME=$home XDG_DATA_HOME= "$run" --quiet -- --silent --dir=relative/path 2>/dev/null && fail "a relative folder was accepted"

HOME=$home XDG_DATA_HOME= "$run" --quiet -- --silent  # again over the first install
HOME=$home XDG_DATA_HOME= "$other/uninstall.sh" >/dev/null
[ ! -e "$other" ] || fail "the second folder was left behind"
grep -qx "X-Ledgora-InstallLocation=$opt" "$entry" || fail "uninstalling one copy took the other's desktop entry"
[ -f "$home/.local/share/icons/hicolor/scalable/apps/com.ledgora.Ledgora.svg" ] || fail "uninstalling one copy took the other's icons"
HOME=$home XDG_DATA_HOME= "$opt/uninstall.sh" >/dev/null
left=$(cd "$home" && find . -mindepth 1 \( -path ./.local/share/Ledgora -o -path './.local/share/Ledgora/*' -o -path ./.cache -o -path './.cache/*' \) -prune -o -print | sort)
want=$(printf '%s\n' ./.local ./.local/share ./.local/share/applications ./.local/share/applications/someone-else.desktop)
[ "$left" = "$want" ] || fail "uninstalling left or took other files:"$'\n'"$left"
[ -f "$home/.local/share/Ledgora/ledgora.db" ] || fail "uninstalling took the data"

echo "== folder names the desktop entry, the file list or a shell could misread"
names=('R&D' 'a|b' 'back\slash' '"double" '"'single' \`back\`" 'two  spaces' 'Ünïcødé 請求' '$HOME 100%' 'semi;colon')
for name in "${names[@]}"; do
  h=$work/names
  mkdir "$h"
  dir=$h/$name/Ledgora
  HOME=$h XDG_DATA_HOME= "$run" --quiet -- --silent --dir="$dir" || fail "installing into '$name' failed"
  desktop-file-validate "$h/.local/share/applications/com.ledgora.Ledgora.desktop" ||
    fail "the desktop entry for '$name' is not valid"
  grep -qxF "F $dir/bin/ledgora" "$dir/.installed-files" || fail "the file list for '$name' does not name the program"
  HOME=$h XDG_DATA_HOME= "$dir/uninstall.sh" >/dev/null || fail "uninstalling from '$name' failed"
  [ -z "$(find "$h" -mindepth 1)" ] || fail "uninstalling from '$name' left:"$'\n'"$(find "$h" -mindepth 1)"
  rmdir "$h"
done

echo "== an install reached through a symbolic link"
h=$work/linked
mkdir -p "$h/real"
ln -s real "$h/link"
HOME=$h XDG_DATA_HOME= "$run" --quiet -- --silent --dir="$h/link/Ledgora"
# An update installs into the folder the program finds itself in, links resolved.
HOME=$h XDG_DATA_HOME= "$run" --quiet -- --silent --dir="$h/real/Ledgora"
HOME=$h XDG_DATA_HOME= "$h/link/Ledgora/uninstall.sh" >/dev/null || fail "uninstalling through the link failed"
left=$(cd "$h" && find . -mindepth 1 | sort)
[ "$left" = "$(printf '%s\n' ./link ./real)" ] || fail "uninstalling through the link left:"$'\n'"$left"

echo "== files the uninstaller cannot remove"
h=$work/stuck
HOME=$h XDG_DATA_HOME= "$run" --quiet -- --silent --dir="$h/Ledgora"
meta=$h/Ledgora/share/metainfo/com.ledgora.Ledgora.metainfo.xml
rm "$meta"
mkdir -p "$meta/not-ours"  # a folder in a file's place: rm -f cannot take it
out=$(HOME=$h XDG_DATA_HOME= "$h/Ledgora/uninstall.sh" 2>&1) && fail "the uninstaller reported success with files left"
[[ $out == *"$meta"* ]] || fail "the uninstaller did not say what was left: $out"
rm -r "$meta"
HOME=$h XDG_DATA_HOME= "$h/Ledgora/uninstall.sh" >/dev/null || fail "running the uninstaller again failed"
[ ! -e "$h" ] || fail "the second run left:"$'\n'"$(find "$h")"
echo "packages OK"
