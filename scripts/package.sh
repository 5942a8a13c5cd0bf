#!/usr/bin/env bash
# Builds the Debian package: scripts/package.sh [BUILD_DIR [OUTPUT_DIR]]
# Installs what is missing, builds BUILD_DIR (default build, as ./run.sh does) and makes
# sorrel_<version>_<arch>.deb in OUTPUT_DIR (default BUILD_DIR/package) with CPack.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
out=${2:-$dir/package}
scripts/deps.sh
scripts/build.sh "$dir" -DSORREL_WERROR=ON
[ -f "$dir/CPackConfig.cmake" ] \
  || { echo "package: FAILED: $dir has no CPackConfig.cmake (configured without the GUI?)" >&2; exit 1; }
mkdir -p "$out"
cpack --config "$dir/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log" >&2; echo "package: FAILED: cpack (log: $out/cpack.log)" >&2; exit 1; }
deb=$(ls -t "$out"/*.deb | head -1)
echo "package: $deb"
