#!/usr/bin/env bash
# Builds the program and runs it on a demo installation created under demo-run/:
# an embedded CONFIG database, module files and the installation file.
# With a display you use the window yourself; without one the demo runs under
# Xvfb, takes screenshots, prints the run log and ends by itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VZ_DEMO_BUILD_DIR:-$root/build-demo}
demo=$root/demo-run
update_location="127.0.0.1:8765/update/update.txt"

bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZ_BUILD_TESTS=OFF -DVZ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vazazezaduz vazazezaduz-demo-setup

rm -rf "$demo"
mkdir -p "$demo/program" "$demo/screenshots" "$demo/user-config" "$demo/firebird-lock"
"$build/tools/demo/vazazezaduz-demo-setup" "$demo" "$update_location"
cp "$build/app/vazazezaduz" "$demo/program/"
# Per-user settings stay inside the demo folder.
export XDG_CONFIG_HOME=$demo/user-config
# The embedded engine keeps its lock files in the demo folder too.
export FIREBIRD_LOCK=$demo/firebird-lock
export XDG_RUNTIME_DIR=$demo/runtime
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting the program; close it with \"Izlaz\"."
  "$demo/program/vazazezaduz"
  exit 0
fi

display=:77
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 1 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

"$demo/program/vazazezaduz" &
program=$!
window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name '^VazaZezaduz$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "The program did not show its window." >&2
  wait "$program" || true
  exit 1
fi
sleep 1
import -window root "$demo/screenshots/01-start.png"

# Press "Izlaz" as a user would.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 643)) $((Y + 540)) click 1
for _ in $(seq 1 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$program" 2>/dev/null; then
  echo "The program did not end after \"Izlaz\"; stopping it." >&2
  kill "$program"
  sleep 2
  kill -9 "$program" 2>/dev/null || true
fi
wait "$program" || true

echo
echo "Run log ($(ls "$demo/program/Log"/*.log)):"
iconv -f WINDOWS-1250 -t UTF-8 "$demo/program/Log"/*.log
echo
echo "Screenshots: $(ls "$demo/screenshots"/*.png | tr '\n' ' ')"
