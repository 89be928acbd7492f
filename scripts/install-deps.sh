#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent and non-interactive; runs apt-get update only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev
  # developer tools (pattern contact sheet)
  zlib1g-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # core
  libboost-stacktrace-dev libsimpleini-dev libicu-dev
  # number formats compiled at test time (ini floats under a decimal-comma locale)
  locales
  # desktop program and its screenshots/tests without a display
  qt6-base-dev libgl1-mesa-dev xvfb xauth imagemagick
  # adapter box over USB; an emulated usbdevfs device for its tests
  libusb-1.0-0-dev umockdev libumockdev-dev
  # the program's cipher (SHA-256, Twofish); firmware update archives (libzip's CMake config
  # needs its three tools)
  nettle-dev libzip-dev zipcmp zipmerge ziptool
  # EDF+ export of ECG recordings
  libedf-dev
  # classroom web service (server/): TLS HTTP server, JSON, SQL through SOCI on SQLite or
  # PostgreSQL; the PostgreSQL server for its tests and benchmark (private clusters on 127.0.0.1)
  libcpp-httplib-dev libssl-dev nlohmann-json3-dev libsoci-dev libsqlite3-dev libpq-dev postgresql
  # the local classroom: Firebird server and tools (its private instance), client, SOCI;
  # ip for the discovery test's network namespace
  firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev libsoci-dev iproute2
  # installation and packages: manual pages, Debian packages and their checks
  help2man dpkg-dev file fakeroot lintian desktop-file-utils appstream
  # the trainer's guide: Markdown rendered to HTML by the default build, checked by a Python script
  pandoc python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
