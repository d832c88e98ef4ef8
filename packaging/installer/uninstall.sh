#!/bin/sh
# Removes what the installer wrote, as it listed it, newest first; the data
# directory is never touched, and a folder goes only when it is empty.
set -eu
dir=$(cd "$(dirname "$0")" && pwd)
manifest=$dir/.installed-files
if [ ! -f "$manifest" ]; then
  echo "ledgora uninstaller: $manifest is missing — nothing was removed" >&2
  exit 1
fi
# The desktop entry and icons are shared by every install of this user; when
# the entry now names another folder, they belong to that install.
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
entry=$data_home/applications/com.ledgora.Ledgora.desktop
shared=1
if [ -f "$entry" ] && ! grep -qx "X-Ledgora-InstallLocation=$dir" "$entry"; then shared=0; fi
mine() {
  case $1 in
    "$dir" | "$dir"/*) return 0 ;;
    *) [ "$shared" = 1 ] ;;
  esac
}
list=$(mktemp)
tac "$manifest" >"$list"
rm -f "$manifest"
while IFS= read -r line; do
  case $line in
    "F "*) if mine "${line#F }"; then rm -f "${line#F }"; fi ;;
    "D "*) if mine "${line#D }"; then rmdir "${line#D }" 2>/dev/null || true; fi ;;
  esac
done <"$list"
rm -f "$list"
echo "Ledgora is uninstalled; your data is kept"
