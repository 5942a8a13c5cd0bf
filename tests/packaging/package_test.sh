#!/usr/bin/env bash
# The Debian package: it lists the program, libraries, plug-ins, man page and desktop
# entry, depends on the packages of the libraries it links, and the program unpacked from
# it runs like the build tree's.
# package_test.sh BUILD_DIR VERSION PLUGIN...
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=$1 version=$2; shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/sorrel-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
[ "$(dpkg-deb -f "$deb" Package Version | tr '\n' ' ')" = "Package: sorrel Version: $version " ] \
  || fail "wrong package name or version: $(dpkg-deb -f "$deb" Package Version)"

dpkg --contents "$deb" | awk '{print $NF}' >"$work/contents"
for path in ./usr/bin/sorrel ./usr/lib/sorrel/libsorrel_clock.so ./usr/lib/sorrel/libkavra.so ./usr/lib/sorrel/libtkavra.so ./usr/lib/sorrel/liblumet.so \
            ./usr/share/man/man1/sorrel.1.gz ./usr/share/applications/sorrel.desktop; do
  grep -qxF "$path" "$work/contents" || fail "dpkg --contents does not list $path"
done
for plugin in "$@"; do
  grep -qxF "./usr/lib/sorrel/$plugin" "$work/contents" || fail "dpkg --contents does not list the plug-in $plugin"
done

# The packages whose libraries the program and its libraries link.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libfftw3-double3; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] \
    || fail "Depends lacks $package: $depends"
done

dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root" "$@"
check_info "$work/root/usr/bin/sorrel" "$version"
compare_with_build_tree "$build/bin/sorrel" "$work/root/usr/bin/sorrel" "$work"
echo "package: $(basename "$deb") holds a program that runs like the build tree's"
