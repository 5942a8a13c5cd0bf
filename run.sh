#!/usr/bin/env bash
# Installs what is missing, builds and runs the main job on the reference device.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh build -DSORREL_WERROR=ON
if [ ! -x build/bin/sorrel ]; then
  echo "run: the sound test module and the program 'sorrel' are not built yet; nothing to run." >&2
  echo "run: the harness and its tests are in place: ./test.sh runs them." >&2
  exit 2
fi
exec build/bin/sorrel "$@"
