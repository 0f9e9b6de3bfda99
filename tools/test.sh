#!/usr/bin/env bash
# Builds everything (sanitizers on, warnings are errors), runs clang-tidy over the
# core layers and runs every test against the local Firebird server, with
# network access limited to loopback; runs the tests of threaded code once
# more under ThreadSanitizer; then builds the product in Release with warnings
# as errors and runs the headless demo on it as a smoke test, builds the Debian package, installs,
# starts and purges it, and ends with a short fuzzing run of each parser
# when clang is there. Prints the time of each phase at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VZ_TEST_BUILD_DIR:-$root/build-test}
release=${VZ_RELEASE_BUILD_DIR:-$root/build-release}

phases=()
phase_start=$(date +%s)
phase_done() {
  local now
  now=$(date +%s)
  phases+=("$(printf '%-28s %5d s' "$1" $((now - phase_start)))")
  phase_start=$now
}
print_phases() {
  echo
  echo "Phases:"
  for line in "${phases[@]}"; do echo "  $line"; done
}
trap print_phases EXIT

bash "$root/tools/install-deps.sh"
eval "$(bash "$root/tools/firebird-server.sh")"
phase_done "dependencies and Firebird"

# Every source as clang-format writes it (.clang-format).
unformatted=$(cd "$root" && git ls-files '*.cpp' '*.h' '*.c' ':!tests/data' |
  while IFS= read -r file; do clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || echo "$file"; done)
if [ -n "$unformatted" ]; then
  echo "Not formatted (run clang-format -i on them):"
  echo "$unformatted"
  exit 1
fi
phase_done "formatting"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVZ_SANITIZE=ON -DVZ_WERROR=ON -DVZ_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
phase_done "test build"

bash "$root/tools/lint.sh" "$build"
phase_done "clang-tidy"

netguard="$root/../shared/tools/netguard"
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
export TZ=${TZ:-Europe/Belgrade}
ctest_log=$build/ctest-output.txt
# Each test executable is one ctest entry and writes its cases' results here.
results=$build/test-results
rm -rf "$results"
mkdir -p "$results"
(cd "$build" && "$netguard" ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@") 2>&1 | tee "$ctest_log"
phase_done "tests"

# A skipped test case (or a skipped ctest entry) is a failure unless the
# allow-list names it with its reason.
skipped=$(
  sed -n 's/^[[:space:]]*[0-9]\+ - \(.*\) (Skipped)$/\1/p' "$ctest_log" | sed 's/[[:space:]]*#.*$//'
  cat "$results"/*.xml 2>/dev/null | grep 'result="skipped"' |
    sed -n 's/.* name="\([^"]*\)".* classname="\([^"]*\)".*/\2.\1/p' || true
)
unexpected=""
while IFS= read -r name; do
  [ -z "$name" ] && continue
  if ! grep -v '^[[:space:]]*\(#\|$\)' "$root/tests/skip-allowlist.txt" | grep -qxF "$name"; then
    unexpected+="  $name"$'\n'
  fi
done <<<"$skipped"
if [ -n "$unexpected" ]; then
  echo "Tests skipped without a place on tests/skip-allowlist.txt:"
  printf '%s' "$unexpected"
  exit 1
fi

# With arguments the caller picked tests; the other builds and the smoke runs are for the whole command.
if [ $# -gt 0 ]; then
  exit 0
fi

# The test executables whose code under test runs threads (the update check's
# worker, the ping thread, the reports' wait, the extraction's placing), once more under
# ThreadSanitizer. Qt is not built with it, so what happens inside Qt is left
# out (ignore_noninstrumented_modules) and our hand-overs through Qt carry
# marks (platform/ThreadHandOver.h). Any report fails.
tsan=${VZ_TSAN_BUILD_DIR:-$root/build-tsan}
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVZ_TSAN=ON -DVZ_WERROR=ON -DVZ_BUILD_BENCH=OFF >/dev/null
threaded=(core/test_core connectivity/test_connectivity remotelog/test_remotelog install/test_archive_funcs)
cmake --build "$tsan" -j "$(nproc)" --target "${threaded[@]##*/}"
for test in "${threaded[@]}"; do
  echo "ThreadSanitizer: $test"
  VZ_TEST_DATA=$root/tests/data TSAN_OPTIONS=halt_on_error=1:ignore_noninstrumented_modules=1:second_deadlock_stack=1 \
    "$netguard" "$tsan/tests/$test" --gtest_brief=1
done
phase_done "ThreadSanitizer tests"

unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS QT_QPA_PLATFORM
mkdir -p "$release"
demo_log=$release/demo-output.txt
VZ_DEMO_BUILD_DIR=$release VZ_DEMO_WERROR=ON "$netguard" bash "$root/tools/demo.sh" >"$demo_log" 2>&1 || {
  cat "$demo_log"
  echo "The demo failed."
  exit 1
}
tail -n 5 "$demo_log"
phase_done "Release build and demo"

# The Debian package, installed, started once and purged on this machine; its
# build folder is its own, so neither the test build nor the Release build is
# configured again.
"$netguard" bash "$root/tools/package-test.sh"
phase_done "Debian package install test"

"$netguard" bash "$root/tools/fuzz-smoke.sh" "${VZ_FUZZ_SECONDS:-15}"
phase_done "fuzzing smoke run"
