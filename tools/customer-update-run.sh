#!/usr/bin/env bash
# The customer's side of the package test's update from nginx, run inside
# tools/as-customer.sh --display (the user's own X server, tray and session):
# starts the installed program resident, waits for the update run it carries
# out to end, takes a screenshot of the screen at each step the user sees,
# answers the end box as the user would and ends the program as a logout
# does. Exits with the program's status (or 1 when a step did not come).
#
#   customer-update-run.sh <screenshot folder> <run log folder> <program> [arguments]
set -uo pipefail
shots=$1
log_folder=$2
shift 2
mkdir -p "$shots"

"$@" &
program=$!
shot() { import -display "$DISPLAY" -window root "$shots/$1.png" 2>/dev/null || echo "no screenshot $1" >&2; }
run_log() { cat "$log_folder"/*.log 2>/dev/null | iconv -f WINDOWS-1250 -t UTF-8; }
# Waits up to 90 s for the command in the arguments while the program runs.
wait_for() {
  for _ in $(seq 1 450); do
    "$@" && return 0
    kill -0 "$program" 2>/dev/null || { echo "the program ended by itself" >&2; return 1; }
    sleep 0.2
  done
  echo "timed out waiting for: $*" >&2
  return 1
}
end_box() { xdotool search --onlyvisible --name '^Informacija$' 2>/dev/null | head -n1; }
box_shown() { [ -n "$(end_box)" ]; }
box_gone() { ! box_shown; }
started() { run_log | grep -q 'Ažuriranje - START'; }
finished() { run_log | grep -q 'Ažuriranje - Završeno'; }
status=0
{ wait_for started && sleep 0.3 && shot 1-update-running &&
  wait_for finished && wait_for box_shown && sleep 0.5 && shot 2-end-box &&
  xdotool windowfocus --sync "$(end_box)" key Return && wait_for box_gone && sleep 0.5 && shot 3-back-in-tray; } ||
  status=1
kill -TERM "$program" 2>/dev/null
ended=0
wait "$program" || ended=$?
[ "$status" != 0 ] || status=$ended
exit "$status"
