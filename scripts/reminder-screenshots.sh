#!/usr/bin/env bash
# Saves pictures of the reminder panel and the full-screen alert, taken from
# the real windows on a virtual display. A compositing manager runs there as
# on a usual desktop; with --no-compositor it does not, and the windows take
# their opaque form. Pictures go to docs/ unless a folder is given.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVLO_BUILD_DIR:-$root/build}"
compositor=1
if [ "${1:-}" = "--no-compositor" ]; then
  compositor=0
  shift
fi
out="$(realpath "${1:-$root/docs}")"
cmake --build "$build" --target reminder_screenshots >/dev/null
# dunst draws the heads-up notification, in the top-right corner as most
# desktops' notification servers do; only these pictures need it.
if ! command -v dunst >/dev/null; then
  if [ "$(id -u)" = 0 ]; then apt-get install -y dunst >&2; else sudo apt-get install -y dunst >&2; fi
fi

xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash -c '
  set -e
  pids=()
  if [ "$1" = 1 ]; then
    xcompmgr &
    pids+=($!)
  fi
  dunst -config /dev/null &
  pids+=($!)
  trap "kill ${pids[*]} 2>/dev/null || true" EXIT
  sleep 1
  QT_QPA_PLATFORM=xcb "$2" "$3"
' _ "$compositor" "$build/tests/reminders/reminder_screenshots" "$out"
