#!/usr/bin/env bash
# Installs Debian's swish-e for bench/index_bench, which indexes the same
# folder with it in the same run to compare. Only the benchmark needs it, so
# scripts/setup.sh does not install it.
set -euo pipefail
if command -v swish-e >/dev/null 2>&1; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get install -y --no-install-recommends swish-e
