#!/usr/bin/env bash
# Builds everything (sanitizers on, warnings are errors) and runs every test
# against the local Firebird server, with network access limited to loopback.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VZ_TEST_BUILD_DIR:-$root/build-test}

bash "$root/tools/install-deps.sh"
eval "$(bash "$root/tools/firebird-server.sh")"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVZ_SANITIZE=ON -DVZ_WERROR=ON -DVZ_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

netguard="$root/../shared/tools/netguard"
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
export TZ=${TZ:-Europe/Belgrade}
cd "$build"
"$netguard" ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@"
