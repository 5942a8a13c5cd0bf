#!/usr/bin/env bash
# Real kernel drivers in the emulated PC (scripts/vm-lab.sh): a short selection at
# factor 1 on each driver, judged by the verdicts. Every case listed must PASS.
#   tests/vm/vm_test.sh BUILD_DIR DRIVER "CASE_ID ..."
set -euo pipefail
build=$1 driver=$2 cases=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/vm/require_qemu.sh"
out=$build/vm-test/$driver
rm -rf "$out"  # no report of an earlier run may pass for this one
status=0
"$root/scripts/vm-lab.sh" --driver "$driver" --build "$build" --out "$out" --cases "$cases" --timeout 240 || status=$?
ktap=$out/home/sorrel.ktap
[ -f "$ktap" ] || { echo "vm: $driver: no report (status $status)"; exit 1; }
failed=0
for id in $cases; do
  if grep -Eq "^ok [0-9]+ [0-9.]+:$id " "$ktap"; then
    echo "vm: $driver: $id PASS"
  else
    echo "vm: $driver: $id: $(grep -E "^(not ok|ok) [0-9]+ [0-9.]+:$id " "$ktap" || echo "no verdict")"
    failed=1
  fi
done
[ "$status" -eq 0 ] || { echo "vm: $driver: the run's status is $status"; failed=1; }
exit "$failed"
