#!/usr/bin/env bash
# A Wayland desktop that can share its screen, for the screen-sharing tests and
# benchmark: sway on its headless back end (one 1920x1080 output, HEADLESS-1),
# PipeWire with WirePlumber, and xdg-desktop-portal with its wlroots back end
# set to share that output without asking.
#
#   screencast-session.sh [--private-bus] <command…>
#
# runs the command with WAYLAND_DISPLAY, QT_QPA_PLATFORM=wayland,
# XDG_CURRENT_DESKTOP=sway and SWAYSOCK pointing at that desktop, on the
# session bus it was given (or on a private one with --private-bus), and stops
# everything when the command ends, with the command's exit status. When the
# desktop cannot be brought up here (sway refuses to start, no portal), the
# command still runs, with TAVLO_SCREENCAST_UNAVAILABLE saying why, so that
# tests can skip with the reason. While the file named by
# TAVLO_SCREENCAST_DECLINE exists, the desktop's picker declines to share.
# With TAVLO_SCREENCAST_KEEP_LOGS set to a folder, the desktop's logs (sway,
# PipeWire, WirePlumber, both portals) are copied there at the end;
# TAVLO_SCREENCAST_PORTAL_LOG sets the wlroots portal's log level (DEBUG, or
# TRACE for every frame).
#
# TAVLO_SCREENCAST_SHIM names the library that lets xdg-desktop-portal-wlr 0.7
# share a software-rendered output (tests/support/screencast/xdpw-shm-shim.cpp,
# built with the tests); newer releases of the portal need none.
set -u
if [ "${1:-}" = "--private-bus" ]; then
  shift
  exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi
if [ $# -eq 0 ]; then
  echo "usage: screencast-session.sh [--private-bus] <command…>" >&2
  exit 2
fi

work="$(mktemp -d /tmp/tavlo-screencast.XXXXXX)"
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null; done
  if [ -n "${TAVLO_SCREENCAST_KEEP_LOGS:-}" ]; then
    mkdir -p "$TAVLO_SCREENCAST_KEEP_LOGS" && cp "$work"/*.log "$TAVLO_SCREENCAST_KEEP_LOGS"/ 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

unavailable() {
  export TAVLO_SCREENCAST_UNAVAILABLE="$1"
  echo "screencast-session.sh: $1" >&2
  "${CMD[@]}"
  exit $?
}
CMD=("$@")
# Waits up to 30 s for a condition (a shell snippet), 50 ms at a time, while
# the process with the given PID lives.
wait_for() {
  local pid="$1" condition="$2"
  for _ in $(seq 600); do
    eval "$condition" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

for program in sway pipewire wireplumber /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-wlr; do
  command -v "$program" >/dev/null || unavailable "$program is not installed"
done
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || unavailable "no session bus (use --private-bus)"
# Debian testing's headless desktop (sway, xdg-desktop-portal-wlr 0.8 and
# WirePlumber 0.5 of forky) often links the shared stream and then sends no
# frame, or stops after the first ones, while the screen repaints: 7 of the 12
# starts measured on 2026-12-17 that got that far, most of all on a busy
# machine. Debian 12 showed none. Debian 13 showed a share standing still
# after its first frame in 5 of 7 starts on 2026-12-17 even with the desktop's
# buffers given back at once (always-copy, which had been taken for the cure):
# Tavlo's pipeline was waiting on its clock for a frame stamped hours ahead
# (docs/platform.md); with the pipeline running without a clock, 6 of 6 starts
# passed. Debian testing's case is another: with that change, 2 of 4 runs
# there still failed, each time a share whose stream ended with "target not
# found" right after it had started, while the portal back end logged "out
# of buffers" and "started frame without buffer". Until it is understood,
# tests do not count on it there; set TAVLO_SCREENCAST_ON_TESTING=1 to bring
# it up all the same.
if [ -z "${TAVLO_SCREENCAST_ON_TESTING:-}" ] && ! grep -q '^VERSION_ID=' /etc/os-release 2>/dev/null; then
  unavailable "the headless desktop of Debian testing does not send frames reliably (TAVLO_SCREENCAST_ON_TESTING=1 tries it)"
fi

# The clients' runtime folder (this user's), and sway's own: sway refuses to
# run as root, so it runs as "nobody" when the tests run as root, and its
# Wayland socket is linked into the clients' folder.
chmod 711 "$work"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr" "$XDG_CONFIG_HOME/xdg-desktop-portal"
sway_runtime="$work/sway-runtime"
mkdir -m 700 "$sway_runtime"
as_sway=()
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$sway_runtime"
  as_sway=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# Tavlo's window floats in the top-left corner; every other window (the
# tests' painted surfaces) fills the rest of the output behind it.
cat >"$work/sway.conf" <<'EOF'
output HEADLESS-1 resolution 1920x1080 position 0 0
default_border none
default_floating_border none
focus_on_window_activation none
for_window [app_id="^app\.tavlo\.Tavlo"] floating enable, resize set 800 600, move position 0 0
EOF
chmod 644 "$work/sway.conf"
env -i PATH="$PATH" HOME="$sway_runtime" XDG_RUNTIME_DIR="$sway_runtime" WLR_BACKENDS=headless \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
  "${as_sway[@]}" sway --config "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
pids+=("$sway_pid")
if ! wait_for "$sway_pid" 'ls "$sway_runtime"/wayland-* 2>/dev/null | grep -qv lock && ls "$sway_runtime"/sway-ipc.* >/dev/null 2>&1'; then
  reason="sway did not start: $(grep -m1 -iE 'error|refus|unable' "$work/sway.log" || tail -n1 "$work/sway.log")"
  unavailable "$reason"
fi
socket="$(ls "$sway_runtime"/wayland-* | grep -v lock | head -n1)"
ln -s "$socket" "$XDG_RUNTIME_DIR/wayland-sway"
export WAYLAND_DISPLAY=wayland-sway
export SWAYSOCK="$(ls "$sway_runtime"/sway-ipc.* | head -n1)"
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland
unset DISPLAY
# sway makes its socket for its own user: let this user reach it.
[ "$(id -u)" -eq 0 ] && chmod 711 "$sway_runtime"

# PipeWire and WirePlumber, on this runtime folder.
pipewire >"$work/pipewire.log" 2>&1 &
pids+=($!)
wait_for "$!" '[ -S "$XDG_RUNTIME_DIR/pipewire-0" ]' || unavailable "pipewire did not start"
wireplumber >"$work/wireplumber.log" 2>&1 &
pids+=($!)

# The portal back end's picker chooses HEADLESS-1 without a dialog, or
# declines as a user closing it would while the file named by
# TAVLO_SCREENCAST_DECLINE exists.
export TAVLO_SCREENCAST_DECLINE="$work/decline"
printf '#!/bin/sh\n[ -e "%s" ] || echo HEADLESS-1\n' "$TAVLO_SCREENCAST_DECLINE" >"$work/chooser"
chmod 755 "$work/chooser"
printf '[screencast]\nchooser_type=simple\nchooser_cmd=%s\nmax_fps=60\n' "$work/chooser" \
  >"$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config"
printf '[preferred]\ndefault=wlr\n' >"$XDG_CONFIG_HOME/xdg-desktop-portal/portals.conf"
shim=()
[ -n "${TAVLO_SCREENCAST_SHIM:-}" ] && [ -f "$TAVLO_SCREENCAST_SHIM" ] && shim=(env LD_PRELOAD="$TAVLO_SCREENCAST_SHIM")
"${shim[@]}" /usr/libexec/xdg-desktop-portal-wlr -l "${TAVLO_SCREENCAST_PORTAL_LOG:-DEBUG}" >"$work/portal-wlr.log" 2>&1 &
pids+=($!)
wlr_pid=$!
wait_for "$wlr_pid" 'dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.freedesktop.impl.portal.desktop.wlr 2>/dev/null | grep -q true' ||
  unavailable "xdg-desktop-portal-wlr did not start: $(tail -n1 "$work/portal-wlr.log")"
/usr/libexec/xdg-desktop-portal -r >"$work/portal.log" 2>&1 &
pids+=($!)
# Asked only once it owns its name: an earlier question would have the bus
# start a second portal.
wait_for "$!" 'dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.freedesktop.portal.Desktop 2>/dev/null | grep -q true' &&
  wait_for "$!" 'dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get string:org.freedesktop.portal.ScreenCast string:version 2>/dev/null | grep -q uint32' ||
  unavailable "xdg-desktop-portal offers no ScreenCast: $(tail -n1 "$work/portal.log")"

export TAVLO_SCREENCAST_LOGS="$work"
"${CMD[@]}"
status=$?
if [ "$status" -ne 0 ] && [ -n "${TAVLO_SCREENCAST_SHOW_LOGS:-1}" ]; then
  for log in "$work"/*.log; do
    echo "== $(basename "$log") (last lines)" >&2
    tail -n 15 "$log" >&2
  done
fi
exit "$status"
