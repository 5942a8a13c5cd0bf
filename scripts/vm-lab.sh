#!/usr/bin/env bash
# Runs the program on a real kernel sound driver, in a PC emulated by QEMU: Debian's
# kernel with the driver's modules, the installed program and what it needs in an
# initramfs, the results back on the host through a shared folder.
#
#   scripts/vm-lab.sh --driver aloop|dummy|ac97|es1370|usb|hda
#                     [--selection FILE | --cases "ID ..."] [--build DIR] [--out DIR]
#                     [--timeout SECONDS] [--kernel PACKAGE] [--no-device]
#                     [--hold-playback] [--guest-command COMMAND]
#                     [-- program arguments]
#
# The program runs unattended at factor 1 on the guest's card (playback and capture
# devices as the driver table below says, unless the arguments give /P): every
# automatic case with the main job's settings, or the cases the settings FILE selects,
# or the automatic cases with those IDs (35.2, 205, ...). Results in OUT
# (default BUILD/vm-lab/<driver>): home/sorrel.log, home/sorrel-junit.xml,
# home/sorrel.ktap, evidence beside the log, kernel.log, asound.txt, console.log.
# The exit status is the program's; 124 when the run passed its time limit, 125 when
# the lab could not run it (no QEMU, no kernel, no boot, no card). The guest is always
# stopped. --no-device leaves the emulated card out (a driver that never probes);
# asound.txt has the card's PCMs and mixer controls. --hold-playback has aplay hold the playback device before the program starts (a
# busy device); --guest-command runs COMMAND (sh -c, with aplay and arecord at hand) in
# the guest instead of the program, for a check by hand; its status is the command's. The kernel package (default: the one linux-image-amd64 depends on) is
# downloaded once and kept under BUILD/vm-lab/kernels.
set -euo pipefail
cd "$(dirname "$0")/.."
source_root=$PWD

fail() { echo "vm-lab: FAILED: $*" >&2; exit 125; }
usage() { sed -n '6,8p' "$0" | sed 's/^# *//' >&2; exit 125; }

driver= selection= cases= no_device= hold_playback= guest_command= build=build out= limit=2400 kernel_package=
program_arguments=()
while [ $# -gt 0 ]; do
  case $1 in
    --driver) driver=${2:-}; shift 2 ;;
    --selection) selection=${2:-}; shift 2 ;;
    --cases) cases=${2:-}; shift 2 ;;
    --build) build=${2:-}; shift 2 ;;
    --out) out=${2:-}; shift 2 ;;
    --timeout) limit=${2:-}; shift 2 ;;
    --kernel) kernel_package=${2:-}; shift 2 ;;
    --no-device) no_device=yes; shift ;;
    --hold-playback) hold_playback=yes; shift ;;
    --guest-command) guest_command=${2:-}; shift 2 ;;
    --) shift; program_arguments=("$@"); break ;;
    *) echo "vm-lab: unknown argument $1" >&2; usage ;;
  esac
done

# The drivers: the modules to load (with what they load on their own), the emulated
# device, the kernel's extra command line, and the PCM devices of the run.
append= settle=2 playback_device=0 capture_device=0 devices=() extra_modules=
case $driver in
  aloop) modules="snd-aloop"; capture_device=1 ;;   # the cable: what plays on 0 is captured on 1
  dummy) modules="snd-dummy" ;;
  ac97) modules="snd-intel8x0"; devices=(-device AC97,audiodev=snd) ;;
  es1370) modules="snd-ens1370"; devices=(-device ES1370,audiodev=snd) ;;
  usb) modules="xhci-pci snd-usb-audio"; devices=(-device qemu-xhci,id=xhci -device usb-audio,bus=xhci.0,audiodev=snd); settle=5 ;;
  hda) modules="ledtrig-audio snd-hda-intel"; extra_modules="snd-hda-codec-generic"
       devices=(-device intel-hda,id=hda -device hda-duplex,bus=hda.0,audiodev=snd)
       append="snd_hda_intel.probe_mask=1"; settle=5 ;;
  "") echo "vm-lab: --driver is required" >&2; usage ;;
  *) fail "unknown driver $driver (aloop, dummy, ac97, es1370, usb or hda)" ;;
esac
[ -z "$no_device" ] || devices=()
case $limit in ''|*[!0-9]*) fail "--timeout takes whole seconds, not '$limit'" ;; esac
[ -z "$selection" ] || [ -f "$selection" ] || fail "no settings file $selection"
[ -z "$selection" ] || [ -z "$cases" ] || fail "--selection and --cases do not go together"
[ -x "$build/bin/sorrel" ] || fail "$build/bin/sorrel is not built (./run.sh or ./test.sh builds it)"
for tool in qemu-system-x86_64 cpio depmod modprobe aplay amixer; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool not found (scripts/deps.sh installs it)"
done
[ -x /bin/busybox ] || fail "/bin/busybox not found (scripts/deps.sh installs busybox-static)"

build=$(cd "$build" && pwd -P)
lab=$build/vm-lab
out=$(realpath -m "${out:-$lab/$driver}")
mkdir -p "$lab"

# ---- The kernel: Debian's package, unpacked once, its module index made ----
if [ -z "$kernel_package" ]; then
  kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ {print $2; exit}')
  [ -n "$kernel_package" ] || fail "cannot tell which kernel package linux-image-amd64 stands for (apt-get update?)"
fi
kernel=$lab/kernels/$kernel_package
if [ ! -f "$kernel/ready" ]; then
  echo "vm-lab: fetching $kernel_package"
  rm -rf "$kernel" && mkdir -p "$kernel/download"
  chmod 777 "$kernel/download"   # apt's download user writes there
  (cd "$kernel/download" && apt-get download "$kernel_package" >../download.log 2>&1) \
    || { apt-get update -qq >/dev/null 2>&1 && (cd "$kernel/download" && apt-get download "$kernel_package" >../download.log 2>&1); } \
    || fail "cannot download $kernel_package (log: $kernel/download.log)"
  dpkg-deb -x "$kernel"/download/*.deb "$kernel/root" || fail "cannot unpack $kernel_package"
  rm -rf "$kernel/download"
  version=$(ls "$kernel/root/lib/modules")
  depmod -b "$kernel/root" "$version" || fail "depmod for $kernel_package"
  touch "$kernel/ready"
fi
version=$(ls "$kernel/root/lib/modules")
vmlinuz=$kernel/root/boot/vmlinuz-$version

# ---- The guest: the installed program, its libraries, the modules, busybox ----
stage=$out.guest  # beside the results, so that runs with their own OUT stay apart
root=$stage/root
rm -rf "$stage" && mkdir -p "$root"/{usr/lib,usr/lib64,usr/bin,etc,root,lab,proc,sys,dev}
ln -s usr/lib "$root/lib"
ln -s usr/lib64 "$root/lib64"
ln -s bin "$root/sbin"
mkdir -p "$root/bin"
cp /bin/busybox "$root/bin/busybox"
install -D "$(command -v aplay)" "$root/usr/bin/aplay"
ln -s aplay "$root/usr/bin/arecord"
install -D "$(command -v amixer)" "$root/usr/bin/amixer"
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >"$stage/install.log" 2>&1 \
  || fail "cmake --install $build (log: $stage/install.log)"
offscreen=/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqoffscreen.so
install -D "$offscreen" "$root$offscreen"
# Every shared library the program, its libraries and plug-ins and Qt's platform load.
libraries() {
  ldd "$@" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}' | sort -u
}
mapfile -t elves < <(find "$root/usr/bin" "$root/usr/lib/sorrel" "$root$offscreen" -type f)
for library in $(libraries "${elves[@]}"); do
  case $library in "$root"/*) continue ;; esac
  [ -e "$root$library" ] || install -D "$(readlink -f "$library")" "$root$library"
done
cp -r /usr/share/alsa "$root/usr/share/"
mkdir -p "$root/usr/share/fonts/truetype"
cp -r /etc/fonts "$root/etc/"
cp -r /usr/share/fonts/truetype/dejavu "$root/usr/share/fonts/truetype/" 2>/dev/null || true
echo "root:x:0:0:root:/root:/bin/sh" >"$root/etc/passwd"
echo "root:x:0:" >"$root/etc/group"

# The modules of the driver and of the results share, with all they depend on.
modules_dir=lib/modules/$version
for module in $modules $extra_modules virtio_pci 9pnet_virtio 9p; do
  dependencies=$(modprobe -d "$kernel/root" -S "$version" --show-depends "$module" 2>&1) \
    || fail "no module $module in $kernel_package: $dependencies"
  for file in $(awk '$1 == "insmod" {print $2}' <<<"$dependencies"); do
    relative=${file#"$kernel/root/"}
    install -D -m 644 "$file" "$root/$relative"
  done
done
cp "$kernel/root/$modules_dir"/modules.{order,builtin,builtin.modinfo} "$root/$modules_dir/"
depmod -b "$root" "$version" || fail "depmod for the guest"

cp scripts/vm-lab/init "$root/init"
chmod 755 "$root/init"
cat >"$root/lab/driver.conf" <<EOF
LAB_MODULES="$modules"
LAB_PROBE_SECONDS=20
LAB_SETTLE_SECONDS=$settle
LAB_PLAYBACK_DEVICE=$playback_device
LAB_CAPTURE_DEVICE=$capture_device
LAB_HOLD_PLAYBACK=$hold_playback
EOF
printf '%s\n' "$guest_command" >"$root/lab/command"
# A selection runs with /R, the main job's settings with /A (every automatic case).
run_all=/R
if [ -n "$cases" ]; then
  selection=$stage/selection.pro
  # shellcheck disable=SC2086
  tools/faultmatrix/select_cases.py "$selection" $cases || fail "--cases \"$cases\""
elif [ -z "$selection" ]; then
  selection=resources/settings/automatic.pro run_all=/A
fi
install -D -m 644 "$selection" "$root/lab/$(basename "$selection")"
{
  echo "/lab/$(basename "$selection")"
  printf '%s\n' /L console /L junit /L ktap "$run_all" /C
  [ ${#program_arguments[@]} -eq 0 ] || printf '%s\n' "${program_arguments[@]}"
} >"$root/lab/args"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$stage/initrd.cpio" || fail "cpio of the guest"

# ---- The run ----
rm -rf "$out" && mkdir -p "$out"
echo "vm-lab: $driver on $kernel_package: results in $out"
qemu_pid=
stop_guest() { [ -z "$qemu_pid" ] || kill "$qemu_pid" 2>/dev/null || true; }
trap stop_guest EXIT
trap 'stop_guest; exit 130' INT TERM
started=$SECONDS
qemu-system-x86_64 -machine pc -cpu max -m 2048 -smp 1 -display none -monitor none -no-reboot \
  -nic none -serial stdio -kernel "$vmlinuz" -initrd "$stage/initrd.cpio" \
  -append "console=ttyS0 panic=-1 loglevel=4 $append" \
  -audiodev none,id=snd "${devices[@]}" \
  -virtfs "local,path=$out,mount_tag=results,security_model=none,id=results" \
  </dev/null >"$out/console.log" 2>&1 &
qemu_pid=$!
tail -n +1 -f --pid="$qemu_pid" "$out/console.log" &
reason=
while kill -0 "$qemu_pid" 2>/dev/null; do
  if [ $((SECONDS - started)) -ge "$limit" ]; then
    reason="the run passed its time limit of $limit s (--timeout)"; status=124; break
  fi
  if [ ! -e "$out/home" ] && [ $((SECONDS - started)) -ge 180 ] && [ ! -e "$out/status" ]; then
    reason="the guest did not start the program within 180 s (console: $out/console.log)"; status=125; break
  fi
  sleep 1
done
stop_guest
wait "$qemu_pid" 2>/dev/null || true
qemu_pid=
wait 2>/dev/null || true
if [ -z "$reason" ]; then
  if [ -f "$out/status" ]; then
    status=$(cat "$out/status")
    [ ! -f "$out/reason" ] || reason=$(cat "$out/reason")
  else
    status=125
    reason="the guest stopped without a result: $(grep -m1 -E 'Kernel panic|lab: ' "$out/console.log" || echo "see $out/console.log")"
  fi
fi
echo "vm-lab: $driver: status $status after $((SECONDS - started)) s${reason:+: $reason}"
for file in home/sorrel.log home/sorrel-junit.xml home/sorrel.ktap kernel.log asound.txt console.log; do
  [ ! -f "$out/$file" ] || echo "vm-lab:   $out/$file"
done
[ -z "$reason" ] || [ "$status" -ne 0 ] || status=125
exit "$status"
