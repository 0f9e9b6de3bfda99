#!/bin/sh
# Runs a test program in a private network namespace (loopback only) in which
# ping sockets are allowed, so that the ICMP datagram socket is tested also
# where the machine's own setting forbids it. With --echo-ignored first, the
# namespace's loopback answers no echo requests (VZ_ECHO_IGNORED=1 tells the
# tests), for the time-out and ICMP error cases. Exit status 77 (skipped)
# when no such namespace can be made (no unshare, no rights).
ignore=0
if [ "$1" = "--echo-ignored" ]; then
    ignore=1
    shift
fi
command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 || exit 77
unshare -n true 2>/dev/null || exit 77
VZ_ECHO_IGNORED=$ignore exec unshare -n sh -c '
    ip link set lo up 2>/dev/null || exit 77
    echo "0 2147483647" > /proc/sys/net/ipv4/ping_group_range 2>/dev/null || exit 77
    echo "$VZ_ECHO_IGNORED" > /proc/sys/net/ipv4/icmp_echo_ignore_all 2>/dev/null || exit 77
    export VZ_ECHO_IGNORED
    exec "$@"' sh "$@"
