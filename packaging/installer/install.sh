#!/bin/sh
# Installs Ledgora for the current user, without root: the program under
# one folder (default ~/.local/opt/Ledgora), its desktop entry and icons
# under $XDG_DATA_HOME. The desktop entry records the folder (key
# X-Ledgora-InstallLocation) so the program can tell it was installed here.
#
#   install.sh [--silent] [--relaunch] [--dir=FOLDER]
#   FOLDER/uninstall.sh        removes exactly what was written; never the data
set -eu

app_id=com.ledgora.Ledgora
payload=$(cd "$(dirname "$0")" && pwd)
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
dir=$HOME/.local/opt/Ledgora
silent=0
relaunch=0

for arg in "$@"; do
  case $arg in
    --silent) silent=1 ;;
    --relaunch) relaunch=1 ;;
    --dir=*) dir=${arg#--dir=} ;;
    *) echo "ledgora installer: unknown option $arg" >&2; exit 2 ;;
  esac
done
case $dir in
  /*) ;;
  *) echo "ledgora installer: the folder must be an absolute path: $dir" >&2; exit 2 ;;
esac

say() { [ "$silent" = 1 ] || echo "$@"; }

# What this install wrote, one "F file" or "D folder" a line in the order
# made, so the uninstaller can take back exactly that. Folders made by an
# earlier install stay listed.
manifest=$dir/.installed-files
made=$(mktemp)
[ -f "$manifest" ] && grep '^D ' "$manifest" >"$made" || true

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
  printf '%s' "$missing" >>"$made"
}

# Copies one file into place under a temporary name first, so a running
# copy of the program is never overwritten mid-file.
put() {
  folder "$(dirname "$2")"
  cp "$1" "$2.new"
  chmod "$3" "$2.new"
  mv -f "$2.new" "$2"
  echo "F $2" >>"$made"
}

folder "$dir"
put "$payload/bin/ledgora" "$dir/bin/ledgora" 0755
put "$payload/uninstall.sh" "$dir/uninstall.sh" 0755
for icon in $(cd "$payload/share/icons/hicolor" && find . -type f); do
  put "$payload/share/icons/hicolor/$icon" "$data_home/icons/hicolor/${icon#./}" 0644
done
put "$payload/share/metainfo/$app_id.metainfo.xml" "$dir/share/metainfo/$app_id.metainfo.xml" 0644

entry=$payload/$app_id.desktop.new
sed -e "s|^Exec=.*|Exec=\"$dir/bin/ledgora\"|" "$payload/share/applications/$app_id.desktop" >"$entry"
echo "X-Ledgora-InstallLocation=$dir" >>"$entry"
put "$entry" "$data_home/applications/$app_id.desktop" 0644
rm -f "$entry"

mv -f "$made" "$manifest"
chmod 0644 "$manifest"
say "Ledgora $("$dir/bin/ledgora" --version | cut -d' ' -f2) is installed in $dir"

if [ "$relaunch" = 1 ]; then
  # Detached, so the program outlives this installer and the one that ran it.
  setsid "$dir/bin/ledgora" </dev/null >/dev/null 2>&1 &
fi
