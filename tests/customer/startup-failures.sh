#!/usr/bin/env bash
# Every start-up failure a customer can meet, with the real program run as an
# ordinary user in a desktop session of its own (tools/as-customer.sh): each
# ends in its Serbian error box and a normal exit, never in an abort; a
# resident start whose CONFIG database is not there yet waits for it, says so
# once in its run log and starts normally once the database appears, and
# starts the new program file when an upgrade replaced it.
#   startup-failures.sh PROGRAM [SHOT_FOLDER]
# Needs root (the customer user, files owned by others) and the local
# Firebird server with ISC_PASSWORD set (tools/firebird-server.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$1
shots=${2:-}
: "${ISC_PASSWORD:?ISC_PASSWORD is not set (eval \"\$(bash tools/firebird-server.sh)\")}"
customer=${VZ_CUSTOMER_USER:-vzcustomer}
# The leak check's tracer does not survive the end of a program that attached
# to the database, as another user, under load; leaks are checked by the tests
# that run the same code in-process.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
bash "$root/tools/as-customer.sh" true # makes the user when missing
work=$(mktemp -d /tmp/vz-startup-cases.XXXXXX)
chmod 0755 "$work"
# The database files live where the server (user firebird) may write them.
dbfolder=/var/lib/vazazezaduz-test
mkdir -p "$dbfolder"
chown firebird:firebird "$dbfolder" 2>/dev/null || true
late=$dbfolder/late-$$.fdb
# VZ_KEEP_CASES=1 keeps the cases' folders (run logs, pictures) for a look.
trap '[ "${VZ_KEEP_CASES:-0}" = 1 ] && echo "cases kept in $work" || rm -rf "$work"; rm -f "$late" "$late.new"' EXIT
failures=0
isql() { isql-fb -q -user SYSDBA -password "$ISC_PASSWORD" "$@"; }

# case NAME EXPECTED_RESULT EXPECTED_TEXT [program arguments]; the case's
# folder holds vazazezaduz.conf and whatever the set-up put there;
# case_program, when set, is run in place of the program.
run_case() {
  local name=$1 expected=$2 text=$3
  shift 3
  local out=$work/$name/out
  mkdir -p "$out"
  chown "$customer" "$out"
  VZ_CUSTOMER_ENV=VAZAZEZADUZ_CONF VAZAZEZADUZ_CONF=$work/$name/vazazezaduz.conf \
    bash "$root/tools/as-customer.sh" --display --keep-home "$work/$name/home" -- \
    sh "$root/tests/customer/run-program.sh" "$out" "${VZ_CASE_SECONDS:-20}" "${case_program:-$program}" "$@" || true
  local result stderr
  result=$(tr '\n' ' ' <"$out/result" 2>/dev/null || echo none)
  stderr=$(cat "$out/stderr" 2>/dev/null || true)
  if [ "$result" != "$expected " ] || { [ -n "$text" ] && ! grep -qF -- "$text" "$out/stderr"; }; then
    echo "FAIL $name: got '$result', expected '$expected' with '$text'; stderr:"
    echo "$stderr" | sed 's/^/    /'
    failures=$((failures + 1))
    return
  fi
  echo "ok   $name: $result- $( [ -z "$text" ] || grep -m1 -F -- "$text" "$out/stderr" | cut -c1-150)"
  if [ -n "$shots" ] && [ -f "$out/box.png" ]; then
    mkdir -p "$shots"
    cp "$out/box.png" "$shots/$name.png"
  fi
}

# Writes a case's installation file; $2: the [Database] lines.
conf() {
  mkdir -p "$work/$1"
  printf '[Database]\n%s\n[Network]\nPingHosts=127.0.0.1\n' "$2" >"$work/$1/vazazezaduz.conf"
  chmod 0644 "$work/$1/vazazezaduz.conf"
}
# A password file in a case's folder, owned by $2 with mode $3.
password() {
  printf '%s' "$4" >"$work/$1/db.password"
  chown "$2" "$work/$1/db.password"
  chmod "$3" "$work/$1/db.password"
}

conf missing-password "PasswordFile=$work/missing-password/db.password"
run_case missing-password "box exit 1" "Fajl sa lozinkom baze ne postoji"

# What an administrator writes as root with chmod 600: not the desktop user's to read.
conf root-owned-password "PasswordFile=$work/root-owned-password/db.password"
password root-owned-password root 0600 "$ISC_PASSWORD"$'\n'
run_case root-owned-password "box exit 1" "pripada korisniku 'root', a program radi kao '$customer'"

conf group-readable-password "PasswordFile=$work/group-readable-password/db.password"
password group-readable-password "$customer" 0640 "$ISC_PASSWORD"$'\n'
run_case group-readable-password "box exit 1" "smeju da čitaju i drugi korisnici"

conf empty-password "PasswordFile=$work/empty-password/db.password"
password empty-password "$customer" 0600 ""
run_case empty-password "box exit 1" "je prazan"

conf unreadable-installation-file "PasswordFile=$work/x"
chmod 0600 "$work/unreadable-installation-file/vazazezaduz.conf"
run_case unreadable-installation-file "box exit 1" "ne može da se pročita: pristup nije dozvoljen"

conf server-unreachable $'Server=127.0.0.1/1\nDatabase=ConfigKNT\nPasswordFile='"$work/server-unreachable/db.password"
password server-unreachable "$customer" 0600 "$ISC_PASSWORD"$'\n'
run_case server-unreachable "box exit 1" "Server baze nije dostupan"

conf database-not-found $'Server=localhost\nDatabase='"$dbfolder/nema-$$.fdb"$'\nPasswordFile='"$work/database-not-found/db.password"
password database-not-found "$customer" 0600 "$ISC_PASSWORD"$'\n'
run_case database-not-found "box exit 1" "Baza nije pronađena na serveru"

conf login-refused $'Server=localhost\nDatabase=ConfigKNT\nPasswordFile='"$work/login-refused/db.password"
password login-refused "$customer" 0600 $'pogresna-lozinka\n'
run_case login-refused "box exit 1" "Server baze je odbio prijavu"

conf bad-switch "PasswordFile=$work/bad-switch/db.password"
password bad-switch "$customer" 0600 "$ISC_PASSWORD"$'\n'
run_case bad-switch "box exit 1" "vazazezaduz: " -d pet

# Resident, the database not there yet: no box; the run log says so once;
# once the database appears the instance starts as if started normally. Then
# the package manager's upgrade renames a new program file over the running
# one: the instance says so at its next idle moment, ends, and the new file
# starts with the same switches.
conf late-database $'Server=localhost\nDatabase='"$late"$'\nPasswordFile='"$work/late-database/db.password"
password late-database "$customer" 0600 "$ISC_PASSWORD"$'\n'
bin=$work/late-database/bin
mkdir -p "$bin"
install -m 0755 "$program" "$bin/vazazezaduz"
{
  echo "CREATE DATABASE 'localhost:$late.new' DEFAULT CHARACTER SET UTF8;"
  cat "$root/db/config-schema.sql"
  echo "INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('custid', 'KUPAC-TEST');"
  echo "COMMIT;"
} | isql >"$work/isql.txt" 2>&1 || { cat "$work/isql.txt"; exit 1; }
(
  # The database appears after the first attempt (the retry comes 10 s later),
  # the upgrade a few seconds after the start that follows.
  sleep 5
  mv "$late.new" "$late"
  sleep 10
  install -m 0755 "$program" "$bin/vazazezaduz.dpkg-new"
  mv "$bin/vazazezaduz.dpkg-new" "$bin/vazazezaduz"
) &
mover=$!
case_program=$bin/vazazezaduz VZ_CASE_SECONDS=35 run_case late-database "no-box exit 0" "" -m
wait "$mover"
folder=$work/late-database/home/.local/state/vazazezaduz/Log
all_logs() { find "$folder" -type f 2>/dev/null | sort | xargs -r cat | iconv -f WINDOWS-1250 -t UTF-8; }
# The new instance writes its start-up line once it has opened the database.
for _ in $(seq 200); do
  [ "$(all_logs | grep -c "Startup params: \"$bin/vazazezaduz\" -m")" -ge 2 ] && break
  sleep 0.1
done
# The new instance runs on as the customer; it is ended by its id.
for pid in $(pgrep -f "^$bin/vazazezaduz" || true); do
  kill -TERM "$pid" 2>/dev/null || true
done
# The new instance may start within the same second and write on in the same file.
text=$(all_logs)
waits=$(grep -c "Novi pokušaj za 10 s" <<<"$text" || true)
starts=$(grep -c "Startup params: \"$bin/vazazezaduz\" -m" <<<"$text" || true)
after_restart=$(sed -n '/Instalirana je nova verzija programa; program se ponovo pokreće sa njom./,$p' <<<"$text")
if [ "$waits" -lt 1 ] || ! grep -q "Baza nije pronađena na serveru" <<<"$text" ||
  ! grep -q "CONFIG baza '$late' je otvorena (neuspelih pokušaja pre toga: 1)." <<<"$text" ||
  [ "$starts" != 2 ] || ! grep -q "Startup params: \"$bin/vazazezaduz\" -m" <<<"$after_restart"; then
  echo "FAIL late-database: the run log does not show the wait, the start after it and the restart:"
  sed 's/^/    /' <<<"$text"
  failures=$((failures + 1))
else
  echo "ok   late-database: run log:"
  sed 's/^/    /' <<<"$text"
  [ -z "$shots" ] || printf '%s\n' "$text" >"$shots/late-database-and-upgrade-run-log.txt"
fi

[ "$failures" = 0 ] || { echo "$failures start-up case(s) failed"; exit 1; }
echo "all start-up cases passed"
