#!/usr/bin/env bash
# A headless Wayland desktop for the capture tests and benchmarks: a private D-Bus session bus,
# sway on its headless backend (pixman renderer, no GPU or input devices needed), PipeWire,
# WirePlumber, the accessibility bus and the wlroots screen-cast portal.
#
#   wayland-desktop.sh start STATE_DIR PORTAL_PROGRAM [WIDTHxHEIGHT] [MAX_FPS]
#       Brings everything up (STATE_DIR must be empty or absent) and writes STATE_DIR/env, one
#       NAME=VALUE line per variable a client needs. Status 0 once the portal answers; status 1
#       (with STATE_DIR/*.log to read) when a piece did not come up; everything started is then
#       stopped again.
#   wayland-desktop.sh chooser STATE_DIR [COMMAND]
#       Restarts the wlroots portal with a chooser: COMMAND prints the output to share (empty, or
#       failing, as when the user dismisses the prompt); without COMMAND no chooser (the first output).
#   wayland-desktop.sh stop STATE_DIR
#       Stops every process start started, and those they started in turn, by their ids.
#
# Every process runs in a session of its own, so it outlives the caller's process group; stop
# ends them by the ids start recorded. Runs as root: sway refuses to run as root, so it runs as `nobody` in a runtime folder of its
# own, and root's clients reach it through the absolute path of its socket.
set -uo pipefail

command="${1:-}"
state="${2:-}"
[ -n "$command" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATE_DIR ..." >&2; exit 2; }

record() { echo "$1" >>"$state/pids"; }

wait_for() {  # wait_for SECONDS test-expression...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

bus_call() {
  dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus "$@" 2>/dev/null
}
name_owned() { bus_call org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q true; }

# The processes descended from the given ones (what the buses started on demand: the portal's front
# end, the permission store, the accessibility registry), deepest first.
descendants() {
  local table pid child
  table="$(ps -e -o pid=,ppid=)"
  for pid in "$@"; do
    for child in $(echo "$table" | awk -v parent="$pid" '$2 == parent {print $1}'); do
      descendants "$child"
      echo "$child"
    done
  done
}

# Daemons that detached from what started them (the bus's activated services double-fork, sway
# starts swaybg so): orphans whose environment names this desktop's runtime folders.
detached() {
  local entry pid
  for entry in /proc/[0-9]*; do
    pid="${entry#/proc/}"
    [ "$(awk '{print $4}' "$entry/stat" 2>/dev/null)" = 1 ] || continue
    tr '\0' '\n' <"$entry/environ" 2>/dev/null | grep -qE "^(XDG_RUNTIME_DIR=|DBUS_SESSION_BUS_ADDRESS=unix:path=)$state/" &&
      echo "$pid"
  done
}

stop_desktop() {
  [ -d "$state" ] || return 0
  local started pids pid
  started="$(tac "$state/pids" 2>/dev/null)"
  # shellcheck disable=SC2086
  pids="$(descendants $started) $(detached) $started"
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null; done
  local deadline=$((SECONDS + 3))
  for pid in $pids; do
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null
  done
  rm -f "$state/pids"
}

write_portal_config() {  # write_portal_config MAX_FPS [CHOOSER_COMMAND]
  {
    printf '[screencast]\noutput_name=HEADLESS-1\nmax_fps=%s\n' "$1"
    if [ -n "${2:-}" ]; then printf 'chooser_type=simple\nchooser_cmd=%s\n' "$2"; else printf 'chooser_type=none\n'; fi
  } >"$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config"
}

start_portal() {  # start_portal PROGRAM
  setsid "$1" -r -l ERROR >>"$state/portal-wlr.log" 2>&1 &
  record $!
  echo $! >"$state/portal.pid"
  echo "$1" >"$state/portal.program"
  wait_for 15 name_owned org.freedesktop.impl.portal.desktop.wlr
}

if [ "$command" = stop ]; then
  stop_desktop
  exit 0
fi
if [ "$command" = chooser ]; then
  set -a; . "$state/env"; set +a
  old="$(cat "$state/portal.pid")"
  kill -TERM "$old" 2>/dev/null
  wait_for 5 bash -c "! kill -0 $old 2>/dev/null && ! dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.impl.portal.desktop.wlr | grep -q true"
  grep -vx "$old" "$state/pids" >"$state/pids.new"; mv "$state/pids.new" "$state/pids"
  write_portal_config "$(cat "$state/portal.fps")" "${3:-}"
  start_portal "$(cat "$state/portal.program")" || { echo "the wlroots portal did not restart" >&2; exit 1; }
  exit 0
fi
[ "$command" = start ] || { echo "unknown command $command" >&2; exit 2; }

portal="${3:-}"
size="${4:-1280x720}"
max_fps="${5:-60}"
[ -x "$portal" ] || { echo "no portal program at '$portal'" >&2; exit 1; }
mkdir -p "$state"
state="$(cd "$state" && pwd)"
runtime="$state/run"
sway_dir="$state/sway"
mkdir -p "$runtime" "$sway_dir" "$state/config/xdg-desktop-portal-wlr"
chmod 700 "$runtime"
chown 65534:65534 "$sway_dir"
chmod 700 "$sway_dir"
chmod 755 "$state"

fail() {
  echo "the Wayland desktop did not come up: $1 (logs in $state)" >&2
  stop_desktop
  exit 1
}

export XDG_RUNTIME_DIR="$runtime"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus"
export XDG_CURRENT_DESKTOP=sway
export XDG_SESSION_TYPE=wayland
export XDG_CONFIG_HOME="$state/config"
export WAYLAND_DISPLAY="$sway_dir/wayland-1"
export SWAYSOCK="$sway_dir/sway-ipc.sock"
unset DISPLAY
cat >"$state/env" <<ENV
XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR
DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
XDG_CURRENT_DESKTOP=$XDG_CURRENT_DESKTOP
XDG_SESSION_TYPE=$XDG_SESSION_TYPE
XDG_CONFIG_HOME=$XDG_CONFIG_HOME
WAYLAND_DISPLAY=$WAYLAND_DISPLAY
SWAYSOCK=$SWAYSOCK
ENV
: >"$state/pids"

setsid dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >"$state/dbus.log" 2>&1 &
record $!
wait_for 10 test -S "$runtime/bus" || fail "no session bus"

cat >"$state/sway.conf" <<CONF
output HEADLESS-1 resolution $size bg #336699 solid_color
default_border none
default_floating_border none
focus_follows_mouse no
seat seat0 fallback true
CONF
chmod 644 "$state/sway.conf"
setsid env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman XDG_RUNTIME_DIR="$sway_dir" \
  SWAYSOCK="$SWAYSOCK" HOME="$sway_dir" setpriv --reuid=65534 --regid=65534 --clear-groups \
  sway -c "$state/sway.conf" >"$state/sway.log" 2>&1 &
record $!
wait_for 15 test -S "$WAYLAND_DISPLAY" || fail "sway did not open its socket"
wait_for 10 test -S "$SWAYSOCK" || fail "sway did not open its IPC socket"

setsid pipewire >"$state/pipewire.log" 2>&1 &
record $!
wait_for 10 test -S "$runtime/pipewire-0" || fail "PipeWire did not open its socket"
setsid wireplumber >"$state/wireplumber.log" 2>&1 &
record $!

setsid /usr/libexec/at-spi-bus-launcher --launch-immediately >"$state/atspi.log" 2>&1 &
record $!

echo "$max_fps" >"$state/portal.fps"
write_portal_config "$max_fps"
start_portal "$portal" || fail "the wlroots portal did not start"
wait_for 10 name_owned org.a11y.Bus || fail "the accessibility bus did not start"
# The front end is started by the bus on the first call; this call also waits for WirePlumber's
# video source node handling to settle.
dbus-send --session --print-reply --reply-timeout=20000 --dest=org.freedesktop.portal.Desktop \
  /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
  string:org.freedesktop.portal.ScreenCast string:version >"$state/portal.log" 2>&1 ||
  fail "the screen-cast portal does not answer"
exit 0
