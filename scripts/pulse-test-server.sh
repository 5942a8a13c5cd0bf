#!/usr/bin/env bash
# A private PulseAudio server for the ALSA suites: scripts/pulse-test-server.sh start|stop DIR
#
# Everything lives under DIR (a build tree's folder): the runtime directory with
# the server's socket, its state, its log and its pid. The server loads only a null
# sink, whose monitor is the default source, and the native protocol on DIR's
# socket; it never exits when idle. Clients reach it through DIR/env, which sets
# PULSE_SERVER (ALSA's `pulse` PCM and control use it) and a client
# configuration without autospawn, so no client ever starts a server of its own.
#
# As root (CI) the server runs in user mode all the same, with --system=no and
# HOME, XDG_RUNTIME_DIR and the state paths inside DIR: system mode would need the
# pulse user and its D-Bus policy, and nothing here needs them.
set -euo pipefail
action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
runtime=$dir/runtime
pidfile=$dir/server.pid
socket=$runtime/native

stop() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  rm -f "$pidfile"
  # Only the process this script started: its pid, and its own command name.
  if [ -n "$pid" ] && [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = pulseaudio ]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
}

case "$action" in
  stop)
    stop
    echo "pulse-test-server: stopped"
    ;;
  start)
    stop
    if ! command -v pulseaudio >/dev/null 2>&1; then
      echo "pulse-test-server: FAILED: pulseaudio is not installed (scripts/deps.sh installs it)" >&2
      exit 1
    fi
    rm -rf "$runtime"
    mkdir -p "$runtime" "$dir/state" "$dir/home"
    chmod 700 "$runtime"
    cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
load-module module-null-sink sink_name=sorrel_null sink_properties=device.description=SorrelNull
set-default-sink sorrel_null
set-default-source sorrel_null.monitor
PA
    cat >"$dir/client.conf" <<CONF
autospawn = no
CONF
    cat >"$dir/env" <<ENV
PULSE_SERVER=unix:$socket
PULSE_CLIENTCONFIG=$dir/client.conf
PULSE_RUNTIME_PATH=$runtime
ENV
    (
      export HOME=$dir/home XDG_RUNTIME_DIR=$runtime PULSE_RUNTIME_PATH=$runtime PULSE_STATE_PATH=$dir/state \
             XDG_CONFIG_HOME=$dir/home/.config
      unset DBUS_SESSION_BUS_ADDRESS
      exec pulseaudio --system=no --daemonize=no --use-pid-file=no --disallow-module-loading=no \
        --exit-idle-time=-1 --disable-shm=yes -n -F "$dir/server.pa" --log-target=file:"$dir/server.log" \
        </dev/null >>"$dir/server.out" 2>&1
    ) &
    echo $! >"$pidfile"
    # Ready when the socket answers; bounded.
    for _ in $(seq 100); do
      if [ -S "$socket" ] && PULSE_SERVER=unix:$socket PULSE_CLIENTCONFIG=$dir/client.conf pactl info >/dev/null 2>&1; then
        echo "pulse-test-server: running (pid $(cat "$pidfile"), socket $socket)"
        exit 0
      fi
      if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then break; fi
      sleep 0.1
    done
    echo "pulse-test-server: FAILED: the server did not come up; its log:" >&2
    tail -20 "$dir/server.log" "$dir/server.out" >&2 2>/dev/null || true
    stop
    exit 1
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
