#!/usr/bin/env bash
# Output that cannot be written is not silent: with files limited to 12 KiB (as on a
# full disk) the log file and the JUnit report (15 KiB) cannot be written whole, the
# KTAP report (11 KiB) can. The run says so on standard error and in the log's other
# destinations, its exit status says the report is incomplete (8 on top of PASS),
# and the earlier run's JUnit report does not stay behind looking like this run's.
#   incomplete_output_test.sh PROGRAM SETTINGS
program=$1 settings=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
failed=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failed=1; fi
}
run() {  # run LIMIT_KIB: the whole automatic catalogue on the reference device
  rm -f "$home"/sorrel*
  echo "an earlier run's report" >"$home/sorrel-junit.xml"
  # The console through a pipe: its file is not the program's, so not limited.
  (
    trap '' XFSZ  # a write past the limit fails with EFBIG instead of ending the process
    [ "$1" = none ] || ulimit -f "$1"
    SORREL_HOME=$home SORREL_TIME_FACTOR=virtual QT_QPA_PLATFORM=offscreen \
      exec "$program" "$settings" /A /C /L junit /L ktap /L console 2>&1 </dev/null
  ) | cat >"$home/out"
  status=${PIPESTATUS[0]}
}

run none
check "without a limit the run passes with status 0 (got $status)" test "$status" -eq 0
check "without a limit the JUnit report is this run's" grep -q "<testsuite" "$home/sorrel-junit.xml"

run 12
check "status 8 when output is missing (got $status)" test "$status" -eq 8
check "standard error says the log file is not fully written" \
  grep -qF "sorrel: Error: log file \"$home/sorrel.log\" not fully written: File too large." "$home/out"
check "the log file stops at the limit" test "$(stat -c %s "$home/sorrel.log")" -eq 12288
check "the console hears of the log file's failure" \
  grep -qF "Error: log file \"$home/sorrel.log\" not fully written: File too large; lines are missing from it." "$home/out"
check "standard error says the JUnit report is not written and the old one removed" \
  grep -qF "report \"$home/sorrel-junit.xml\" not written: File too large; the earlier run's report there was removed." "$home/out"
check "no earlier run's JUnit report is left" test ! -e "$home/sorrel-junit.xml"
check "the KTAP report, within the limit, is whole" grep -q "^1\.\.96$" "$home/sorrel.ktap"
check "the console says which destinations are incomplete" \
  grep -qF "could not write all of this run's output; the run's report is incomplete." "$home/out"
[ "$failed" -eq 0 ] || { echo "--- output"; grep -E "sorrel:|Error" "$home/out"; }
exit "$failed"
