#!/usr/bin/env bash
# Makes docs/cable-wizard.png: the cable wizard's detection page on the reference device
# under Xvfb, after a search on a card whose cable ends in the microphone input.
#   scripts/wizard-screenshot.sh [BUILD_DIR [OUTPUT.png]]   (defaults: build, docs/cable-wizard.png)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=${2:-docs/cable-wizard.png}

fail() { echo "wizard-screenshot: FAILED: $*" >&2; exit 1; }
tool=$build/bin/cablewizard_screenshot
[ -x "$tool" ] || fail "$tool is not built (cmake --build $build --target cablewizard_screenshot)"
command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/deps.sh installs xvfb and xauth)"

mkdir -p "$(dirname "$out")"
scratch=$(mktemp -d /tmp/sorrel-wizard-shot.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The picture is taken from a scratch copy, so a failed run leaves the old one in place;
# on a fast clock: this thread is the window's, which waits in Qt's loops, not on the clock.
(cd "$build/bin" && env -u SORREL_REFERENCE_FAULTS QT_QPA_PLATFORM=xcb SORREL_TIME_FACTOR=50 \
  timeout --kill-after=10 120 xvfb-run -a -s "-screen 0 1024x768x24" "$tool" "$scratch/cable-wizard.png") \
  || fail "the picture could not be taken"
mv -f "$scratch/cable-wizard.png" "$out"
echo "wizard-screenshot: $out"
