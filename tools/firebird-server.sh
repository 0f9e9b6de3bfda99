#!/usr/bin/env bash
# Starts the local Firebird 3 server (loopback only) for the tests, registers
# the test alias "ConfigKNT", and prints the export of the SYSDBA password
# taken from the server's own password file.
set -euo pipefail
conf=/etc/firebird/3.0
alias_db=/var/lib/vazazezaduz-test/configknt.fdb

mkdir -p "$(dirname "$alias_db")"
chown firebird:firebird "$(dirname "$alias_db")"
changed=0
if ! grep -q -i '^[[:space:]]*ConfigKNT[[:space:]]*=' "$conf/databases.conf"; then
  printf '\nConfigKNT = %s\n' "$alias_db" >> "$conf/databases.conf"
  changed=1
fi

port_open() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

if port_open && [ "$changed" = 1 ]; then
  pkill -x fbguard || true
  pkill -x firebird || true
  for _ in $(seq 1 50); do port_open || break; sleep 0.2; done
fi
if ! port_open; then
  /usr/sbin/fbguard -daemon -forever
  for _ in $(seq 1 100); do port_open && break; sleep 0.2; done
fi
port_open || { echo "Firebird server did not start on 127.0.0.1:3050" >&2; exit 1; }

password=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$conf/SYSDBA.password")
[ -n "$password" ] || { echo "No SYSDBA password in $conf/SYSDBA.password" >&2; exit 1; }
printf 'export ISC_USER=SYSDBA ISC_PASSWORD=%q VZ_TEST_ALIAS_DB=%q\n' "$password" "$alias_db"
