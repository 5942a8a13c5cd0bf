#!/usr/bin/env bash
# Makes the README's pictures from the real program under Xvfb: the main window after the
# main job on the reference device, the Select Tests and Parameters dialogs (the program
# saves its own windows, see SORREL_SNAPSHOTS in ui/snapshots.h), and the spectrum of a
# 1 kHz tone drawn by the analysis library.
#   scripts/screenshots.sh [BUILD_DIR [OUTPUT_DIR]]      (defaults: build, docs)
# SCREENSHOTS_TIMEOUT bounds the program's run in seconds (default 900).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=${2:-docs}
limit=${SCREENSHOTS_TIMEOUT:-900}

fail() { echo "screenshots: FAILED: $*" >&2; exit 1; }
for tool in sorrel lumet-analyze; do
  [ -x "$build/bin/$tool" ] || fail "$build/bin/$tool is not built (./run.sh or scripts/build.sh $build)"
done
command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/deps.sh installs xvfb and xauth)"
command -v python3 >/dev/null || fail "python3 is missing (it writes the tone)"

scratch=$(mktemp -d /tmp/sorrel-screenshots.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/pictures" "$out"

# The main job's settings, with a window that fits the virtual screen.
{ cat resources/settings/automatic.pro; echo "Position=0, 0, 1000, 700"; } >"$scratch/main-job.pro"

pictures=$scratch/pictures
echo "screenshots: the main job on the reference device under Xvfb (a few minutes)"
status=0
env -u SORREL_REFERENCE_FAULTS -u SORREL_REFERENCE_DEVICES \
  SORREL_HOME="$scratch/home" SORREL_TIME_FACTOR=10 QT_QPA_PLATFORM=xcb \
  SORREL_SNAPSHOTS="window=$pictures/main-window.png;Select Tests=$pictures/select-tests.png;Parameters=$pictures/parameters.png" \
  timeout --kill-after=10 "$limit" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/bin/sorrel" "$scratch/main-job.pro" /A /C \
  >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
grep -a "SORREL_SNAPSHOTS" "$scratch/stderr" >&2 || true
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  tail -5 "$scratch/home/sorrel.log" >&2 2>/dev/null || true
  fail "the program did not finish within $limit s (SCREENSHOTS_TIMEOUT); the end of its log is above"
fi
[ "$status" -ne 70 ] || fail "the program could not save its windows (the reason is above)"
for name in main-window select-tests parameters; do
  [ -s "$pictures/$name.png" ] || { tail -20 "$scratch/stderr" >&2; fail "no picture $name.png (exit status $status)"; }
done
grep -a -E "^ *(Pass|Fail|Aborted|Not Implemented|Pending|Total) = " "$scratch/home/sorrel.log" | tail -6 | tr -s ' ' |
  paste -sd, | sed 's/^/screenshots: the run: /'

# A second of a 1 kHz tone with a faint third harmonic and a little noise (always the
# same), analysed by lumet-analyze.
python3 - "$scratch/tone.wav" <<'PY'
import math, random, struct, sys, wave
rate = 44100
random.seed(1)
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(b"".join(
        struct.pack("<h", round(16000 * math.sin(2 * math.pi * 1000 * i / rate)
                                + 160 * math.sin(2 * math.pi * 3000 * i / rate) + random.gauss(0, 4)))
        for i in range(rate)))
PY
"$build/bin/lumet-analyze" "$scratch/tone.wav" "$pictures/tone-analysis.png" >/dev/null \
  || fail "lumet-analyze could not draw the spectrum"

for name in main-window select-tests parameters tone-analysis; do
  mv -f "$pictures/$name.png" "$out/$name.png"
  echo "screenshots: $out/$name.png"
done
