#!/usr/bin/env bash
# Runs the echo tests as an ordinary user: with a copy of Debian's ping that
# carries cap_net_raw (as the iputils-ping package installs it) and with one
# that does not. Needs root (the user, setcap).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
test_program=$1
shift
system_ping=$(command -v ping) || { echo "ping (iputils-ping) is not installed" >&2; exit 1; }
work=$(mktemp -d /tmp/vz-echo-customer.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
install -m 0755 "$system_ping" "$work/ping-with-cap"
install -m 0755 "$system_ping" "$work/ping-without-cap"
setcap cap_net_raw+ep "$work/ping-with-cap"
setcap -r "$work/ping-without-cap" 2>/dev/null || true
VZ_PING_WITH_CAP=$work/ping-with-cap VZ_PING_WITHOUT_CAP=$work/ping-without-cap \
  bash "$root/tools/as-customer.sh" -- "$test_program" "$@"
