#!/usr/bin/env bash
# Builds the Debian package from a clean copy of the working tree (committed
# and uncommitted files git knows, plus untracked ones it does not ignore), so
# that no build folder or run output of the tree goes into the source. The
# .deb and the build logs land in the output folder (default build-deb/).
# The copy keeps its place between runs, so ccache (when installed) finds its
# compilations again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-${VZ_DEB_BUILD_DIR:-$root/build-deb}}
mkdir -p "$out"
out=$(cd "$out" && pwd)
src=$out/vazazezaduz

rm -rf "$src"
mkdir -p "$src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$src"
rm -f "$out"/vazazezaduz_* "$out"/vazazezaduz-publisher_* "$out"/vazazezaduz-fleet_*

if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$(nproc) nocheck" dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log"
  echo "The package build failed (whole log: $out/build.log)."
  exit 1
}
ls "$out"/vazazezaduz_*.deb
