#!/usr/bin/env bash
# Registers the shipped language packs (data/languages) in the settings store:
# the one named by VORN_REGISTRY, else the per-user default.
#   Default, English -> default.lng (ASCII letters and digits, capitals folded)
#   UTF-8            -> utf8.lng    (bytes 0x80-0xFF are letters: UTF-8 words stay whole;
#                                    Unicode punctuation and symbols are not)
# Usage: scripts/register-languages.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
tool=$build/bin/vornlang
data=$here/data/languages
if [ ! -x "$tool" ]; then
  echo "register-languages: $tool not built" >&2
  exit 1
fi
"$tool" register Default "$data/default.lng"
"$tool" register English "$data/default.lng"
"$tool" register UTF-8 "$data/utf8.lng"
