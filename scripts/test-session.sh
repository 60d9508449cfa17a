#!/usr/bin/env bash
# Runs inside dbus-run-session (see test.sh): unlocks a throw-away keyring,
# starts Xvfb and runs CTest. Arguments go to ctest, or with --run <command…>
# the command runs instead.
set -euo pipefail
build="${TAVLO_BUILD_DIR:?}"

# A private home so the keyring and every user folder are the tests' own.
test_home="$(mktemp -d /tmp/tavlo-test-home.XXXXXX)"
trap 'kill ${xvfb_pid:-} 2>/dev/null || true; rm -rf "$test_home"' EXIT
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

# A virtual display for windows and the web engine.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"

# "--run <command…>" runs that command in this session instead of the tests.
if [ "${1:-}" = "--run" ]; then
  shift
  "$@"
  exit
fi
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
