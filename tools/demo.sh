#!/usr/bin/env bash
# The whole road of one update, on a demo installation under demo-run/:
# an embedded CONFIG database, module files, the stand-in database and report
# programs, and our own update server on 127.0.0.1 offering a newer module (also
# as a patch against the installed one), a documents package and a newer
# version of VazaZezaduz itself. The publication
# is signed with a key made for the demo (vazazezaduz-publish), and the demo
# installation trusts only that key.
# With a display you watch and press Start yourself. Without one (no DISPLAY)
# the demo runs under Xvfb and answers the window as a user would: Start,
# "startuj ažuriranje odmah", the self-restart, Start again, the end page with
# its three logs, "Izlaz". It prints the run logs and the reports the server
# received and leaves screenshots of every page in demo-run/screenshots/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VZ_DEMO_BUILD_DIR:-$root/build-demo}
demo=$root/demo-run

bash "$root/tools/install-deps.sh"
# VZ_DEMO_WERROR=ON makes warnings errors (the test command's Release build).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZ_BUILD_TESTS=ON -DVZ_BUILD_BENCH=OFF \
  -DVZ_WERROR="${VZ_DEMO_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target vazazezaduz vazazezaduz-demo-setup vazazezaduz-update-server \
  vazazezaduz-notify vazazezaduz-publish vz-standin-dbupdater vz-standin-listograf vazazezaduz-fleet

# A left-over demo program or server from an earlier run must not hold the folder.
pkill -f "^$demo/program/vazazezaduz" 2>/dev/null || true
pkill -f "vazazezaduz-update-server --root $demo/server" 2>/dev/null || true
rm -rf "$demo"
mkdir -p "$demo/program" "$demo/screenshots" "$demo/user-config" "$demo/firebird-lock" "$demo/server" "$demo/work"
# Per-user settings, the embedded engine's lock files and the result socket stay in the demo folder.
export XDG_CONFIG_HOME=$demo/user-config
export FIREBIRD_LOCK=$demo/firebird-lock
export XDG_RUNTIME_DIR=$demo/runtime
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"

# The vendor's fleet service: the update server passes every report on to it,
# as the nginx site does; its page is shown at the end.
mkdir -p "$demo/fleet"
printf '[Storage]\nSQLite=%s\n[Stop]\nCheckSeconds=1\n' "$demo/fleet/fleet.sqlite" >"$demo/fleet/fleet.conf"
"$build/fleet/vazazezaduz-fleet" --config "$demo/fleet/fleet.conf" --port 0 --print-port \
  >"$demo/work/fleet.port" 2>"$demo/work/fleet.out" &
fleet=$!
for _ in $(seq 1 100); do [ -s "$demo/work/fleet.port" ] && break; sleep 0.1; done
fleet_port=$(cat "$demo/work/fleet.port")

"$build/tools/updateserver/vazazezaduz-update-server" --root "$demo/server" --port 0 \
  --reports "$demo/reports.txt" --ready-file "$demo/work/server.port" --forward-reports "$fleet_port" \
  >"$demo/work/server.out" 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  kill "$fleet" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 100); do [ -s "$demo/work/server.port" ] && break; sleep 0.1; done
port=$(cat "$demo/work/server.port")
address="http://127.0.0.1:$port"

"$build/tools/demo/vazazezaduz-demo-setup" "$demo" "$address" \
  "$build/tests/standins/vz-standin-dbupdater" "$build/tests/standins/vz-standin-listograf"
cp "$build/tools/notify/vazazezaduz-notify" "$demo/program/"
# The installed VazaZezaduz is marked as version 1.0.0.3; the newer one the
# server offers is the same program marked as version 1.0.0.4.
# The build carries a version note of its own already: it is replaced.
objcopy --update-section .note.package="$demo/work/package-note-installed.bin" "$build/app/vazazezaduz" \
  "$demo/program/vazazezaduz"
objcopy --update-section .note.package="$demo/work/package-note.bin" "$build/app/vazazezaduz" \
  "$demo/server/files/vazazezaduz.new"

# The publisher's side: a key of its own, the digest of the updater's new file
# in its section, the signature beside the description; the installation
# trusts that key and nothing unsigned.
publish="$build/tools/publish/vazazezaduz-publish"
mkdir -p -m 0700 "$demo/publisher"
"$publish" keygen --key "$demo/publisher/demo.key" >"$demo/work/keygen.out"
"$publish" digest "$demo/server/files/vazazezaduz.new" | sed 's/$/\r/' >>"$demo/server/update/update.txt"
# Merkantor also travels as a patch against its installed file: the three
# lines the tool prints go into its section, after its URL.
"$publish" delta "$demo/Programi/Merkantor/Merkantor.exe" "$demo/server/files/Merkantor.exe" \
  "$demo/server/files/Merkantor-4.2.0.118.zst" --url "$address/files/Merkantor-4.2.0.118.zst" \
  2>"$demo/work/delta.err" | sed 's/$/\r/' >"$demo/work/delta-lines.txt"
awk -v lines="$demo/work/delta-lines.txt" \
  '{ print } /^URL=.*\/files\/Merkantor\.exe\r?$/ { while ((getline line < lines) > 0) print line }' \
  "$demo/server/update/update.txt" >"$demo/work/update-with-delta.txt"
mv "$demo/work/update-with-delta.txt" "$demo/server/update/update.txt"
echo "Merkantor is offered as a patch against the installed 4.2.0.118:"
sed 's/^/  /' "$demo/work/delta.err" "$demo/work/delta-lines.txt" | tr -d '\r'
"$publish" sign "$demo/server/update/update.txt" --key "$demo/publisher/demo.key" --expires 30d \
  --location "$address/update/update.txt" >"$demo/work/sign.out"
printf '\n[Trust]\nPublicKeys=%s\nRequireSignature=1\nRequireLocation=1\n' "$(cat "$demo/publisher/demo.pub")" \
  >>"$demo/program/vazazezaduz.conf"
echo "The update description is signed:"
sed 's/^/  /' "$demo/work/sign.out"
echo "Checked with the public key as the program will check it:"
"$publish" verify "$demo/server/update/update.txt" "$demo/publisher/demo.pub" | sed 's/^/  /'

print_results() {
  echo
  for log in "$demo/program/Log"/*.log; do
    echo "Run log $log:"
    iconv -f WINDOWS-1250 -t UTF-8 "$log"
    echo
  done
  echo "Reports received by the update server ([customer] text, mid, digest check):"
  cat "$demo/reports.txt" 2>/dev/null || echo "(none)"
  echo
  echo "What the program said about the patch:"
  cat "$demo/program/Log"/*.log 2>/dev/null | iconv -f WINDOWS-1250 -t UTF-8 | grep -a "zakrpa\|Zakrpa" | sed 's/^/  /' || true
  echo "What the program said about the signature:"
  cat "$demo/program/Log"/*.log 2>/dev/null | iconv -f WINDOWS-1250 -t UTF-8 | grep -a "Potpis\|potpis" | sed 's/^/  /' || true
  # The same publication with one byte changed, as the program would refuse it.
  sed 's/Ver=4.2.0.119/Ver=4.2.0.129/' "$demo/server/update/update.txt" >"$demo/work/tampered.txt"
  cp "$demo/server/update/update.txt.sig" "$demo/work/tampered.txt.sig"
  echo "A copy with one byte changed (Ver=4.2.0.129), checked with the same key:"
  "$publish" verify "$demo/work/tampered.txt" "$demo/publisher/demo.pub" 2>&1 | sed 's/^/  /' || true
  echo
  echo "Documents folder: $(cd "$demo/Dokumenti" && find . -type f | sort | tr '\n' ' ')"
  echo "Program folder: $(ls "$demo/program" | tr '\n' ' ')"
  show_fleet
  echo "Screenshots: $(ls "$demo/screenshots" | tr '\n' ' ')"
}

# The fleet view of the demo's runs, as headless chromium shows it.
show_fleet() {
  local page="http://127.0.0.1:$fleet_port/" sandbox=()
  [ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
  local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync "${sandbox[@]}")
  echo "The fleet view: $page"
  chromium "${flags[@]}" --user-data-dir="$demo/work/chromium-dom" --dump-dom "$page" 2>/dev/null >"$demo/work/fleet.html" || true
  sed -n 's/.*<tr data-release="\([0-9]*\) \([0-9.]*\)".*offered n">\([0-9]*\).*started n">\([0-9]*\).*finished n">\([0-9]*\).*failed n">\([0-9]*\).*stuck n">\([0-9]*\).*/  module \1, version \2: offered \3, started \4, finished \5, failed \6, stuck \7/p' \
    "$demo/work/fleet.html"
  sed -n 's/.*<span id="reports">\([0-9]*\)<\/span>, različitih kupaca: <span id="customers">\([0-9]*\)<.*/  reports stored: \1, distinct customers: \2/p' "$demo/work/fleet.html"
  chromium "${flags[@]}" --user-data-dir="$demo/work/chromium-shot" --hide-scrollbars --window-size=1280,1600 \
    --screenshot="$demo/screenshots/11-fleet-view.png" "$page" >/dev/null 2>&1 || true
}

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting VazaZezaduz; press Start and watch the update. It restarts itself once"
  echo "to replace its own file; press Start again in the new window. Close it with \"Izlaz\"."
  "$demo/program/vazazezaduz"
  # The program may have restarted itself: wait for the last instance.
  while pgrep -f "^$demo/program/vazazezaduz" >/dev/null; do sleep 1; done
  print_results
  exit 0
fi

display=:77
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 1 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

shot() { import -window root "$demo/screenshots/$1.png"; }
fail() {
  echo "demo: $*" >&2
  shot 99-failure || true
  print_results || true
  for pid in $(pgrep -f "^$demo/program/vazazezaduz"); do
    echo "still running: $pid" >&2
    [ -n "${VZ_DEMO_DEBUG:-}" ] && gdb -batch -p "$pid" -ex "thread 1" -ex "bt 40" 2>/dev/null | grep -E "^#" | cut -c1-200 >&2 || true
  done
  pkill -f "^$demo/program/vazazezaduz" 2>/dev/null || true
  exit 1
}
# Waits up to $1 seconds for the command in the rest of the arguments.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}
main_window() { xdotool search --onlyvisible --name '^VazaZezaduz$' 2>/dev/null | head -n1; }
log_has() { cat "$demo/program/Log"/*.log 2>/dev/null | iconv -f WINDOWS-1250 -t UTF-8 | grep -q -- "$1"; }
window_shows() { [ -n "$(main_window)" ]; }
# Clicks at a point of the main window.
click_at() {
  local window
  window=$(main_window)
  [ -n "$window" ] || fail "no main window to click"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}
start_button() { click_at 275 216; }
next_log_page() { click_at 670 95; }
izlaz() { click_at 643 540; }
# The program's window with this title (other than the main window) has the input focus.
focused_window_is() {
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null || true)
  [ -n "$focus" ] && [ "$focus" != "$(main_window)" ] && [ "$(xdotool getwindowname "$focus" 2>/dev/null)" = "$1" ]
}
# Answers the dialog with this title with Enter, as a user would.
confirm_dialog() {
  wait_for 30 focused_window_is "$1" || fail "no \"$1\" window appeared ($2)"
  sleep 0.5
  shot "$2"
  xdotool key Return
  sleep 0.5
}
# The text appears in the run log after the last start-up line.
since_start() {
  cat "$demo/program/Log"/*.log 2>/dev/null | iconv -f WINDOWS-1250 -t UTF-8 |
    awk -v text="$1" '/Startup params/ {seen = 0} index($0, text) {seen = 1} END {exit seen ? 0 : 1}'
}

"$demo/program/vazazezaduz" &
wait_for 20 window_shows || fail "the program did not show its window"
# The connectivity monitor pings 127.0.0.1, then the check finds the new versions.
wait_for 30 log_has "Internet konekcija aktivna" || fail "no update check happened"
sleep 1
shot 01-start-new-versions

echo "Pressing Start (first run: the updater replaces itself)."
start_button
confirm_dialog Vazazezaduz 02-start-dialog
wait_for 60 log_has "AppRestart" || fail "the first run did not restart the program"
shot 03-self-restart
# The first instance ends; the new one starts without switches and checks again.
# (Within the same second the new instance appends to the same log file.)
wait_for 30 bash -c "[ \$(cat '$demo/program/Log'/*.log | grep -c 'Startup params') -ge 2 ]" ||
  fail "the new instance did not start"
sleep 2
wait_for 30 window_shows || fail "the new instance did not show its window"
wait_for 30 since_start "Internet konekcija aktivna" || fail "the new instance did not check"
sleep 1
shot 04-after-restart

echo "Pressing Start again (second run: module, documents package, database and report updates)."
start_button
confirm_dialog Vazazezaduz 05-start-dialog-again
sleep 1
shot 06-download-page
wait_for 120 since_start "Ažuriranje - Završeno" || fail "the second run did not end"
since_start "preuzeta je zakrpa" || fail "Merkantor did not come as a patch"
confirm_dialog Informacija 07-completion-message
sleep 1
shot 08-end-run-log
next_log_page
sleep 0.5
shot 09-end-updater-log
next_log_page
sleep 0.5
shot 10-end-listograf-log
izlaz
program_ended() { ! pgrep -f "^$demo/program/vazazezaduz" >/dev/null; }
wait_for 20 program_ended || fail "the program did not end after Izlaz"

print_results
