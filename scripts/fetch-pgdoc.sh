#!/usr/bin/env bash
# Fetches the PostgreSQL 15 manual (Debian's postgresql-doc-15) and unpacks it
# without installing it. Prints the folder of its HTML pages.
# Usage: scripts/fetch-pgdoc.sh [cache-dir]   (default: build/pgdoc)
# Several callers may run at once (tests in parallel): one unpacks under a
# lock into a scratch folder and renames it into place, the others wait, so
# nobody ever reads a half-unpacked page.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${1:-$here/build/pgdoc}
html=$cache/usr/share/doc/postgresql-doc-15/html
if [ ! -f "$html/index.html" ]; then
  mkdir -p "$(dirname "$cache")"
  exec 9>"$cache.lock"
  flock 9
  if [ ! -f "$html/index.html" ]; then
    work=$(mktemp -d "$(dirname "$cache")/.pgdoc.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    if ! (cd "$work" && apt-get download postgresql-doc-15 >/dev/null 2>&1); then
      sudo=""
      [ "$(id -u)" -eq 0 ] || sudo=sudo
      $sudo apt-get update -qq
      (cd "$work" && apt-get download postgresql-doc-15 >/dev/null)
    fi
    dpkg-deb -x "$work"/postgresql-doc-15_*.deb "$work/tree"
    rm -rf "$cache"
    mv "$work/tree" "$cache"
  fi
fi
echo "$html"
