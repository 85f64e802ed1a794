#!/usr/bin/env bash
# Fetches one of Debian's documentation packages (for example
# libstdc++-12-doc or python-django-doc) with `apt-get download` and unpacks
# it with dpkg-deb -x, never installing it. Prints the unpacked tree's
# folder on its last line.
# Usage: scripts/fetch-doc-package.sh PACKAGE [cache-dir]
#   (default cache: build/docpkg/PACKAGE)
# Several callers may run at once: one unpacks under a lock into a scratch
# folder and renames it into place, the others wait (fetch-pgdoc.sh uses it for the PostgreSQL manual).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
package=${1:?usage: scripts/fetch-doc-package.sh PACKAGE [cache-dir]}
case "$package" in
  *[!a-z0-9.+-]* | "" | [!a-z0-9]*) echo "fetch-doc-package: not a package name: $package" >&2; exit 2 ;;
esac
cache=${2:-$here/build/docpkg/$package}
if [ ! -f "$cache/.unpacked" ]; then
  mkdir -p "$(dirname "$cache")"
  exec 9>"$cache.lock"
  flock 9
  if [ ! -f "$cache/.unpacked" ]; then
    work=$(mktemp -d "$(dirname "$cache")/.docpkg.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    if ! (cd "$work" && apt-get download "$package" >/dev/null 2>&1); then
      sudo=""
      [ "$(id -u)" -eq 0 ] || sudo=sudo
      $sudo apt-get update -qq
      (cd "$work" && apt-get download "$package" >/dev/null)
    fi
    debs=("$work"/*.deb)
    dpkg-deb -x "${debs[0]}" "$work/tree"
    touch "$work/tree/.unpacked"
    rm -rf "$cache"
    mv "$work/tree" "$cache"
  fi
fi
echo "$cache"
