#!/usr/bin/env bash
# Runs inside dbus-run-session (see test.sh): unlocks a throw-away keyring,
# starts Xvfb and runs CTest twice: every test on the X server, then the
# tests labelled "gui" again as native Wayland clients of a Weston of their
# own. Both runs decide the exit status. Arguments go to both ctest runs, or
# with --run <command…> the command runs instead (on the X server).
# TAVLO_TEST_PLATFORMS picks the runs: "x11 wayland" (the default), "x11" or
# "wayland".
set -euo pipefail
build="${TAVLO_BUILD_DIR:?}"
platforms="${TAVLO_TEST_PLATFORMS:-x11 wayland}"

# A private home so the keyring and every user folder are the tests' own.
test_home="$(mktemp -d /tmp/tavlo-test-home.XXXXXX)"
trap 'kill ${weston_pid:-} ${xvfb_pid:-} 2>/dev/null || true; rm -rf "$test_home"' EXIT
export HOME="$test_home"
export XDG_DATA_HOME="$test_home/.local/share" XDG_CONFIG_HOME="$test_home/.config"
export XDG_CACHE_HOME="$test_home/.cache" XDG_RUNTIME_DIR="$test_home/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The keyring's password comes from standard input; it unlocks (and creates)
# the login keyring, which becomes the default collection. The daemon owns
# org.freedesktop.secrets on this session bus and ends with it.
eval "$(printf 'tavlo-test' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

# Make sure the Secret Service really answers before tests rely on it: a
# locked or absent keyring would otherwise show up as puzzling test failures.
keyring_probe="tavlo-test-session-probe-$$"
if printf 'probe' | secret-tool store --label="Tavlo test probe" service "$keyring_probe" 2>/dev/null &&
  [ "$(secret-tool lookup service "$keyring_probe" 2>/dev/null)" = "probe" ]; then
  secret-tool clear service "$keyring_probe" 2>/dev/null || true
else
  echo "test-session.sh: the Secret Service (gnome-keyring) does not answer; keychain tests will fail" >&2
fi

# A virtual display for windows and the web engine, on a number no X server
# on this machine uses. Sessions may start side by side (CI tests releases in
# parallel) and pick the same free number: the one whose Xvfb does not get it
# sees its server end and tries the next. An Xvfb reports on -displayfd once
# it listens, so a socket file left by another server is never taken for ours.
display=99
xvfb_pid=
while [ "$display" -lt 200 ]; do
  if [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; then
    display=$((display + 1))
    continue
  fi
  : >"$test_home/xvfb-ready"
  Xvfb ":$display" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$test_home/xvfb-ready" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$test_home/xvfb-ready" ] && break 2
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  display=$((display + 1))
done
if [ -z "$xvfb_pid" ]; then
  echo "test-session.sh: no virtual X server could be started" >&2
  exit 1
fi
export DISPLAY=":$display"

export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"

# "--run <command…>" runs that command in this session instead of the tests.
if [ "${1:-}" = "--run" ]; then
  shift
  "$@"
  exit
fi
# Weston as the Wayland compositor, drawing into a window on the virtual X
# server: unlike its headless back end, this one has a seat (keyboard and
# pointer), so keyboard focus, the clipboard and window moves exist as in a
# desktop session. Its socket is named by absolute path, so that tests which
# point XDG_RUNTIME_DIR elsewhere still reach it.
start_weston() {
  local socket="$XDG_RUNTIME_DIR/tavlo-wayland"
  weston --backend=x11-backend.so --use-pixman --width=1920 --height=1080 --socket=tavlo-wayland \
    --idle-time=0 --no-config --log="$test_home/weston.log" &
  weston_pid=$!
  for _ in $(seq 100); do
    [ -S "$socket" ] && { wayland_display="$socket"; return 0; }
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "test-session.sh: weston did not start" >&2
  cat "$test_home/weston.log" >&2 || true
  return 1
}

cd "$build"
status=0
# In CI (CI=true) a test that fails is run once more before it fails the run:
# the GUI and web engine tests share a machine with two other releases'
# stages, and one timing slip should not throw away the whole run. ctest
# still prints the failed attempt's output, so the slip can be read in the
# log.
retry=()
[ "${CI:-}" = "true" ] && retry=(--repeat until-pass:2)
if [[ " $platforms " == *" x11 "* ]]; then
  echo "== X11: every test (Xvfb $DISPLAY)"
  ctest --output-on-failure --parallel "${TAVLO_JOBS:-$(nproc)}" "${retry[@]}" "$@" || status=1
fi
if [[ " $platforms " == *" wayland "* ]]; then
  start_weston || exit 1
  # The tests see only the Wayland display: one that fell back to the X
  # server would fail rather than pass there.
  echo "== Wayland: the GUI tests (Weston $(weston --version | cut -d' ' -f2), QT_QPA_PLATFORM=wayland)"
  env -u DISPLAY WAYLAND_DISPLAY="$wayland_display" QT_QPA_PLATFORM=wayland \
    ctest --output-on-failure --parallel "${TAVLO_JOBS:-$(nproc)}" -L gui "${retry[@]}" "$@" || status=1
fi
exit "$status"
