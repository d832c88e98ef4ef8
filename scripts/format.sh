#!/usr/bin/env bash
# format.sh [--check]
# Formats the C++ sources (clang-format, .clang-format) and the interface
# (Prettier, frontend/.prettierrc.json); with --check, changes nothing and
# fails naming the files that are not formatted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
check=false
[ "${1:-}" = "--check" ] && check=true

# One version of each formatter, since versions lay code out differently.
clang_format=clang-format-14
# Generated files keep the layout their generators write.
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c' | grep -v -x -e 'src/services/pdf/core_font_widths.cpp')

status=0
if $check; then
  unformatted=()
  for f in "${sources[@]}"; do
    if ! "$clang_format" --style=file "$f" | cmp -s - "$f"; then unformatted+=("$f"); fi
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'format: not formatted as .clang-format says: %s\n' "${unformatted[@]}"
    status=1
  fi
  (cd frontend && npx --no-install prettier --check --log-level warn .) || status=1
  [ $status -eq 0 ] || echo "format: run scripts/format.sh to format them"
else
  printf '%s\0' "${sources[@]}" | xargs -0 "$clang_format" --style=file -i
  (cd frontend && npx --no-install prettier --write --log-level warn .)
fi
exit $status
