#!/usr/bin/env bash
# Real kernel drivers in the emulated PC (scripts/vm-lab.sh): a short selection at
# factor 1 on each driver, judged by the verdicts. Every case listed must PASS; with
# MAX_LATENCY_MS, the round-trip latency 401 measured must be below it on each channel.
#   tests/vm/vm_test.sh BUILD_DIR DRIVER "CASE_ID ..." [MAX_LATENCY_MS]
set -euo pipefail
build=$1 driver=$2 cases=$3 max_latency=${4:-}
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
if [ -n "$max_latency" ]; then
  # A buffer started while the device plays must be heard soon, not after everything
  # already written to the PCM (80 ms on a card).
  latencies=$(sed -n 's/^Round-trip latency, [a-z]* channel: .* frames (\(-\{0,1\}[0-9.]*\) ms).*/\1/p' "$out/home/sorrel.log")
  [ -n "$latencies" ] || { echo "vm: $driver: no round-trip latency measured"; failed=1; }
  for ms in $latencies; do
    if awk -v ms="$ms" -v max="$max_latency" 'BEGIN { exit !(ms < max) }'; then
      echo "vm: $driver: round-trip latency $ms ms"
    else
      echo "vm: $driver: round-trip latency $ms ms, not below $max_latency ms"
      failed=1
    fi
  done
fi
exit "$failed"
