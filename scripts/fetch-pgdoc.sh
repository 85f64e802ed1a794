#!/usr/bin/env bash
# Fetches the PostgreSQL 15 manual (Debian's postgresql-doc-15) and unpacks it
# without installing it (through fetch-doc-package.sh, which lets several
# callers run at once and never shows a half-unpacked page). Prints the
# folder of its HTML pages.
# Usage: scripts/fetch-pgdoc.sh [cache-dir]   (default: build/pgdoc)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${1:-$here/build/pgdoc}
html=$cache/usr/share/doc/postgresql-doc-15/html
if [ ! -f "$html/index.html" ]; then
  bash "$here/scripts/fetch-doc-package.sh" postgresql-doc-15 "$cache" >/dev/null
fi
echo "$html"
