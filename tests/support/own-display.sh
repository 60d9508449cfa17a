#!/usr/bin/env bash
# Runs one test on an X server of its own. Tests run side by side, and on a
# shared X server without a window manager any window another test shows can
# take the keyboard focus from this one. Under Wayland, or without a display
# at all, the test runs as it is.
set -u
if [ -n "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "wayland" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ] &&
  command -v Xvfb >/dev/null; then
  number_file="$(mktemp)"
  # Xvfb picks a free display itself and writes its number, so tests starting
  # at the same moment never share one.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$number_file"' EXIT
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -s "$number_file" ]; then
    export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
  else
    echo "own-display.sh: no X server of its own; using $DISPLAY" >&2
  fi
  "$@"
  exit $?
fi
exec "$@"
