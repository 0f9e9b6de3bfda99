#!/usr/bin/env bash
# Installs the Debian package on this machine and checks it as an
# administrator would: builds it (tools/package.sh), shows lintian's pedantic
# verdict on every package built (any tag fails), the hardening of the build
# and of every program, and the contents, installs it with apt-get, starts the
# installed program once headless (Xvfb) in resident mode against a test
# CONFIG database on the local Firebird server and our update server on
# 127.0.0.1, which offers a newer VazaZezaduz. The run must leave that version
# to the package manager (logged and reported, nothing downloaded, the
# package's files unchanged) and write its run log in the user's state folder,
# nothing beside the program. Then the ordinary user, with a tray, runs it
# resident against the package's nginx example site, which offers a newer
# module: it must be installed (a .old backup, the CONFIG row, the run log
# and the web log reports; screenshots in the output folder). Then it purges
# the package and checks that nothing of it is left but what the user made. Needs root (apt-get, the
# Firebird server).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${VZ_DEB_BUILD_DIR:-$root/build-deb}
package=vazazezaduz

fail() {
  echo "package test: $*" >&2
  exit 1
}
[ "$(id -u)" = 0 ] || fail "needs root (apt-get install and purge)"

bash "$root/tools/package.sh" "$out" >/dev/null
deb=$(ls "$out"/${package}_*.deb)
updateserver=$(ls "$out"/$package/obj-*/tools/updateserver/vazazezaduz-update-server)

work=$(mktemp -d /tmp/vazazezaduz-package-test.XXXXXX)
chmod 0755 "$work"
# Every package built (the debug symbols too), pedantic and experimental tags
# included: any tag not overridden in debian/*.lintian-overrides, and any
# override no longer needed, fails.
changes=$(ls "$out"/${package}_*.changes)
lintian_status=0
lintian --pedantic --display-info --display-experimental --fail-on error,warning,info,pedantic,experimental \
  "$changes" >"$work/lintian.txt" 2>&1 || lintian_status=$?
echo "lintian $(lintian --version | sed 's/^[^0-9]*//') --pedantic --display-info on $(basename "$changes"):"
# Its note that root runs it is about the caller, not the package.
grep -v 'running with root privileges' "$work/lintian.txt" >"$work/lintian-tags.txt" || true
if [ -s "$work/lintian-tags.txt" ]; then sed 's/^/  /' "$work/lintian-tags.txt"; else echo "  no tags"; fi
[ "$lintian_status" = 0 ] && [ ! -s "$work/lintian-tags.txt" ] || fail "lintian reports the tags above"

# Hardening: every compiler and linker call of the build with the flags
# (fortify, stack protector, relro, bindnow; PIE is the compiler's default
# here), and every program of every package with the result in its ELF.
blhc --debian --all "$out/build.log" >"$work/blhc.txt" 2>&1 || { cat "$work/blhc.txt"; fail "blhc: build flags missing"; }
[ ! -s "$work/blhc.txt" ] || { cat "$work/blhc.txt"; fail "blhc: build flags missing"; }
echo "Hardening (blhc on the build log: no findings; hardening-check on each program):"
for built in "$out"/*_*.deb; do
  mkdir -p "$work/unpacked"
  dpkg-deb -x "$built" "$work/unpacked"
done
programs=0
while IFS= read -r elf; do
  [ "$(head -c 4 "$elf")" = $'\177ELF' ] || continue
  # Fortify finds no call in it to check: the few libc copies it makes go to
  # buffers whose size the compiler cannot know (inside QByteArray and
  # std::string). blhc above shows it is built with -D_FORTIFY_SOURCE=2.
  skip=()
  case "$elf" in */usr/bin/vazazezaduz-publish) skip=(--nofortify) ;; esac
  # Control-flow protection is not among Debian 12's hardening flags.
  hardening-check --nocfprotection "${skip[@]}" "$elf" >"$work/hardening.txt" 2>&1 ||
    { cat "$work/hardening.txt"; fail "hardening-check: ${elf#"$work"/unpacked}"; }
  echo "  ${elf#"$work"/unpacked}: $(grep -E 'Position|Stack protected|Fortify|relocations|Immediate' "$work/hardening.txt" |
    sed 's/^ *//; s/: /=/; s/ (\(some\|no protectable\).*)//' | paste -sd ' ')"
  programs=$((programs + 1))
done < <(find "$work/unpacked" -type f \( -path '*/usr/bin/*' -o -path '*/usr/sbin/*' -o -path '*/usr/lib/*' \) \
  ! -path '*/usr/lib/debug/*' | sort)
[ "$programs" -ge 4 ] || fail "hardening-check found only $programs programs in the packages"
echo "Contents (dpkg -c):"
dpkg -c "$deb" | awk '{print "  " $1 " " $6 ($7 ? " " $7 " " $8 : "")}'
# The publisher's signing tool is a package of its own, not on customer machines.
# (Listed into files: grep -q would end the listing's pipe early.)
dpkg -c "$deb" >"$work/contents.txt"
! grep -q 'vazazezaduz-publish' "$work/contents.txt" || fail "the publisher's tool is in the customer's package"
publisher_deb=$(ls "$out"/vazazezaduz-publisher_*.deb)
dpkg -c "$publisher_deb" >"$work/publisher-contents.txt"
grep -q '/usr/bin/vazazezaduz-publish$' "$work/publisher-contents.txt" || fail "no vazazezaduz-publish in $publisher_deb"
# The vendor's fleet service too: its program, configuration, nginx snippet and unit.
! grep -q 'vazazezaduz-fleet' "$work/contents.txt" || fail "the fleet service is in the customer's package"
fleet_deb=$(ls "$out"/vazazezaduz-fleet_*.deb)
dpkg -c "$fleet_deb" >"$work/fleet-contents.txt"
for path in /usr/bin/vazazezaduz-fleet /etc/vazazezaduz-fleet.conf \
  /usr/share/vazazezaduz-fleet/nginx/vazazezaduz-fleet-reports.conf /lib/systemd/system/vazazezaduz-fleet.service; do
  grep -q "\.$path\$" "$work/fleet-contents.txt" || fail "no $path in $fleet_deb"
done
grep -q 'examples/vazazezaduz-update-server.conf' "$work/contents.txt" || fail "the nginx example is not in the package"
alias_folder=/var/lib/vazazezaduz-test
database=$alias_folder/package-test-$$.fdb
server=""
program=""
xvfb=""
nginx=""
installed=0
beside=(/usr/bin/Log /usr/bin/.vazazezaduz.lock)
known() { dpkg-query -W -f='${Status}' $package 2>/dev/null | grep -qE ' (installed|config-files)$'; }
# A failed run leaves the machine as it found it.
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "$nginx" ] && kill "$nginx" 2>/dev/null || true
  if [ "$installed" = 1 ]; then
    known && apt-get purge -y -qq $package >/dev/null 2>&1 || true
    rm -rf "${beside[@]}"
  fi
  rm -f "$database"
  rm -rf "$work"
}
trap cleanup EXIT

# A leftover of an earlier run would hide what this installation leaves.
if known; then
  apt-get purge -y -qq $package >/dev/null
fi
for path in "${beside[@]}"; do
  [ ! -e "$path" ] || fail "$path exists before the installation; remove it first"
done
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt-install.txt" 2>&1 ||
  { cat "$work/apt-install.txt"; fail "apt-get install failed"; }
dpkg -L $package | grep -vx '/\.' | sort >"$work/package-paths.txt"
binary=/usr/bin/vazazezaduz
[ -x "$binary" ] || fail "$binary is not installed"
# The unattended service's program maps no display library; the window
# program hands the headless command lines to it.
headless=/usr/bin/vazazezaduz-headless
[ -x "$headless" ] || fail "$headless is not installed"
grep -qx /usr/share/man/man1/vazazezaduz-headless.1.gz "$work/package-paths.txt" ||
  fail "the manual page of $headless is not installed"
bash "$root/tests/unattended/check-needed.sh" "$headless" "$binary" >"$work/needed.txt" 2>&1 ||
  { cat "$work/needed.txt"; fail "the installed headless program needs a display library"; }
sed 's/^/  /' "$work/needed.txt"
grep -q '^ExecStart=/usr/bin/vazazezaduz-headless --unattended$' /lib/systemd/system/vazazezaduz.service ||
  fail "the installed unit does not start the headless program"
# No status yet: "cannot tell", through the window program's hand-over.
status_code=0
env -u DISPLAY "$binary" status >"$work/status.txt" 2>&1 || status_code=$?
[ "$status_code" = 12 ] || { cat "$work/status.txt"; fail "vazazezaduz status ended with $status_code, not 12"; }
# The machine-wide trust marks: one file per user, none replaceable by another.
[ "$(stat -c %a /var/lib/vazazezaduz 2>/dev/null)" = 1777 ] || fail "/var/lib/vazazezaduz is not a sticky folder for all"
# The program knows the package's version, without a display.
said=$(env -u DISPLAY "$binary" --version)
[ "$said" = "vazazezaduz $(dpkg-query -W -f='${Version}' $package)" ] || fail "--version says '$said'"
grep -qx /etc/vazazezaduz/vazazezaduz.conf <(dpkg-query -W -f='${Conffiles}\n' $package | awk '{print $1}') ||
  fail "/etc/vazazezaduz/vazazezaduz.conf is not a conffile"

# The test CONFIG database on the local server, naming the installed program as module 51.
eval "$(bash "$root/tools/firebird-server.sh")"
isql() { isql-fb -q -user SYSDBA -password "$ISC_PASSWORD" "$@"; }
echo "CREATE DATABASE 'localhost:$database' DEFAULT CHARACTER SET UTF8;" | isql >/dev/null

mkdir -p "$work/server/update" "$work/server/files" "$work/home" "$work/tmp"
"$updateserver" --root "$work/server" --port 0 --access-log "$work/access.txt" --reports "$work/reports.txt" \
  --ready-file "$work/port" >"$work/server.txt" 2>&1 &
server=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the update server did not start"
address="http://127.0.0.1:$(cat "$work/port")"
# A newer VazaZezaduz (compared by date), which the installed copy must leave to the package manager.
printf '[51]\r\nVer=99.0.0.1\r\nDatVer=1.1.2099\r\nURL=%s/files/vazazezaduz\r\n' "$address" \
  >"$work/server/update/update.txt"
printf 'not a program\n' >"$work/server/files/vazazezaduz"

{
  cat "$root/db/config-schema.sql"
  echo "INSERT INTO MODUL (ID, FAJL, VERZIJA, KORISTI_SE) VALUES (51, '$binary', '0.0.0.1', 1);"
  echo "INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', '$address/update/update.txt');"
  echo "INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('custid', 'PAKET-TEST');"
  echo "COMMIT;"
} | isql "localhost:$database" >"$work/isql.txt" 2>&1 || { cat "$work/isql.txt"; fail "the test database"; }

# The program runs as an ordinary desktop user, whose own file the password is.
bash "$root/tools/as-customer.sh" true
customer=${VZ_CUSTOMER_USER:-vzcustomer}
printf '%s\n' "$ISC_PASSWORD" >"$work/db.password"
chown "$customer" "$work/db.password"
chmod 0600 "$work/db.password"
cat >"$work/vazazezaduz.conf" <<EOF
[Database]
Server=localhost
Database=$database
User=SYSDBA
PasswordFile=$work/db.password

[Network]
PingHosts=127.0.0.1

[Programs]
DefaultUpdaterPath=$work/programs/updater
DefaultListografPath=$work/programs/listograf
EOF
# The outside database and report programs only need to exist for a run to
# start; a run without a database package starts neither.
mkdir -p "$work/programs"
printf '#!/bin/sh\nexit 0\n' >"$work/programs/updater"
printf '#!/bin/sh\nexit 0\n' >"$work/programs/listograf"
chmod 0755 "$work/programs/updater" "$work/programs/listograf"

# Headless under Xvfb: the run ends with a message box, answered as a user would.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=:$(cat "$work/display")

# Once, resident, as a user whose state folder is the default one. The
# user's settings ask to carry an interrupted update on, so the update the
# check finds runs without anyone pressing Start.
mkdir -p "$work/home/.config/TAVRIN Computers"
printf '[General]\nUpdateContinue=1\n' >"$work/home/.config/TAVRIN Computers/Vazazezaduz.conf"
chown -R "$customer" "$work/tmp"
(
  cd "$work"
  DISPLAY="$display" TMPDIR="$work/tmp" VAZAZEZADUZ_CONF="$work/vazazezaduz.conf" \
    VZ_CUSTOMER_ENV="DISPLAY TMPDIR VAZAZEZADUZ_CONF" \
    exec bash "$root/tools/as-customer.sh" --keep-home "$work/home" -- "$binary" -m -c 1
) >"$work/program.txt" 2>&1 &
program=$!
state_log="$work/home/.local/state/vazazezaduz/Log"
run_log() { cat "$state_log"/*.log 2>/dev/null | iconv -f WINDOWS-1250 -t UTF-8; }
show() {
  cat "$work/program.txt"
  run_log
}
# Waits up to 60 s for the command in the arguments while the program runs.
wait_for() {
  for _ in $(seq 1 300); do
    "$@" && return 0
    kill -0 "$program" 2>/dev/null || { show; fail "the installed program ended by itself"; }
    sleep 0.2
  done
  return 1
}
finished() { run_log | grep -q 'Ažuriranje - Završeno'; }
wait_for finished || { show; fail "the update run of the installed program did not end"; }
end_box() { DISPLAY=$display xdotool search --onlyvisible --name '^Informacija$' 2>/dev/null | head -n1; }
box_shown() { [ -n "$(end_box)" ]; }
wait_for box_shown || { show; fail "no message box at the end of the run"; }
DISPLAY=$display xdotool windowfocus --sync "$(end_box)" key Return
box_gone() { ! box_shown; }
wait_for box_gone || { show; fail "the message box at the end of the run did not close"; }
kill -TERM "$program"
status=0
wait "$program" || status=$?
program=""
[ "$status" = 0 ] || { show; fail "the program ended with $status after SIGTERM"; }

run_log | grep -q 'se ne instalira: program je instaliran sistemskim menadžerom paketa' ||
  { show; fail "the run log does not say that the new version is left to the package manager"; }
grep -q "skipped, installed by the system's package manager" "$work/reports.txt" ||
  { cat "$work/reports.txt"; fail "the skipped version was not reported"; }
! grep -q '/files/vazazezaduz' "$work/access.txt" || fail "the new version of the program was downloaded"
dpkg --verify $package || fail "files of the package were changed"

logs=("$state_log"/*.log)
[ -f "${logs[0]}" ] || fail "no run log in $state_log"
grep -aq "Startup params: \"$binary\" -m" "${logs[0]}" || fail "the run log lacks the start-up line"
echo "Run log of the installed program (${logs[0]#"$work"/}):"
iconv -f WINDOWS-1250 -t UTF-8 "${logs[0]}" | sed 's/^/  /'
for path in "${beside[@]}"; do
  [ ! -e "$path" ] || fail "$path was written beside the installed program"
done

# An update as a customer meets it: the packaged nginx site (nginx-light, on
# 127.0.0.1 only, the layout /update/ and /files/) offers a newer module of
# the business system, and the installed program, resident, run by the
# ordinary user with a tray in a session of its own, installs it.
site=/usr/share/doc/$package/examples/vazazezaduz-update-server.conf
[ -f "$site" ] || fail "the installed package has no $site"
erp=$work/erp
web=$work/web
prefix=$work/nginx
mkdir -p "$erp" "$web/update" "$web/files" "$prefix/logs" "$prefix/tmp"
printf 'Knjige, old build\n' >"$erp/Knjige.exe"
touch -d '2020-01-01 10:00' "$erp/Knjige.exe"
printf 'Knjige, new build 2.0.0.7\n' >"$web/files/Knjige.exe"
chown -R "$customer" "$erp"
chown nobody:nogroup "$prefix" "$prefix/logs" "$prefix/tmp"
chmod 0755 "$web" "$web/update" "$web/files"
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -e "s|^    listen [^;]*;|    listen 127.0.0.1:$nginx_port;|" -e "s|^    root [^;]*;|    root $web;|" \
  -e "s|/var/log/nginx/|$prefix/logs/|g" "$site" >"$prefix/site.conf"
printf '%s\n' 'daemon off;' 'worker_processes 1;' "pid $prefix/nginx.pid;" "error_log $prefix/logs/error.log warn;" \
  'events { worker_connections 64; }' 'http {' '    access_log off;' \
  "    client_body_temp_path $prefix/tmp/body;" "    proxy_temp_path $prefix/tmp/proxy;" \
  "    fastcgi_temp_path $prefix/tmp/fastcgi;" "    uwsgi_temp_path $prefix/tmp/uwsgi;" \
  "    scgi_temp_path $prefix/tmp/scgi;" '    default_type application/octet-stream;' \
  "    include $prefix/site.conf;" '}' >"$prefix/nginx.conf"
setpriv --reuid=nobody --regid=nogroup --clear-groups -- /usr/sbin/nginx -p "$prefix" -c "$prefix/nginx.conf" \
  -e "$prefix/logs/error.log" >"$work/nginx.txt" 2>&1 &
nginx=$!
for _ in $(seq 1 100); do [ -s "$prefix/nginx.pid" ] && break; sleep 0.1; done
[ -s "$prefix/nginx.pid" ] || { cat "$work/nginx.txt" "$prefix/logs/error.log"; fail "nginx did not start"; }
nginx_address="http://127.0.0.1:$nginx_port"
new_module=$web/files/Knjige.exe
printf '[20]\r\nVer=2.0.0.7\r\nDatVer=1.1.2099\r\nURL=%s/files/Knjige.exe\r\nSize=%s\r\nSHA256=%s\r\n' \
  "$nginx_address" "$(stat -c %s "$new_module")" "$(sha256sum "$new_module" | cut -d' ' -f1)" \
  >"$web/update/update.txt"
{
  echo "INSERT INTO MODUL (ID, FAJL, VERZIJA, KORISTI_SE) VALUES (20, '$erp/Knjige.exe', '1.0.0.1', 1);"
  echo "UPDATE PARAMETRI SET VREDNOST = '$nginx_address/update/update.txt' WHERE NAZIV = 'autoupd_file_url';"
  echo "COMMIT;"
} | isql "localhost:$database" >"$work/isql.txt" 2>&1 || { cat "$work/isql.txt"; fail "the test database"; }

home2=$work/home-update
mkdir -p "$home2/.config/TAVRIN Computers" "$work/tmp-update"
printf '[General]\nUpdateContinue=1\n' >"$home2/.config/TAVRIN Computers/Vazazezaduz.conf"
chown -R "$customer" "$home2" "$work/tmp-update"
# Written by the customer in the test's folder, kept in the output folder.
shots=$work/screenshots
install -d -o "$customer" "$shots"
state_log2=$home2/.local/state/vazazezaduz/Log
update_status=0
(
  cd "$work"
  TMPDIR="$work/tmp-update" VAZAZEZADUZ_CONF="$work/vazazezaduz.conf" VZ_CUSTOMER_ENV="TMPDIR VAZAZEZADUZ_CONF" \
    exec bash "$root/tools/as-customer.sh" --display --keep-home "$home2" -- \
    bash "$root/tools/customer-update-run.sh" "$shots" "$state_log2" "$binary" -m -c 1
) >"$work/update-run.txt" 2>&1 || update_status=$?
rm -rf "$out/screenshots"
cp -r "$shots" "$out/screenshots"
kill "$nginx" 2>/dev/null || true
wait "$nginx" 2>/dev/null || true
nginx=""
update_log() { cat "$state_log2"/*.log 2>/dev/null | iconv -f WINDOWS-1250 -t UTF-8; }
show_update() {
  cat "$work/update-run.txt"
  update_log
  cat "$prefix/logs/vazazezaduz-access.log" "$prefix/logs/error.log" 2>/dev/null
}
[ "$update_status" = 0 ] || { show_update; fail "the update from nginx as the customer ended with $update_status"; }

# The module replaced, the old one kept beside it, the CONFIG row updated.
[ "$(cat "$erp/Knjige.exe")" = "$(cat "$new_module")" ] || { show_update; fail "Knjige.exe was not replaced"; }
[ "$(cat "$erp/Knjige.old" 2>/dev/null)" = 'Knjige, old build' ] || { show_update; fail "no Knjige.old with the old file"; }
[ "$(stat -c %U "$erp/Knjige.exe")" = "$customer" ] || fail "the new Knjige.exe does not belong to $customer"
version=$(echo "SELECT 'VERZIJA=' || VERZIJA FROM MODUL WHERE ID = 20;" | isql "localhost:$database" |
  sed -n 's/^VERZIJA=\([^ ]*\).*/\1/p')
[ "$version" = 2.0.0.7 ] || { show_update; fail "the CONFIG row of module 20 says '$version', not 2.0.0.7"; }
# Nothing of the download left in the temporary folder.
[ -z "$(find "$work/tmp-update" -type f 2>/dev/null)" ] || fail "the download is left in TMPDIR"

# Lines in this order among the others: the first argument is the text.
in_order() {
  local text=$1 at=0 line
  shift
  for line in "$@"; do
    at=$(awk -v from="$at" -v want="$line" 'NR > from && index($0, want) { print NR; exit }' <<<"$text")
    [ -n "$at" ] || { echo "missing or out of order: $line" >&2; return 1; }
  done
}
in_order "$(update_log)" "Startup params: \"$binary\" -m -c 1" 'Internet konekcija aktivna' 'Ažuriranje - START' \
  'Preuzet fajl: Knjige.exe' 'Ažuriranje - Završeno' || { show_update; fail "the run log of the update"; }
# The web log reports, as nginx wrote them down (the query decoded).
reports=$(python3 -c 'import sys, urllib.parse
for line in open(sys.argv[1], encoding="utf-8"):
    stamp, _, request = line.rstrip("\n").partition(" ")
    print(stamp, urllib.parse.unquote_plus(request))' "$prefix/logs/vazazezaduz-reports.log")
in_order "$reports" '[PAKET-TEST] New version: start - system check' '[PAKET-TEST] New version: files download' \
  '[PAKET-TEST] New version: updated modulid: 20, new version: 2.0.0.7' '[PAKET-TEST] New version: end' ||
  { echo "$reports"; fail "the web log reports of the update"; }
grep -q '"GET /files/Knjige.exe HTTP/1.1" 200 ' "$prefix/logs/vazazezaduz-access.log" ||
  { show_update; fail "nginx did not serve the module file"; }
for name in 1-update-running 2-end-box 3-back-in-tray; do
  [ -s "$out/screenshots/$name.png" ] || fail "no screenshot $name.png"
done
echo "Update from nginx as $customer: Knjige.exe replaced (Knjige.old kept), MODUL 20 at $version."
echo "Run log of the update (the customer's state folder):"
update_log | sed 's/^/  /'
echo "Web log reports (nginx's reports log, decoded):"
sed 's/^/  /' <<<"$reports"
echo "Screenshots: $out/screenshots/"

# The password file as the installation guide has the administrator write it.
printf '%s\n' "$ISC_PASSWORD" >/etc/vazazezaduz/db.password
chmod 0600 /etc/vazazezaduz/db.password
apt-get purge -y -qq $package >"$work/apt-purge.txt" 2>&1 || { cat "$work/apt-purge.txt"; fail "apt-get purge failed"; }
! known || fail "the package is still known to dpkg after the purge"
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder stays when other packages own it too (/usr/bin, the icon theme),
  # and so do the merged-/usr links of the base system (/lib -> usr/lib).
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then
    continue
  fi
  if [ -L "$path" ] && [ -d "$path" ] && [ "$(dirname "$path")" = / ]; then
    continue
  fi
  left+=("$path")
done <"$work/package-paths.txt"
[ ${#left[@]} = 0 ] || fail "left after the purge: ${left[*]}"
[ ! -e /etc/vazazezaduz ] || fail "/etc/vazazezaduz is left after the purge"
[ ! -e /var/lib/vazazezaduz ] || fail "/var/lib/vazazezaduz is left after the purge"
[ -f "${logs[0]}" ] || fail "the purge removed the user's run log"
echo "Installed, started once, purged: $(wc -l <"$work/package-paths.txt") paths of the package, none left."
