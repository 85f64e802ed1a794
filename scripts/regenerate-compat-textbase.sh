#!/usr/bin/env bash
# Rebuilds the checked-in compatibility textbase
# (tests/format/fixtures/compat/textbase) from its site with the indexer of
# this tree. Run it only as part of a deliberate format change
# (docs/formats/textbase.md, "Changing the format"), then run the tests and
# commit the new files with the change.
# Usage: scripts/regenerate-compat-textbase.sh [build-dir]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "regenerate-compat-textbase: $build is not a configured build folder" >&2
  exit 1
fi
cmake --build "$build" -j4 --target index_tests index Sorvel
VORN_REGENERATE_COMPAT_TEXTBASE=1 "$build/bin/index_tests" --gtest_filter='CompatTextbase.RebuildingTheSiteGivesTheCheckedInBytes'
# The rebuild must now match what was written.
"$build/bin/index_tests" --gtest_filter='CompatTextbase.*'
git -C "$here" status --short -- tests/format/fixtures/compat/textbase
