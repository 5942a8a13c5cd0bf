#!/bin/sh
# A clock setting the program does not understand stops it at start-up with one line
# naming the setting, before anything runs, with the start-up failure status.
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
status=0
for value in fast 0 0.5 1e9 10x Virtual; do
  code=0
  SORREL_TIME_FACTOR=$value SORREL_HOME=$home QT_QPA_PLATFORM=offscreen \
    "$program" /A /C >"$home/out" 2>"$home/err" </dev/null || code=$?
  expected="sorrel: SORREL_TIME_FACTOR=\"$value\" is not understood: give a factor from 1 to 100000 (1 is real time) or \"virtual\""
  if [ "$code" -ne 255 ]; then
    echo "FAIL: $value: exit status $code, not 255"; status=1
  fi
  if [ "$(cat "$home/err")" != "$expected" ]; then
    echo "FAIL: $value: standard error was:"; cat "$home/err"; status=1
  fi
  if [ -s "$home/out" ] || [ -e "$home/sorrel.log" ]; then
    echo "FAIL: $value: the program went on to run"; status=1
  fi
done
exit $status
