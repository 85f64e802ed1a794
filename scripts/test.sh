#!/usr/bin/env bash
# Sets up, builds and runs every test. Extra arguments go to ctest.
# VORN_SANITIZE=1 builds into build-asan with AddressSanitizer and UBSan.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${VORN_SANITIZE:-0}" = 1 ]; then
  build=$here/build-asan
  # -O1 with line tables only: reports still name file and line, and the
  # build takes far less time than an optimised one with full debug data.
  bash "$here/scripts/setup.sh" "$build" -DVORN_SANITIZE=ON -DVORN_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Sanitize "-DCMAKE_CXX_FLAGS_SANITIZE=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_SANITIZE=-O1 -g1 -DNDEBUG"
else
  build=$here/build
  bash "$here/scripts/setup.sh" "$build"
fi
# The tests talk to servers of their own on loopback, never through a proxy
# the environment may name.
export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"
export NO_PROXY="$no_proxy"
# The real-collection tests share one copy of the PostgreSQL manual.
bash "$here/scripts/fetch-pgdoc.sh" >/dev/null
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
