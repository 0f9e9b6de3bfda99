#!/usr/bin/env bash
# Fills <corpus root>/<harness>/ with the seeds harnesses.txt names. Inputs
# the fuzzer found there before stay.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: make-seeds.sh <corpus root>}

grep -v '^#' "$root/fuzz/harnesses.txt" | while read -r name _maxlen sources; do
  [ -n "$name" ] || continue
  mkdir -p "$out/$name"
  for source in $sources; do
    if [[ $source == table:* ]]; then
      table=${source#table:}
      n=0
      grep -v '^#' "$root/$table" | while IFS='|' read -r _ _ hex _; do
        n=$((n + 1))
        printf '%s' "$hex" | tr -d ' ' | perl -ne 'print pack("H*", $_)' >"$out/$name/$(basename "$table" .txt)-$n"
      done
    else
      for file in "$root/$source"/*; do
        [ -f "$file" ] && [ "$(basename "$file")" != README.md ] || continue
        cp "$file" "$out/$name/$(basename "$source")-$(basename "$file")"
      done
    fi
  done
done
