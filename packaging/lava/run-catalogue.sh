#!/bin/sh
# Runs every automatic case of the installed program on the board's sound card, at real
# time, unattended and headless, then reports each case to LAVA (report-cases.sh).
#   run-catalogue.sh [PLAYBACK [CAPTURE [CERTIFIED]]]
# PLAYBACK and CAPTURE name the devices as /P does; empty, the first ALSA card's device 0
# both ways (capture from the program's default device when that card has none).
# CERTIFIED is SORREL_ALSA_CERTIFIED. The log and reports go to $OUT (./sorrel-results).
# SORREL, SORREL_SETTINGS, ASOUND and SORREL_TIME_FACTOR stand in for the program, the
# main job's settings, /proc/asound and factor 1 (the host's tests).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
playback=${1:-} capture=${2:-} certified=${3:-}
program=${SORREL:-sorrel}
settings=${SORREL_SETTINGS:-/usr/share/sorrel/automatic.pro}
asound=${ASOUND:-/proc/asound}
out=${OUT:-$PWD/sorrel-results}

if [ -z "$playback" ] || [ -z "$capture" ]; then
  # " 0 [PCH            ]: HDA-Intel - HDA Intel PCH": the number and id of the first card.
  first=$(sed -n 's/^ *\([0-9][0-9]*\) \[\([^] ]*\) *\].*/\1 \2/p' "$asound/cards" 2>/dev/null | head -n 1)
  if [ -z "$first" ]; then
    # No card is no verdict on a driver: the job ends incomplete, not failed.
    echo "run-catalogue: no sound card in $asound/cards, and PLAYBACK or CAPTURE not given" >&2
    if command -v lava-test-raise >/dev/null 2>&1; then lava-test-raise "no sound card on the board"; fi
    exit 1
  fi
  number=${first%% *} card=${first#* }
  [ -n "$playback" ] || playback="hw:CARD=$card,DEV=0"
  if [ -z "$capture" ]; then
    if [ -e "$asound/card$number/pcm0c" ]; then
      capture="hw:CARD=$card,DEV=0"
    else
      echo "run-catalogue: $card has no capture device 0: the run captures from the program's default device"
    fi
  fi
fi
devices="playback='$playback'"
[ -z "$capture" ] || devices="$devices capture='$capture'"

mkdir -p "$out"
rm -f "$out/sorrel.ktap" "$out/sorrel-junit.xml"  # a report is this run's or none
echo "run-catalogue: sorrel $settings /A /C /P \"$devices\""
# Through a pipe: on a serial console the program would colour its log and redraw a
# progress line.
{
  status=0
  SORREL_HOME=$out SORREL_TIME_FACTOR=${SORREL_TIME_FACTOR:-1} QT_QPA_PLATFORM=offscreen \
    SORREL_ALSA_CERTIFIED=$certified \
    "$program" "$settings" /A /C /L console /L junit /L ktap /P "$devices" 2>&1 || status=$?
  echo "$status" >"$out/status"
} | cat
"$here/report-cases.sh" "$out/sorrel.ktap" "$(cat "$out/status")"
