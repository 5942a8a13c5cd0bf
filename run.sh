#!/usr/bin/env bash
# Installs what is missing, builds, and runs the automatic catalogue on the reference
# device, unattended: the log on the console and in the log file, exit status = run status.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh build -DSORREL_WERROR=ON

# The reference device runs on the fast clock; real devices need factor 1. At 200
# the reference device still renders every sample of the busiest case in time on a
# small machine, and the verdicts are those of factor 1.
export SORREL_TIME_FACTOR="${SORREL_TIME_FACTOR:-200}"
# Profile and log of this job live in one place of their own.
export SORREL_HOME="${SORREL_HOME:-$PWD/build/run}"
mkdir -p "$SORREL_HOME"
# No display is needed: prompts are answered by themselves and logged.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

status=0
build/bin/sorrel "$PWD/resources/settings/automatic.pro" /L "console" /A /C "$@" || status=$?
echo "Log file: $SORREL_HOME/sorrel.log"
exit "$status"
