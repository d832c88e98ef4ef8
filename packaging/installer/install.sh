#!/bin/sh
# Installs Ledgora for the current user, without root: the program under
# one folder (default ~/.local/opt/Ledgora), its desktop entry and icons
# under $XDG_DATA_HOME. The desktop entry records the folder (key
# X-Ledgora-InstallLocation) so the program can tell it was installed here.
#
#   install.sh [--silent] [--relaunch [--wait-pid=PID]] [--dir=FOLDER]
#   FOLDER/uninstall.sh        removes exactly what was written; never the data
#
# --wait-pid names the running copy that started this update: the program is
# started again only once that process has ended, or it would only reach the
# copy that is quitting.
set -eu

app_id=com.ledgora.Ledgora
payload=$(cd "$(dirname "$0")" && pwd)
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
dir=$HOME/.local/opt/Ledgora
silent=0
relaunch=0
wait_pid=""

for arg in "$@"; do
  case $arg in
    --silent) silent=1 ;;
    --relaunch) relaunch=1 ;;
    --dir=*) dir=${arg#--dir=} ;;
    --wait-pid=*) wait_pid=${arg#--wait-pid=} ;;
    *) echo "ledgora installer: unknown option $arg" >&2; exit 2 ;;
  esac
done
case $dir in
  /*) ;;
  *) printf 'ledgora installer: the folder must be an absolute path: %s\n' "$dir" >&2; exit 2 ;;
esac
# The file list and the desktop entry hold one path a line.
case $dir in
  *'
'*) echo "ledgora installer: the folder name must not contain a line break" >&2; exit 2 ;;
esac
case $wait_pid in
  *[!0-9]*) printf 'ledgora installer: --wait-pid needs a process number: %s\n' "$wait_pid" >&2; exit 2 ;;
esac

say() { [ "$silent" = 1 ] || printf '%s\n' "$*"; }

# What this install wrote, one "F file" or "D folder" a line in the order
# made, so the uninstaller can take back exactly that. Folders made by an
# earlier install stay listed. Kept in memory: the installer uses no
# temporary folder, which other users could fill.
listed=""

# Makes a folder with its parents, noting each one that did not exist.
folder() {
  missing=""
  d=$1
  while [ ! -d "$d" ]; do
    missing="D $d
$missing"
    d=$(dirname "$d")
  done
  mkdir -p "$1"
  listed="$listed$missing"
}

# Copies one file into place under a temporary name first, so a running
# copy of the program is never overwritten mid-file.
put() {
  folder "$(dirname "$2")"
  cp "$1" "$2.new"
  chmod "$3" "$2.new"
  mv -f "$2.new" "$2"
  listed="${listed}F $2
"
}

# Desktop entry values are read twice: string escapes first (a backslash is
# written doubled), then, in Exec, the quoting of arguments (", `, $ and \
# escaped inside double quotes; a literal % doubled).
string_value() { printf '%s' "$1" | sed -e 's/\\/\\\\/g'; }
exec_argument() { string_value "\"$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g')\""; }

# The process has ended (a zombie has too); gives up after a minute so that
# a copy that does not quit cannot hold the installer for ever.
wait_for_exit() {
  tries=0
  while [ "$tries" -lt 600 ] && kill -0 "$1" 2>/dev/null; do
    state=$(sed -n 's/^[0-9]* (.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null || true)
    [ "$state" = Z ] && return
    sleep 0.1
    tries=$((tries + 1))
  done
}

folder "$dir"
# The folder as the program will see it from its own path: links resolved.
dir=$(cd -P -- "$dir" && pwd -P)
manifest=$dir/.installed-files
if [ -f "$manifest" ]; then listed="$listed$(grep '^D ' "$manifest" || true)
"; fi

put "$payload/bin/ledgora" "$dir/bin/ledgora" 0755
put "$payload/uninstall.sh" "$dir/uninstall.sh" 0755
for icon in $(cd "$payload/share/icons/hicolor" && find . -type f); do
  put "$payload/share/icons/hicolor/$icon" "$data_home/icons/hicolor/${icon#./}" 0644
done
put "$payload/share/metainfo/$app_id.metainfo.xml" "$dir/share/metainfo/$app_id.metainfo.xml" 0644

entry=$payload/$app_id.desktop.new
exec_line="Exec=$(exec_argument "$dir/bin/ledgora")"
while IFS= read -r line; do
  case $line in
    Exec=*) printf '%s\n' "$exec_line" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$payload/share/applications/$app_id.desktop" >"$entry"
printf 'X-Ledgora-InstallLocation=%s\n' "$(string_value "$dir")" >>"$entry"
put "$entry" "$data_home/applications/$app_id.desktop" 0644
rm -f "$entry"

printf '%s' "$listed" | grep -v '^$' >"$manifest.new" || true
chmod 0644 "$manifest.new"
mv -f "$manifest.new" "$manifest"
say "Ledgora $("$dir/bin/ledgora" --version | cut -d' ' -f2) is installed in $dir"

if [ "$relaunch" = 1 ]; then
  if [ -n "$wait_pid" ]; then wait_for_exit "$wait_pid"; fi
  # Detached, so the program outlives this installer and the one that ran it.
  setsid "$dir/bin/ledgora" </dev/null >/dev/null 2>&1 &
fi
