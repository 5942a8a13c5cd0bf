#!/usr/bin/env bash
# A card another program holds (aplay on AC97's one playback substream): the run
# fails, and the log and the console say which device is busy, which process holds
# it and how to free it.
#   tests/vm/busy_test.sh BUILD_DIR
set -uo pipefail
build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/vm/require_qemu.sh"
out=$build/vm-test/busy
rm -rf "$out"
status=0
"$root/scripts/vm-lab.sh" --driver ac97 --build "$build" --out "$out" --cases 2 --hold-playback --timeout 240 \
  >"$build/vm-test/busy.out" 2>&1 || status=$?
failed=0
holder=$(sed -n 's/^lab: aplay (pid \([0-9]*\)) holds .*/\1/p' "$out/console.log" 2>/dev/null)
[ -n "$holder" ] || { echo "vm: busy: aplay never held the device"; tail -5 "$build/vm-test/busy.out"; exit 1; }
said="(playback) is busy: pid $holder (aplay) holds it"
pattern="WARNING: alsa: (plug)?hw:CARD=I82801AAICH,DEV=0 \\(playback\\) is busy: pid $holder \\(aplay\\) holds it"
for where in home/sorrel.log console.log; do
  if grep -qE -- "$pattern" "$out/$where"; then
    echo "vm: busy: $where names the busy device and pid $holder"
  else
    echo "vm: busy: $where lacks \"$said\""
    failed=1
  fi
done
grep -qF "pactl suspend-sink" "$out/console.log" || { echo "vm: busy: the console does not say how to free it"; failed=1; }
case $status in
  0|124|125) echo "vm: busy: the run's status is $status, not a FAIL"; failed=1 ;;
esac
exit "$failed"
