#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang, libFuzzer, address and undefined
# sanitizers) in build-fuzz and runs each for a bounded time over a scratch copy of its
# corpus tests/fuzz/corpus/<target>/; prints the executions per target and fails on
# any finding (the input is kept under build-fuzz/findings/<target>/).
#   scripts/fuzz.sh [target...]     FUZZ_SECONDS (default 20) bounds each run, FUZZ_JOBS
#                                   (default: the cores) run at once
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
dir=build-fuzz

command -v clang++ >/dev/null 2>&1 || { echo "fuzz: FAILED: clang++ not found (scripts/deps.sh installs it)" >&2; exit 1; }
CC=clang CXX=clang++ SORREL_BUILD_TARGETS=fuzzers scripts/build.sh "$dir" -DSORREL_FUZZ=ON \
  -DSORREL_SANITIZE=address,undefined -DSORREL_WITH_GUI=OFF \
  || { echo "fuzz: FAILED: build $dir" >&2; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorrel-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# One target runs on one core: FUZZ_JOBS targets (default: one per core) run side by
# side, each still for its full time.
jobs=${FUZZ_JOBS:-$(nproc)}
fuzz_one() {
  local target=$1 program="$dir/bin/fuzz_$1" corpus="$scratch/$1" findings="$dir/findings/$1"
  local log="$dir/fuzz_$1.log" status=0 executions
  mkdir -p "$corpus" "$findings"
  [ -d "tests/fuzz/corpus/$target" ] && cp -r "tests/fuzz/corpus/$target/." "$corpus/"
  # Leaks are findings too; each input gets 10 s and 2 GB at most.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $target: FAILED after ${executions:-?} executions (exit $status); log $log, input in $findings/" >&2
    grep -E 'ERROR|property broken|runtime error|SUMMARY' "$log" | head -5 >&2 || true
    return 1
  fi
  echo "fuzz: $target: ${executions:-?} executions in ${seconds} s, nothing found"
}
for target in "${targets[@]}"; do
  [ -x "$dir/bin/fuzz_$target" ] || { echo "fuzz: FAILED: no fuzz target $target" >&2; exit 1; }
done
failed=()
declare -A running=()
reap() {  # waits for one running target and notes it when it failed
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  [ "$status" -eq 0 ] || failed+=("${running[$pid]}")
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do reap; done
  fuzz_one "$target" &
  running[$!]=$target
done
while [ ${#running[@]} -gt 0 ]; do reap; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all targets clean"
