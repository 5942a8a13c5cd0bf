#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; silent when all are present.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libfftw3-dev libasound2-dev zlib1g-dev
  pulseaudio libasound2-plugins alsa-utils
  xvfb xauth libxml2-utils
  clang libclang-rt-14-dev
  dpkg-dev file python3 python3-numpy python3-scipy lava-common
  qemu-system-x86 busybox-static cpio
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "deps: FAILED: need root to install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || { echo "deps: FAILED: apt-get update" >&2; exit 1; }
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
    || { echo "deps: FAILED: apt-get install ${missing[*]}" >&2; exit 1; }
fi
