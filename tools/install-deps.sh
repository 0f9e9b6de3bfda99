#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Does nothing (and asks no registry) when they are all present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libgl-dev
  firebird3.0-server firebird-dev libfbclient2
  libcurl4-openssl-dev libarchive-dev libarchive-tools zlib1g-dev libssl-dev libzstd-dev zstd
  libgtest-dev libgmock-dev libcpp-httplib-dev openssl iproute2 util-linux
  xvfb xauth xdotool imagemagick fonts-dejavu-core libxcb1-dev p7zip-full
  clang libclang-rt-14-dev clang-format clang-tidy universal-ctags
  debhelper lintian blhc devscripts nginx-light
  iputils-ping libcap2-bin trayer dbus-daemon passwd
  libsqlite3-dev libpq-dev postgresql
  chromium
  systemd python3-jsonschema nodejs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
