#!/usr/bin/env bash
# Installs what the build needs (Debian 12), then configures and builds.
# Idempotent: packages already present are not asked for again.
# Usage: scripts/setup.sh [build-dir] [extra cmake args...]
# VORN_SETUP_PROGRAMS_ONLY=1 (the demo) builds only the programs, libraries
# and plug-ins (the target vorn_programs), not the tests and benchmarks,
# and leaves out the packages only the tests need (the browser, Xvfb); the
# tree is configured as always, so a later scripts/test.sh builds the rest.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
shift || true

packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libpng-dev libjpeg-dev libcurl4-openssl-dev
          lighttpd curl
          qt6-base-dev)               # the desktop programs
programs_only=${VORN_SETUP_PROGRAMS_ONLY:-0}
if [ "$programs_only" != 1 ]; then
  packages+=(chromium fonts-dejavu-core  # the browser checks of the answer pages
             xvfb xauth)                 # the window tests
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
if [ "$programs_only" = 1 ]; then
  cmake --build "$build" -j "$(nproc)" --target vorn_programs
else
  cmake --build "$build" -j "$(nproc)"
fi

# Language packs the programs find through the settings store.
bash "$here/scripts/register-languages.sh" "$build"
