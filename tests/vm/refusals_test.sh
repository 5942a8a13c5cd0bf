#!/usr/bin/env bash
# The lab's bad input and faults: each ends with its one-line reason and status 125,
# and no guest is left running.
#   tests/vm/refusals_test.sh BUILD_DIR
set -uo pipefail
build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/vm/require_qemu.sh"
failed=0
expect() {  # expect "REASON PART" ARGS...: status 125 and the reason on the last line
  local part=$1 output status=0
  shift
  output=$("$root/scripts/vm-lab.sh" --build "$build" --out "$build/vm-test/refusal" "$@" 2>&1) || status=$?
  if [ "$status" -eq 125 ] && grep -qF -- "$part" <<<"$output"; then
    echo "vm: $* -> 125: $part"
  else
    echo "vm: $* -> status $status, without \"$part\":"
    tail -5 <<<"$output"
    failed=1
  fi
}
expect "unknown driver sb16" --driver sb16
expect "--timeout takes whole seconds" --driver aloop --timeout soon
expect "no automatic case 999" --driver aloop --cases "35.3 999"
expect "cannot download linux-image-0.0.0-none" --driver aloop --kernel linux-image-0.0.0-none
# AC97's driver with no AC97 in the machine: the card never appears.
expect "the driver did not probe" --driver ac97 --no-device --cases 35.3
if pgrep -f "qemu-system-x86_64.*vm-test/refusal" >/dev/null; then
  echo "vm: a guest was left running"
  failed=1
fi
exit "$failed"
