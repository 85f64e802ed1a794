#!/usr/bin/env bash
# Sets up, builds and runs every test twice: in the plain build (build/) and
# in the sanitizer build (build-asan/: AddressSanitizer and UBSan), one tree
# after the other so that each build has every core. Extra arguments go to
# ctest in both. Exits non-zero when either build or either run failed (the
# sanitizer run still runs after a failed plain one, to report both).
#
# VORN_SANITIZE=0 runs the plain build only, VORN_SANITIZE=1 the sanitizer
# build only.
#
# The sanitizer build runs every tier that feeds our code files or network
# input (unit, server, manual) and leaves out the browser and gui tiers
# (VORN_SANITIZE_ALL=1 runs them too): there the reader of the pages is
# Chromium and the windows are Qt's, and what our code reads on their way is
# read by the other tiers as well, while under the sanitizers they take more
# time than any other tier.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
which=${VORN_SANITIZE:-both}

# The tests talk to servers of their own on loopback, never through a proxy
# the environment may name.
export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"
export NO_PROXY="$no_proxy"

# Builds one tree (set-up installs what is missing first) and runs its tests.
run_tree() {
  local build=$1
  shift
  local -a cmake_args=()
  while (($#)) && [ "$1" != -- ]; do
    cmake_args+=("$1")
    shift
  done
  shift
  echo "test: building and testing $build"
  bash "$here/scripts/setup.sh" "$build" "${cmake_args[@]}" || return 1
  # The real-collection tests share one copy of the PostgreSQL manual.
  bash "$here/scripts/fetch-pgdoc.sh" >/dev/null || return 1
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  (cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")
}

# The last lines say which tree failed and how, since a log is often read
# from its end.
failures=()
note_failure() {
  local build=$1 failed="$1/Testing/Temporary/LastTestsFailed.log"
  if [ -s "$failed" ]; then
    failures+=("$build: failed tests: $(cut -d: -f2- "$failed" | paste -sd ' ')")
  else
    failures+=("$build: set-up or build failed (see above)")
  fi
}

status=0
if [ "$which" != 1 ]; then
  run_tree "$here/build" -- "$@" || { status=1; note_failure "$here/build"; }
fi
if [ "$which" != 0 ]; then
  # -O1 with line tables only: reports still name file and line, and the
  # build takes far less time than an optimised one with full debug data.
  # No benchmarks (speed is not measured under the sanitizers).
  # Without the browser and gui tiers the tree needs no Qt programs either:
  # they are not built (a sixth of the tree's build time).
  sanitized=()
  qt=(-DCMAKE_DISABLE_FIND_PACKAGE_Qt6=FALSE)
  if [ "${VORN_SANITIZE_ALL:-0}" != 1 ]; then
    sanitized=(-LE "browser|gui")
    qt=(-DCMAKE_DISABLE_FIND_PACKAGE_Qt6=TRUE)
  fi
  run_tree "$here/build-asan" -DVORN_SANITIZE=ON -DVORN_BENCH=OFF -DCMAKE_BUILD_TYPE=Sanitize "${qt[@]}" \
    "-DCMAKE_CXX_FLAGS_SANITIZE=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_SANITIZE=-O1 -g1 -DNDEBUG" -- "${sanitized[@]}" "$@" || { status=1; note_failure "$here/build-asan"; }
fi
for failure in "${failures[@]}"; do echo "test: $failure"; done
exit $status
