#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again: it only installs what is missing, and is quiet then.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  libsqlite3-dev nlohmann-json3-dev libexpected-dev libfmt-dev libgmp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  sqlite3 zip python3 tzdata libzip-dev
  zlib1g-dev libdeflate-dev libharfbuzz-dev libpng-dev libgif-dev fonts-urw-base35 fonts-dejavu-core
  libfontconfig-dev fonts-wqy-microhei libicu-dev
  qpdf poppler-utils python3-reportlab chromium
  libcurl4-openssl-dev libssl-dev libsecret-1-dev python3-aiosmtpd gnome-keyring libsecret-tools dbus openssl
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev webkit2gtk-driver
  xvfb xauth dbus-x11 imagemagick x11-apps xdotool
  dpkg-dev lintian desktop-file-utils appstream makeself ccache
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The interface's packages, exactly as locked.
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v npm >/dev/null; then
  echo "setup: Node.js 20 and npm are needed to build the interface" >&2
  exit 1
fi
lock="$root/frontend/package-lock.json"
stamp="$root/frontend/node_modules/.package-lock.json"
if [ ! -f "$stamp" ] || [ "$lock" -nt "$stamp" ]; then
  echo "setup: installing the interface packages"
  (cd "$root/frontend" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
