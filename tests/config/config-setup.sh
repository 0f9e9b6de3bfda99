#!/usr/bin/env bash
# The README's set-up of the CONFIG database: the tool creates it from the
# installation file (server, database, password file) and writes the rows the
# program reads; the server then holds exactly them.
#   config-setup.sh TOOL
set -euo pipefail
tool=$1
: "${ISC_PASSWORD:?ISC_PASSWORD is not set}"
folder=/var/lib/vazazezaduz-test
mkdir -p "$folder"
chown firebird:firebird "$folder" 2>/dev/null || true
database=$folder/setup-$$.fdb
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "$database"' EXIT
printf '%s\n' "$ISC_PASSWORD" >"$work/db.password"
chmod 0600 "$work/db.password"
printf '[Database]\nServer=localhost\nDatabase=%s\nPasswordFile=%s\n' "$database" "$work/db.password" >"$work/vazazezaduz.conf"
VAZAZEZADUZ_CONF=$work/vazazezaduz.conf "$tool" --create --url http://127.0.0.1:8080/update/update.txt \
  --custid KUPAC-01 --module 51=/usr/bin/vazazezaduz --module '1=/srv/programi/Merkantor.exe'
rows=$(echo "SELECT NAZIV || '=' || VREDNOST FROM PARAMETRI ORDER BY NAZIV; SELECT ID || '=' || FAJL FROM MODUL ORDER BY ID;" |
  isql-fb -q -user SYSDBA -password "$ISC_PASSWORD" "localhost:$database" | grep '=' | tr -s ' ' | sed 's/ $//' | grep -v '^=*$')
expected='autoupd_file_url=http://127.0.0.1:8080/update/update.txt
custid=KUPAC-01
1=/srv/programi/Merkantor.exe
51=/usr/bin/vazazezaduz'
[ "$rows" = "$expected" ] || { echo "rows:"; echo "$rows"; exit 1; }
# A second run on the same database is refused by the server (the rows exist), with a message.
if VAZAZEZADUZ_CONF=$work/vazazezaduz.conf "$tool" --url x --custid y 2>"$work/err"; then
  echo "a second set-up over the same rows succeeded"; exit 1
fi
grep -q '^vazazezaduz-config-setup: ' "$work/err" || { cat "$work/err"; exit 1; }
echo "CONFIG set-up ok"
