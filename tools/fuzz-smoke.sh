#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, a build dir of their own) and runs
# each for a few seconds on its seeds and saved findings:
#   tools/fuzz-smoke.sh [seconds per harness, default 20] [harness ...]
# A crash, a sanitizer report, a leak, a hang or a broken promise of a parser
# fails the run; the input is kept in tests/data/fuzz-findings/<harness>/ and
# printed. Without clang nothing is done.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift || true
build=${VZ_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${VZ_FUZZ_JOBS:-$(nproc)}

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "fuzz-smoke: no clang, skipped"
  exit 0
fi
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  # Hits also for a clone in another folder.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVZ_FUZZ=ON -DVZ_BUILD_TESTS=OFF -DVZ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vz_fuzzers

corpus=$build/fuzz-corpus
bash "$root/fuzz/make-seeds.sh" "$corpus"

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TZ=Europe/Belgrade

declare -A maxlen
names=()
while read -r name len _; do
  [ -n "$name" ] || continue
  maxlen[$name]=$len
  names+=("$name")
done < <(grep -v '^#' "$root/fuzz/harnesses.txt")
[ $# -eq 0 ] || names=("$@")

# One harness; its output goes to <build>/fuzz-logs/<name>.log.
run() {
  local name=$1
  local artifacts=$build/fuzz-artifacts/$name findings=$root/tests/data/fuzz-findings/$name
  local log=$build/fuzz-logs/$name.log
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  local dirs=("$corpus/$name")
  [ -d "$findings" ] && dirs+=("$findings")
  if (cd "$artifacts" && "$build/fuzz/$name" -max_total_time="$seconds" -max_len="${maxlen[$name]}" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "${dirs[@]}") \
      >"$log" 2>&1; then
    echo "fuzz-smoke: $name: $(grep -m1 -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$') exec/s, no finding"
    return 0
  fi
  echo "fuzz-smoke: $name FAILED; the end of its output:"
  tail -n 60 "$log"
  mkdir -p "$findings"
  local input
  for input in "$artifacts"/*; do
    [ -f "$input" ] || continue
    cp "$input" "$findings/"
    echo "fuzz-smoke: $name: input kept as tests/data/fuzz-findings/$name/$(basename "$input"):"
    od -A x -t x1z -v "$input" | head -n 40
  done
  return 1
}

# At most $jobs at once; each leaves <name>.failed behind when it fails.
rm -rf "$build/fuzz-logs"
mkdir -p "$build/fuzz-logs"
for name in "${names[@]}"; do
  [ -n "${maxlen[$name]:-}" ] || { echo "fuzz-smoke: no harness $name"; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  { run "$name" || touch "$build/fuzz-logs/$name.failed"; } &
done
wait
failed=()
for name in "${names[@]}"; do
  [ ! -e "$build/fuzz-logs/$name.failed" ] || failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz-smoke: findings in: ${failed[*]}"
  exit 1
fi
echo "fuzz-smoke: ${#names[@]} harnesses, ${seconds} s each, no finding"
