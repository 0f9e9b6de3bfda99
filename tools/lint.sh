#!/usr/bin/env bash
# The naming check over every source, then clang-tidy over the core layers
# (the checks in .clang-tidy); any finding fails.
# Usage: tools/lint.sh <build folder with compile_commands.json> [file ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift
if [ ! -f "$build/compile_commands.json" ]; then
  echo "No compile_commands.json in $build: configure that build first." >&2
  exit 1
fi
cd "$root"
python3 "$root/tools/check-names.py"
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'platform/*.cpp' 'support/*.cpp' 'config/*.cpp' 'logging/*.cpp' \
    'discovery/*.cpp' 'run/*.cpp' 'unattended/*.cpp')
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$out" 2>/dev/null || status=$?
if [ "$status" -ne 0 ] || grep -q 'warning:\|error:' "$out"; then
  grep -A3 'warning:\|error:' "$out" || cat "$out"
  echo "clang-tidy found the above (checks: .clang-tidy)."
  exit 1
fi
echo "clang-tidy: ${#files[@]} files, no findings."
