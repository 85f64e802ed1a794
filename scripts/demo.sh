#!/usr/bin/env bash
# The main job: set up, build, and serve a sample project for search on localhost.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$here/scripts/setup.sh" "$here/build"
echo
echo "Built into $here/build/bin. The search server is not part of this build yet:"
echo "for now the shared class library and its tests can run (scripts/test.sh)."
