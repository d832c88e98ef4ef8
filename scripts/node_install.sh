#!/usr/bin/env bash
# node_install.sh [NPM]
# Installs the Node build locked in scripts/node into .tools/node, using
# NPM (default: the npm on PATH) only as the client that fetches it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
npm_client=${1:-npm}
target="$root/.tools/node"
work="$target.partial"

rm -rf "$work"
mkdir -p "$work/bin"
cp "$root/scripts/node/package.json" "$root/scripts/node/package-lock.json" "$work/"
(cd "$work" && "$npm_client" ci --no-audit --no-fund --loglevel=error >/dev/null)

node=$(ls "$work"/node_modules/node-linux-*/bin/node 2>/dev/null | head -n 1)
if [ -z "$node" ]; then
  echo "setup: no Node build for this processor ($(uname -m)) in scripts/node" >&2
  exit 1
fi
ln -s "../${node#"$work"/}" "$work/bin/node"
for tool in npm npx; do
  cat >"$work/bin/$tool" <<SCRIPT
#!/bin/sh
here=\$(dirname "\$(readlink -f "\$0")")
exec "\$here/node" "\$here/../node_modules/npm/bin/$tool-cli.js" "\$@"
SCRIPT
  chmod +x "$work/bin/$tool"
done
"$work/bin/node" --version >/dev/null
rm -rf "$target"
mv "$work" "$target"
