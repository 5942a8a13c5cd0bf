#!/usr/bin/env bash
# Installs what is missing, builds, and runs the automatic catalogue on the reference
# device, unattended: the log on the console and in the log file, exit status = run status.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh build -DSORREL_WERROR=ON

# The reference device runs on the virtual clock: time moves only when every thread
# of the run waits on it, so the verdicts are those of real time whatever the load of
# the machine, and the run costs only its work. Real devices need factor 1.
export SORREL_TIME_FACTOR="${SORREL_TIME_FACTOR:-virtual}"
# Profile and log of this job live in one place of their own.
export SORREL_HOME="${SORREL_HOME:-$PWD/build/run}"
mkdir -p "$SORREL_HOME"
# No display is needed: prompts are answered by themselves and logged.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

status=0
build/bin/sorrel "$PWD/resources/settings/automatic.pro" /L "console" /L "junit" /L "ktap" /A /C "$@" || status=$?
echo "Log file: $SORREL_HOME/sorrel.log"
echo "Reports: $SORREL_HOME/sorrel-junit.xml $SORREL_HOME/sorrel.ktap"
exit "$status"
