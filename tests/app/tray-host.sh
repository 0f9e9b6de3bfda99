#!/usr/bin/env bash
# Runs the tray host tests as the customer: an ordinary user with its own
# session, an X server and a tray host on it. Needs root (to become that user).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$1
shift
VZ_CUSTOMER_ENV="ISC_USER ISC_PASSWORD ${VZ_CUSTOMER_ENV:-}" \
  bash "$root/tools/as-customer.sh" --display -- "$program" --gtest_brief=1 "$@"
