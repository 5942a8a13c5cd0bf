#!/bin/sh
# Reports a run of the program to LAVA: one test case per case of its KTAP file, named
# by the case's ID and name (LAVA splits a signal at blanks and takes only
# [-_a-zA-Z0-9.] in a name), then sorrel-report (the file is there and holds a result
# for every case its plan counts) and sorrel-exit-status (the program's exit status,
# also as the measurement).
#   report-cases.sh KTAP_FILE EXIT_STATUS
set -eu
[ $# -eq 2 ] || { echo "usage: report-cases.sh KTAP_FILE EXIT_STATUS" >&2; exit 2; }
ktap=$1 status=$2

cases() {
  [ -r "$ktap" ] || { echo "report-cases: no KTAP file $ktap" >&2; echo "fail sorrel-report"; return; }
  awk '
    function slug(text) {
      gsub(/[^A-Za-z0-9._-]+/, "_", text)
      sub(/^_+/, "", text)
      sub(/_+$/, "", text)
      return text
    }
    /^1\.\.[0-9]+$/ { plan = substr($0, 4) + 0; planned = 1; next }
    /^(not )?ok [0-9]+( |$)/ {
      result = "pass"
      line = $0
      if (line ~ /^not /) { result = "fail"; line = substr(line, 5) }
      number = $0; sub(/^(not )?ok /, "", number); sub(/ .*/, "", number)
      sub(/^ok [0-9]+ ?/, "", line)
      # A name holds no "#" (the program writes "_"), so " # " starts the directive.
      if (match(line, / # /)) {
        if (toupper(substr(line, RSTART + 3, 4)) == "SKIP") result = "skip"
        line = substr(line, 1, RSTART - 1)
      }
      # "16.4:10 Root\Group\Leaf": the case ID without the module version, and the leaf.
      id = ""
      if (match(line, /^[0-9][0-9.]*:[^ ]+ /)) {
        id = substr(line, 1, RLENGTH - 1)
        sub(/^[^:]*:/, "", id)
        line = substr(line, RLENGTH + 1)
      }
      sub(/.*\\/, "", line)
      name = slug(id == "" ? line : id "_" line)
      if (name == "") name = "case_" number
      # LAVA refuses a name twice in one run (a selection may hold a case twice).
      if (seen[name]++) name = name "_" seen[name]
      print result, name
      count++
    }
    END {
      if (!planned || count != plan) {
        printf "report-cases: %s has %d results for a plan of %s\n", FILENAME, count, planned ? plan : "none" > "/dev/stderr"
        print "fail sorrel-report"
      } else print "pass sorrel-report"
    }
  ' "$ktap"
}

cases | while read -r result name; do
  lava-test-case "$name" --result "$result" </dev/null
done
if [ "$status" = 0 ]; then result=pass; else result=fail; fi
lava-test-case sorrel-exit-status --result "$result" --measurement "$status" </dev/null
