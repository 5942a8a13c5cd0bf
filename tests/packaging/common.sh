# Shared by the install and package checks: what an installed tree must hold, and a short
# unattended run on the reference device whose statistics can be compared.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

# check_tree ROOT PLUGIN... : the program, its libraries, the plug-ins, the main job's
# settings, the man page, the desktop entry and the icon under ROOT/usr.
check_tree() {
  local root=$1; shift
  local files=(usr/bin/sorrel usr/lib/sorrel/libsorrel_clock.so usr/lib/sorrel/libkavra.so usr/lib/sorrel/libtkavra.so usr/lib/sorrel/liblumet.so
               usr/share/sorrel/automatic.pro usr/share/man/man1/sorrel.1.gz usr/share/applications/sorrel.desktop
               usr/share/icons/hicolor/scalable/apps/sorrel.svg)
  local plugin
  for plugin in "$@"; do files+=("usr/lib/sorrel/$plugin"); done
  local file
  for file in "${files[@]}"; do [ -f "$root/$file" ] || fail "$file is not in the installed tree"; done
  [ -x "$root/usr/bin/sorrel" ] || fail "usr/bin/sorrel is not executable"
}

# check_info PROGRAM VERSION : --help and --version answer without a display (an X11
# platform with no display would abort Qt) and exit 0.
check_info() {
  local program=$1 version=$2 out
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" --version) || fail "--version exited $?"
  [ "$out" = "sorrel $version" ] || fail "--version printed \"$out\", not \"sorrel $version\""
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" /P x --help) || fail "--help exited $?"
  [[ "$out" == "Usage: sorrel "* ]] || fail "--help printed no usage: $out"
}

# A few cases of both roots: playback through the wrapper and the sound library, and capture.
write_selection() {
  cat >"$1" <<'PRO'
[Kavra Driver Test - Version 5.1]
Options=1155
NumTests=4
testcasename0000=Sorrel - Kavra Driver Test\Automatic Tests\Play sounds, user-selected file\Play while playing
testcasename0001=Sorrel - Kavra Driver Test\Automatic Tests\Mix sounds, random file(s)\Mix same wave with one LPKAVRA, random sound file
testcasename0002=KavraCapTest - Kavra Capture Driver Test\Automatic Tests\KavraCapture\KavraCaptureEnumerate
testcasename0003=KavraCapTest - Kavra Capture Driver Test\Automatic Tests\KavraCaptureBuffer\GetStatus
PRO
}
selection_size=4

# run_selection PROGRAM SETTINGS HOME [SORREL_HOME] : runs the selection unattended with
# HOME as the user's home and no XDG variables, so the defaults an installed program picks
# are the ones used, and the console log type by its bare name (a plug-in that does not
# load adds 8 to the exit status). Prints the exit status.
run_selection() {
  local program=$1 settings=$2 home=$3 status=0
  local own=()
  [ -n "${4:-}" ] && own=(SORREL_HOME="$4")
  mkdir -p "$home"
  env -u SORREL_HOME -u SORREL_REFERENCE_FAULTS -u SORREL_REFERENCE_DEVICES -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME \
      HOME="$home" SORREL_TIME_FACTOR=20 QT_QPA_PLATFORM=offscreen "${own[@]}" \
      "$program" "$settings" /L console /R /C >"$home/console.txt" 2>&1 || status=$?
  echo "$status"
}

# statistics LOG : the per-case and per-group results and the counts of the run's end
# (the log's lines end in CR LF).
statistics() {
  tr -d '\r' <"$1" | grep -E ':\[(PASS|FAIL|ABORTED|NOT IMPL|PENDING):[0-9]+\]$|^ *(Pass|Fail|Aborted|Not Implemented|Pending|Total|Status) = ' || true
}

# compare_with_build_tree BUILD_PROGRAM INSTALLED_PROGRAM WORK : the same selection run by
# both gives the same statistics, and the installed program keeps its log in the user's
# state directory, not beside itself.
compare_with_build_tree() {
  local built=$1 installed=$2 work=$3
  write_selection "$work/short.pro"
  local built_status installed_status
  built_status=$(run_selection "$built" "$work/short.pro" "$work/built" "$work/built")
  installed_status=$(run_selection "$installed" "$work/short.pro" "$work/home")
  local installed_log="$work/home/.local/state/sorrel/sorrel.log"
  [ -f "$installed_log" ] || { cat "$work/home/console.txt" >&2; fail "the installed program wrote no log to $installed_log"; }
  local beside
  beside=$(ls "$(dirname "$installed")" | grep -v '^sorrel$' || true)
  [ -z "$beside" ] || fail "the installed program left files beside itself: $beside"
  statistics "$installed_log" >"$work/installed.stats"
  statistics "$work/built/sorrel.log" >"$work/built.stats"
  [ "$installed_status" = 0 ] || { cat "$work/home/console.txt" >&2; fail "the installed program's run exited $installed_status"; }
  [ "$built_status" = 0 ] || fail "the build tree's run exited $built_status"
  local cases
  cases=$(grep -cE '^ +[0-9.]+:[0-9.]+ .*:\[[A-Z ]+:1\]$' "$work/installed.stats" || true)
  [ "$cases" = "$selection_size" ] || { cat "$work/installed.stats" >&2; fail "$cases cases ran, not $selection_size"; }
  diff -u "$work/built.stats" "$work/installed.stats" >&2 || fail "the installed program's statistics differ from the build tree's"
}
