#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ (one per *_fuzz.cpp) with clang
# into build-fuzz/ and runs each for a bounded number of inputs, starting from
# its seed corpus tests/fuzz/corpus/<target>/ (copied, so the checkout stays
# as it is). Not part of the test command.
#
# Usage: scripts/fuzz.sh [runs] [target...]
#   runs     inputs per target (default 100000)
#   target   names such as gif_fuzz (default: every target)
# Environment: VORN_FUZZ_BUILD (build folder), VORN_FUZZ_PARALLEL (targets
# run at once, default 4), VORN_FUZZ_JOBS (processes per target sharing its
# corpus and the runs, default 1), VORN_FUZZ_MAX_LEN (largest input, default
# 16384), VORN_FUZZ_FLAGS (more libFuzzer flags, e.g. -entropic=0 for more
# inputs a second at some cost in how well new inputs are chosen), VORN_FUZZ_NICE
# (niceness of the runs, default 0).
# AddressSanitizer is told not to fill fresh memory and to keep a small
# quarantine: both cost more time than the targets' own work and find
# nothing the shadow memory doesn't (override with ASAN_OPTIONS).
# Slowness: the targets of the system's decoders abort on an input that took
# more than a second per kilobyte (tests/fuzz/fuzz_checks.h); libFuzzer's
# -timeout catches an input that never ends, and -report_slow_units names
# every input slower than a second in the log.
# Crashes, failed checks and slow inputs land in build-fuzz/artifacts/<target>/;
# the script then fails. After the runs each target's corpus is merged down
# to the inputs that add coverage, so it stays small.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VORN_FUZZ_BUILD:-$here/build-fuzz}
runs=${1:-100000}
shift || true
parallel=${VORN_FUZZ_PARALLEL:-4}
jobs=${VORN_FUZZ_JOBS:-1}
max_len=${VORN_FUZZ_MAX_LEN:-16384}
read -r -a extra_flags <<<"${VORN_FUZZ_FLAGS:-}"
niceness=${VORN_FUZZ_NICE:-0}
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=16}

if ! command -v clang++ >/dev/null || ! dpkg -s libclang-rt-dev >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "fuzz: installing clang and its runtime libraries"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in "$here"/tests/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVORN_FUZZ=ON -DBUILD_TESTING=OFF -DVORN_BENCH=OFF >/dev/null
cmake --build "$build" -j 3 --target "${targets[@]}"

# One target: its processes share the corpus folder and split the runs.
run_one() {
  local target=$1
  local corpus=$build/corpus/$target artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  if [ -d "$here/tests/fuzz/corpus/$target" ]; then
    cp -n "$here/tests/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  local job pids=() status=0
  rm -f "$build/$target".*.log
  for ((job = 1; job <= jobs; job++)); do
    nice -n "$niceness" "$build/bin/$target" "${extra_flags[@]}" -runs=$(((runs + jobs - 1) / jobs)) -max_len="$max_len" -timeout=20 \
      -report_slow_units=1 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" >"$build/$target.$job.log" 2>&1 &
    pids+=($!)
  done
  for job in "${pids[@]}"; do wait "$job" || status=1; done
  # Keep only the inputs that add coverage.
  rm -rf "$corpus.merged"
  mkdir -p "$corpus.merged"
  if "$build/bin/$target" -merge=1 -max_len="$max_len" -timeout=20 "$corpus.merged" "$corpus" \
    >"$build/$target.merge.log" 2>&1; then
    rm -rf "$corpus"
    mv "$corpus.merged" "$corpus"
  fi
  return $status
}

failed=0
declare -A running=()
# Waits for whichever run ends first, so a slot never idles behind a slow target.
wait_one() {
  local pid
  wait -n -p pid "${!running[@]}" || { echo "fuzz: ${running[$pid]} FAILED (see $build/${running[$pid]}.*.log)"; failed=1; }
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  run_one "$target" &
  running[$!]=$target
  if ((${#running[@]} >= parallel)); then wait_one; fi
done
while ((${#running[@]} > 0)); do wait_one; done

for target in "${targets[@]}"; do
  executed=$(cat "$build/$target".[0-9]*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
    awk '{ n += $1 } END { print n + 0 }')
  slowest=$(cat "$build/$target".[0-9]*.log | sed -n 's/^stat::slowest_unit_time_sec: *//p' | sort -n | tail -1)
  echo "fuzz: $target: $executed inputs run in $jobs process(es) (slowest input ${slowest:-?} s)"
done
exit $failed
