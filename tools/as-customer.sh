#!/usr/bin/env bash
# Runs a command as a customer runs the program: as an ordinary user (created
# here when missing, no extra groups, no privilege), with a fresh HOME and XDG
# folders of its own, its own D-Bus session bus, and with --display an X
# server (Xvfb) with a tray host (trayer) on it, whose process id the command
# finds in VZ_TRAY_HOST_PID (to end it, as a tray host may end). Everything
# made for the run is removed at its end; the command's exit status is this
# script's.
#
#   tools/as-customer.sh [--display] [--keep-home DIR] [--] command [arguments]
#
# The environment is cleared but for the variables the tests need (the
# sanitizers' options, Qt's platform, the time zone, VZ_*, LD_PRELOAD of the
# network guard) and those named in VZ_CUSTOMER_ENV. Inside, VZ_CUSTOMER_HOME
# names the fresh HOME. Needs root.
set -euo pipefail
user=${VZ_CUSTOMER_USER:-vzcustomer}
display=0
keep_home=""
while [ $# -gt 0 ]; do
  case "$1" in
  --display) display=1; shift ;;
  --keep-home) keep_home=$2; shift 2 ;;
  --) shift; break ;;
  *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "as-customer: no command" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "as-customer: needs root (to become the customer)" >&2; exit 2; }

if ! id -u "$user" >/dev/null 2>&1; then
  # Concurrent tests may create the user at the same moment.
  flock /tmp/vz-customer-user.lock sh -c "id -u '$user' >/dev/null 2>&1 || useradd --create-home --shell /bin/sh '$user'"
fi
uid=$(id -u "$user")
gid=$(id -g "$user")

work=$(mktemp -d /tmp/vz-customer.XXXXXX)
chmod 0755 "$work"
home=${keep_home:-$work/home}
mkdir -p "$home"/.config "$home"/.local/state "$home"/.local/share "$home"/.cache "$work/runtime"
chown -R "$uid:$gid" "$home" "$work/runtime"
chmod 0700 "$work/runtime"

xvfb=""
tray=""
cleanup() {
  [ -n "$tray" ] && kill "$tray" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

environment=(HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/sh PATH=/usr/local/bin:/usr/bin:/bin
  XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" XDG_DATA_HOME="$home/.local/share"
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/runtime" VZ_CUSTOMER_HOME="$home"
  LANG="${LANG:-C.UTF-8}")
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS QT_QPA_PLATFORM TZ LD_PRELOAD NETGUARD_DIR \
  ${VZ_CUSTOMER_ENV:-} $(compgen -e | grep '^VZ_' || true); do
  [ -n "${!name+x}" ] && environment+=("$name=${!name}")
done

as_user() { setpriv --reuid="$uid" --regid="$gid" --init-groups --inh-caps=-all -- env -i "${environment[@]}" "$@"; }
# For what runs in the background: the shell around a function started with &
# becomes the program itself, so that $! is the program's id and the clean-up
# ends the program, not only that shell.
# The caller's other open files (a lock it holds, a pipe it reads) are closed
# first: the X server and the tray host must not keep them open.
as_user_exec() {
  local fd
  for fd in $(ls /proc/$BASHPID/fd); do
    [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null
  done
  exec setpriv --reuid="$uid" --regid="$gid" --init-groups --inh-caps=-all -- env -i "${environment[@]}" "$@"
}

if [ "$display" = 1 ]; then
  # The X server picks a free display and says which.
  as_user_exec Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x800x24 >"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "as-customer: Xvfb did not start" >&2; exit 2; }
  environment+=(DISPLAY=":$(head -n1 "$work/display")")
  environment=("${environment[@]/#QT_QPA_PLATFORM=*/QT_QPA_PLATFORM=xcb}")
  as_user_exec trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 >"$work/trayer.log" 2>&1 &
  tray=$!
  environment+=(VZ_TRAY_HOST_PID="$tray")
  # The tray is there once it owns the system tray selection.
  for _ in $(seq 100); do
    as_user xdotool search --class trayer >/dev/null 2>&1 && break
    sleep 0.1
  done
fi

# A termination signal to this script reaches the command (by its id), which
# then ends as it would at a logout; dbus-run-session ends the session bus
# it started when the command ends.
pidfile=$work/command.pid
: >"$pidfile"
chown "$uid:$gid" "$pidfile"
forward() {
  local pid
  pid=$(cat "$pidfile" 2>/dev/null || true)
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
}
trap forward TERM INT HUP
as_user dbus-run-session -- sh -c 'echo $$ >"$0"; exec "$@"' "$pidfile" "$@" &
session=$!
status=0
while :; do
  wait "$session" && status=0 || status=$?
  # wait returns early (above 128) when a trapped signal arrives; go on waiting.
  kill -0 "$session" 2>/dev/null || break
done
exit "$status"
