#!/usr/bin/env bash
# cmake --install into a temporary root: the tree holds what it should, the installed
# program answers --help and --version, finds its libraries and plug-ins relative to
# itself, and a short unattended run gives the build tree's statistics.
# install_test.sh BUILD_DIR VERSION PLUGIN...
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=$1 version=$2; shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/sorrel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "cmake --install"; }
check_tree "$work/root" "$@"
check_info "$work/root/usr/bin/sorrel" "$version"
compare_with_build_tree "$build/bin/sorrel" "$work/root/usr/bin/sorrel" "$work"
echo "install: the installed program runs like the build tree's"
