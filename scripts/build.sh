#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [extra cmake arguments]
# SORREL_BUILD_TARGETS (space-separated) builds those targets only; compilations go
# through the shared compiler cache (scripts/compiler-cache.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
. scripts/compiler-cache.sh
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${generator[@]}" "${compiler_cache[@]}" "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log" >&2; echo "build: FAILED: configure $dir" >&2; exit 1; }
fi
targets=()
for target in ${SORREL_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$dir" "${targets[@]}" --parallel "$(nproc)" >"$dir.build.log" 2>&1 \
  || { grep -E 'error|Error' -A3 "$dir.build.log" | head -80 >&2; echo "build: FAILED: build $dir (full log: $dir.build.log)" >&2; exit 1; }
