#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [extra cmake arguments]
set -euo pipefail
dir=$1; shift
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${generator[@]}" "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log" >&2; echo "build: FAILED: configure $dir" >&2; exit 1; }
fi
cmake --build "$dir" --parallel "$(nproc)" >"$dir.build.log" 2>&1 \
  || { grep -E 'error|Error' -A3 "$dir.build.log" | head -80 >&2; echo "build: FAILED: build $dir (full log: $dir.build.log)" >&2; exit 1; }
