#!/usr/bin/env bash
# take_screenshots.sh — pictures of the real window for the software centre,
# at 1280 × 800 with sample books, into packaging/screenshots (published at
# the web site's /screenshots/, where the metainfo file points).
# Needs the automation build: scripts/test.sh makes it in build-e2e.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$root/tests/e2e/run.py" --program "$root/build-e2e/ledgora" --out "$out" -k pictured \
  "$root/tests/e2e/test_desktop.py"
mkdir -p "$root/packaging/screenshots"
for name in invoices invoice-editor customers; do
  cp "$out/appstream-$name.png" "$root/packaging/screenshots/$name.png"
done
ls -l "$root/packaging/screenshots"
