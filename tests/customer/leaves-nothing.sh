#!/usr/bin/env bash
# tools/as-customer.sh --display leaves no process of the session behind:
# neither the X server nor the tray host (they would hold the caller's files
# and locks open for ever), whether the command ends well or badly. Needs root.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# The processes whose environment names that HOME, this script's own aside.
left() {
  local pid
  for pid in $(ls /proc | grep -x '[0-9]*'); do
    [ "$pid" = $$ ] && continue
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "HOME=$1" && echo "$pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
  done
}
status=0
for command in true false; do
  home=$(mktemp -d /tmp/vz-leaves-nothing.XXXXXX)
  # The tray host must really be up, or the case proves nothing.
  VZ_CUSTOMER_ENV="" bash "$root/tools/as-customer.sh" --display --keep-home "$home" -- \
    sh -c 'xdotool search --class trayer >/dev/null && [ -n "$DISPLAY" ] && '"$command" >/dev/null 2>&1
  ended=$?
  expected=0
  [ "$command" = false ] && expected=1
  [ "$ended" = "$expected" ] || { echo "as-customer ended with $ended for '$command', not $expected"; status=1; }
  sleep 0.5
  still=$(left "$home")
  if [ -n "$still" ]; then
    echo "left behind after '$command':"
    echo "$still"
    # By their ids, so the next runs start clean.
    awk '{print $1}' <<<"$still" | xargs -r kill
    status=1
  fi
  rm -rf "$home"
done
# Nor do they keep a file of the caller open, as a lock it holds.
lock=$(mktemp /tmp/vz-leaves-nothing.XXXXXX)
held=$(
  exec 9>"$lock"
  flock 9
  bash "$root/tools/as-customer.sh" --display -- sh -c 'for p in $(pgrep -u "$USER" -n Xvfb) $(pgrep -u "$USER" -n trayer); do
    ls -l /proc/$p/fd | grep -c "$0"; done' "$lock" 2>/dev/null
)
rm -f "$lock"
[ "$(echo $held)" = "0 0" ] || { echo "the X server and the tray host hold the caller's lock: '$held'"; status=1; }
[ "$status" = 0 ] && echo "as-customer --display left nothing behind"
exit "$status"
