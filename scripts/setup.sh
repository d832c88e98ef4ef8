#!/usr/bin/env bash
# setup.sh [--tests]
# Installs what building and running the program needs; with --tests, also
# what the tests and the benchmarks need. Safe to run again: it only
# installs what is missing, and is quiet then.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build_packages=(
  build-essential g++ cmake ninja-build pkg-config python3 ccache
  libsqlite3-dev nlohmann-json3-dev libexpected-dev libfmt-dev libgmp-dev libzip-dev
  zlib1g-dev libdeflate-dev libharfbuzz-dev libpng-dev libgif-dev libjpeg-dev fonts-dejavu-core
  libfontconfig-dev libicu-dev libcurl4-openssl-dev libssl-dev libsecret-1-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libqrencode-dev
  # Archival PDFs embed fonts metric-compatible with the core fonts and an sRGB profile.
  fonts-liberation2 colord-data
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  sqlite3 zip tzdata fonts-urw-base35 fonts-wqy-microhei
  qpdf poppler-utils python3-reportlab python3-fonttools libhpdf-dev chromium libxml2-dev libxml2-utils
  python3-aiosmtpd gnome-keyring libsecret-tools dbus openssl
  webkit2gtk-driver xvfb xauth dbus-x11 imagemagick x11-apps xdotool
  dpkg-dev lintian desktop-file-utils appstream makeself clang-format-14 zbar-tools
)

packages=("${build_packages[@]}")
[ "${1:-}" = "--tests" ] && packages+=("${test_packages[@]}")

"$root/scripts/apt_install.sh" "${packages[@]}"

# Node: the machine's own when it is new enough, else the locked build in
# .tools/node, fetched with whatever npm client there is (Debian 12's own
# npm runs on its Node 18, which is too old for the interface's tools).
source "$root/scripts/node_env.sh"
if ! ledgora_node_ok node || ! command -v npm >/dev/null; then
  if ! command -v npm >/dev/null; then
    "$root/scripts/apt_install.sh" npm
  fi
  echo "setup: installing Node.js into .tools/node (the machine's is missing or older than 20.19)"
  "$root/scripts/node_install.sh" "$(command -v npm)"
  source "$root/scripts/node_env.sh"
  ledgora_node_ok node
fi

# npm_ci DIR WHAT: installs DIR's packages exactly as locked, when the lock
# is newer than what is installed.
npm_ci() {
  local lock="$1/package-lock.json" stamp="$1/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$lock" -nt "$stamp" ]; then
    echo "setup: installing $2"
    (cd "$1" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
}
npm_ci "$root/frontend" "the interface packages"
# The e-invoice benchmark's peer (bench/einvoice_xml.py) and the second
# reader of hybrid Factur-X PDFs (tests/pdf/facturx/hybrid_check.py).
if [ "${1:-}" = "--tests" ]; then
  npm_ci "$root/bench/einvoice-peer" "the e-invoice benchmark's peer"
  npm_ci "$root/tests/pdf/facturx/reader" "the second reader of hybrid PDFs"
fi
