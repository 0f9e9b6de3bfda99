#!/usr/bin/env bash
# The package's systemd units as systemd reads them: `systemd-analyze verify`
# must pass without a word (an unknown key is only a warning there, so any
# output fails too), with the program and the manual page the unit names in
# place of the installed ones. The unit starts the headless program, which
# maps no window library.
set -euo pipefail
source_dir=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/man/man1"
cp "$source_dir/packaging/man/vazazezaduz.1" "$source_dir/packaging/man/vazazezaduz-headless.1" "$work/man/man1/"
grep -q '^ExecStart=/usr/bin/vazazezaduz-headless --unattended$' "$source_dir/debian/vazazezaduz.service" ||
  { echo "1 failed: the unit does not start the headless program"; exit 1; }
sed "s|/usr/bin/vazazezaduz-headless|$program|" "$source_dir/debian/vazazezaduz.service" >"$work/vazazezaduz.service"
grep -q "^ExecStart=$program --unattended$" "$work/vazazezaduz.service"
status=0
MANPATH="$work/man" systemd-analyze verify "$work/vazazezaduz.service" >"$work/out" 2>&1 || status=$?
cat "$work/out"
if [ "$status" != 0 ] || [ -s "$work/out" ]; then
  echo "1 failed: systemd-analyze verify vazazezaduz.service"
  exit 1
fi
# The user, the state folder and the run lock as systemd-sysusers and
# systemd-tmpfiles read them, in a root of their own.
mkdir -p "$work/root/etc"
systemd-sysusers --root="$work/root" "$source_dir/debian/vazazezaduz.sysusers"
grep -q '^vazazezaduz:x:[0-9]*:[0-9]*:VazaZezaduz unattended updates:/var/lib/vazazezaduz/service:/usr/sbin/nologin$' \
  "$work/root/etc/passwd" || { cat "$work/root/etc/passwd"; echo "1 failed: sysusers"; exit 1; }
systemd-tmpfiles --root="$work/root" --create "$source_dir/debian/vazazezaduz.tmpfiles"
[ "$(stat -c '%a %F' "$work/root/var/lib/vazazezaduz/service/run.lock")" = "644 regular empty file" ] ||
  { echo "1 failed: tmpfiles"; exit 1; }
[ "$(stat -c '%a' "$work/root/var/lib/vazazezaduz")" = 1777 ] || { echo "1 failed: the trust marks' folder"; exit 1; }
echo "3 passed, 0 failed"
