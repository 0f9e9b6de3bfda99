#!/usr/bin/env bash
# Runs the suites whose behaviour depends on who runs them (file modes,
# folders the user may not write, autostart, sockets, the run lock, the
# password file's owner) once more as an ordinary user in a session of its
# own: as root they pass where a customer's copy might not. Cases that only
# root can set up (mounting a small file system) skip themselves there.
# Needs root (to become that user). Arguments: the test programs.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
failed=()
for program in "$@"; do
  echo "As the customer: ${program##*/}"
  VZ_CUSTOMER_ENV="ISC_USER ISC_PASSWORD ${VZ_CUSTOMER_ENV:-}" \
    bash "$root/tools/as-customer.sh" -- "$program" --gtest_brief=1 || failed+=("${program##*/}")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed as the customer: ${failed[*]}" >&2
  exit 1
fi
