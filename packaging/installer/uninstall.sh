#!/bin/sh
# Removes what the installer wrote, as it listed it, newest first; the data
# directory is never touched, and a folder goes only when it is empty.
# Paths are compared with symbolic links resolved: the same install may be
# reached through a link, and an update writes to the resolved folder.
set -eu

# The path with links resolved as far as it exists.
resolved() {
  if [ -d "$1" ]; then
    (cd -P -- "$1" && pwd -P)
  elif parent=$(cd -P -- "$(dirname -- "$1")" 2>/dev/null && pwd -P); then
    printf '%s/%s\n' "${parent%/}" "$(basename -- "$1")"
  else
    printf '%s\n' "$1"
  fi
}

dir=$(cd -P -- "$(dirname -- "$0")" && pwd -P)
manifest=$dir/.installed-files
if [ ! -f "$manifest" ]; then
  printf 'ledgora uninstaller: %s is missing — nothing was removed\n' "$manifest" >&2
  exit 1
fi
# The desktop entry and icons are shared by every install of this user; when
# the entry now names another folder, they belong to that install.
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
entry=$data_home/applications/com.ledgora.Ledgora.desktop
shared=1
if [ -f "$entry" ]; then
  recorded=$(sed -n -e 's/^X-Ledgora-InstallLocation=//p' "$entry" | sed -e 's/\\\\/\\/g')
  [ "$(resolved "$recorded")" = "$dir" ] || shared=0
fi
mine() {
  case $(resolved "$1") in
    "$dir" | "$dir"/*) return 0 ;;
    *) [ "$shared" = 1 ] ;;
  esac
}

list=$(mktemp)
tac "$manifest" >"$list"
# Files first; this script and the list go last, so that whatever could not
# be removed can be tried again.
left=""
while IFS= read -r line; do
  case $line in "F "*) ;; *) continue ;; esac
  path=${line#F }
  if ! mine "$path" || [ "$(resolved "$path")" = "$dir/uninstall.sh" ]; then continue; fi
  rm -f -- "$path" 2>/dev/null || true
  if [ -e "$path" ] || [ -L "$path" ]; then left="$left
  $path"; fi
done <"$list"
if [ -n "$left" ]; then
  rm -f "$list"
  printf 'ledgora uninstaller: these files could not be removed:%s\n— remove them by hand, then run %s again\n' \
    "$left" "$dir/uninstall.sh" >&2
  exit 1
fi
rm -f -- "$dir/uninstall.sh" "$manifest"
while IFS= read -r line; do
  case $line in "D "*) ;; *) continue ;; esac
  path=${line#D }
  if mine "$path"; then rmdir -- "$path" 2>/dev/null || true; fi
done <"$list"
rm -f "$list"
if [ -d "$dir" ]; then
  printf 'Ledgora is uninstalled; your data is kept. %s holds files Ledgora did not install and was kept\n' "$dir"
else
  echo "Ledgora is uninstalled; your data is kept"
fi
