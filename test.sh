#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the suites side by side, then
# the fault matrix, which keeps the machine to itself. Prints the time of each step.
# The real-driver runs in an emulated PC (label vm) are left to CI (.ci/run).
set -euo pipefail
cd "$(dirname "$0")"
step() {  # step NAME COMMAND...
  local name=$1 started=$SECONDS status=0
  shift
  "$@" || status=$?
  echo "test: $name: $((SECONDS - started)) s"
  return "$status"
}
suites() { (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" -LE 'matrix|vm' "$@"); }
matrix() { (cd build && ctest --output-on-failure -L matrix "$@"); }
step "deps" scripts/deps.sh
step "build build" scripts/build.sh build -DSORREL_WERROR=ON
step "suites" suites "$@" || { echo "test: FAILED: ctest in build" >&2; exit 1; }
step "fault matrix" matrix "$@" || { echo "test: FAILED: the fault matrix in build" >&2; exit 1; }
