# Sourced by the scripts: puts the project's own Node build first on PATH
# when setup had to install one (see setup.sh).
ledgora_node_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools/node"
if [ -x "$ledgora_node_dir/bin/node" ]; then
  export PATH="$ledgora_node_dir/bin:$PATH"
fi

# The interface's build tools (Vite, ESLint) need Node 20.19+ or 22.12+.
ledgora_node_ok() {
  local node=${1:-node} version major minor
  version=$("$node" --version 2>/dev/null) || return 1
  version=${version#v}
  major=${version%%.*}
  minor=${version#*.}
  minor=${minor%%.*}
  [[ $major =~ ^[0-9]+$ && $minor =~ ^[0-9]+$ ]] || return 1
  (( (major == 20 && minor >= 19) || (major == 22 && minor >= 12) || major >= 23 ))
}
