#!/usr/bin/env bash
# build_deb.sh BUILD_DIR OUT_DIR — the Debian package of a built tree.
# Prints the package's path.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root

DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
gzip -9n "$root/usr/share/man/man1/ledgora.1"
doc=$root/usr/share/doc/ledgora
{
  echo "ledgora ($version) stable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- The Ledgora developers <maintainers@ledgora.example>  $(date -R -d @"${SOURCE_DATE_EPOCH:-$(date +%s)}")"
} | gzip -9n >"$doc/changelog.gz"
find "$root" -type d -exec chmod 0755 {} +
find "$root/usr/share" -type f -exec chmod 0644 {} +

# The libraries the program links against decide its dependencies.
mkdir -p "$work/debian"
printf 'Source: ledgora\n\nPackage: ledgora\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e"$root/usr/bin/ledgora" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
# libcurl is opened only when mail or an update first needs it, so the
# linker never sees it; curl_multi_poll, the newest call used, came in 7.66.
depends="$depends, libcurl4 (>= 7.66.0)"

mkdir -p "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<CONTROL
Package: ledgora
Version: $version
Architecture: $arch
Maintainer: The Ledgora developers <maintainers@ledgora.example>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: misc
Priority: optional
Homepage: https://ledgora.example
Description: invoicing for freelancers and small businesses
 Ledgora keeps customers, invoices with exact decimal totals, payments,
 recurring billing and customer statements in one SQLite file on your own
 computer. It makes branded PDFs, sends e-mail through your own SMTP server,
 writes verified backups on a schedule and exports CSV files.
CONTROL
(cd "$root" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb=$out/ledgora_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
