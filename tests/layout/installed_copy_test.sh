#!/usr/bin/env bash
# An installed copy runs from its prefix: `cmake --install` into a fresh
# folder, then every program and library finds what it links through the
# copy's own run path (no LD_LIBRARY_PATH), tarvind answers -v, brennick
# starts (offscreen) and the manuals and data lie where the programs look.
# Usage: installed_copy_test.sh <build-dir>
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
unset LD_LIBRARY_PATH

fail() { echo "installed copy: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }

# Everything the programs load at start or by name.
for name in tarvind vornadmin vornlang vornproject libvornsupport.so libSorvel.so libindex.so libspider.so \
            libCalvora.so; do
  [ -f "$prefix/bin/$name" ] || fail "bin/$name is not installed"
done
for name in Gallun.exe OrvexGetFrame.exe; do
  [ -x "$prefix/cgi-bin/$name" ] || fail "cgi-bin/$name is not installed"
done
qt=0
if [ -f "$build/bin/brennick" ]; then
  qt=1
  for name in brennick vornscreen libvorndesktop.so libSorvelGui.so libCalvoraGui.so; do
    [ -f "$prefix/bin/$name" ] || fail "bin/$name is not installed"
  done
fi

# Each ELF file resolves every library it needs, ours from the copy itself.
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q $'\x7fELF' || continue
  deps=$(ldd "$file" 2>&1) || fail "ldd $file: $deps"
  if grep -q "not found" <<<"$deps"; then fail "$file: $(grep 'not found' <<<"$deps")"; fi
  while read -r lib _ path _; do
    case $lib in
      libvornsupport.so|libSorvelGui.so|libCalvoraGui.so)
        [ "$(dirname "$path")" = "$prefix/bin" ] || fail "$file loads $lib from $path, not from the copy";;
    esac
  done <<<"$deps"
done < <(find "$prefix/bin" "$prefix/cgi-bin" -type f -print0)

# The manuals one folder up from the programs (share/vorn/help), the
# language packs, templates and web files.
for page in help/brennick/index.html help/brennick/wizard.html help/vornscreen/index.html help/style.css \
            languages/default.lng languages/utf8.lng templates/orvex_resultlist.html templates/wild_exp.htm \
            web/SearchScreen.js; do
  [ -f "$prefix/share/vorn/$page" ] || fail "share/vorn/$page is not installed"
done

export VORN_REGISTRY=$work/registry.reg HOME=$work/home BRENNICK_SETTINGS=$work/brennick.ini
mkdir -p "$HOME"
version=$("$prefix/bin/tarvind" -v 2>&1) || fail "tarvind -v failed: $version"
grep -qi "version" <<<"$version" || fail "tarvind -v printed: $version"
"$prefix/bin/vornlang" register UTF-8 "$prefix/share/vorn/languages/utf8.lng" >/dev/null ||
  fail "vornlang cannot register the installed language pack"

# brennick runs until it is told to stop: an exit of its own before that
# (a library not found is 127) is the failure.
if ((qt)); then
  status=0
  QT_QPA_PLATFORM=offscreen timeout -s TERM 20 "$prefix/bin/brennick" >"$work/brennick.log" 2>&1 || status=$?
  [ "$status" = 124 ] || { cat "$work/brennick.log"; fail "brennick ended by itself with status $status"; }
fi
echo "installed copy: runs from $prefix"
