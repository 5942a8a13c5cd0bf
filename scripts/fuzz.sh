#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang, libFuzzer, address and undefined
# sanitizers) in build-fuzz and runs each for a bounded time over a scratch copy of its
# corpus tests/fuzz/corpus/<target>/; prints the executions per target and fails on
# any finding (the input is kept under build-fuzz/findings/<target>/).
#   scripts/fuzz.sh [target...]     FUZZ_SECONDS (default 20) bounds each run
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
dir=build-fuzz

command -v clang++ >/dev/null 2>&1 || { echo "fuzz: FAILED: clang++ not found (scripts/deps.sh installs it)" >&2; exit 1; }
if [ ! -f "$dir/CMakeCache.txt" ]; then
  mkdir -p "$dir"
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  CC=clang CXX=clang++ cmake -S . -B "$dir" "${generator[@]}" "${launcher[@]}" -DSORREL_FUZZ=ON \
    -DSORREL_SANITIZE=address,undefined -DSORREL_WITH_GUI=OFF >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log" >&2; echo "fuzz: FAILED: configure $dir" >&2; exit 1; }
fi
cmake --build "$dir" --target fuzzers --parallel "$(nproc)" >"$dir.build.log" 2>&1 \
  || { grep -E 'error|Error' -A3 "$dir.build.log" | head -80 >&2; echo "fuzz: FAILED: build (full log: $dir.build.log)" >&2; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorrel-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=()
for target in "${targets[@]}"; do
  program="$dir/bin/fuzz_$target"
  [ -x "$program" ] || { echo "fuzz: FAILED: no fuzz target $target" >&2; exit 1; }
  corpus="$scratch/$target"
  findings="$dir/findings/$target"
  mkdir -p "$corpus" "$findings"
  [ -d "tests/fuzz/corpus/$target" ] && cp -r "tests/fuzz/corpus/$target/." "$corpus/"
  log="$dir/fuzz_$target.log"
  status=0
  # Leaks are findings too; each input gets 10 s and 2 GB at most.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $target: FAILED after ${executions:-?} executions (exit $status); log $log, input in $findings/" >&2
    grep -E 'ERROR|property broken|runtime error|SUMMARY' "$log" | head -5 >&2 || true
    failed+=("$target")
  else
    echo "fuzz: $target: ${executions:-?} executions in ${seconds} s, nothing found"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all targets clean"
