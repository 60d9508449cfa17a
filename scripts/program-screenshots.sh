#!/usr/bin/env bash
# Pictures of the real program for docs/: the built tavlo, started as a user
# starts it (fresh user folders, the walkthrough done), on a virtual 1280×800
# X server without network access to Google, and driven with real input
# events. Saves docs/offline-message.png (the page cannot be loaded) and
# docs/join-error.png (a wrong join).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVLO_BUILD_DIR:-$root/build}"
out="$(realpath "${1:-$root/docs}")"
# Only these pictures need them: a screen grab, its conversion, input events.
missing=()
for tool in xwd:x11-apps convert:imagemagick xdotool:xdotool; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool##*:}")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then apt-get install -y "${missing[@]}" >&2; else sudo apt-get install -y "${missing[@]}" >&2; fi
fi
cmake --build "$build" --target tavlo >/dev/null

home="$(mktemp -d /tmp/tavlo-shots.XXXXXX)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config/tavlo" "$home/runtime"
chmod 700 "$home/runtime"
echo '{"onboardingCompleted": true}' >"$home/config/tavlo/settings.json"

xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- env \
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --host-resolver-rules=\"MAP * ~NOTFOUND\"" \
  bash -c '
  set -e
  [ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  "$1" >/dev/null 2>&1 &
  tavlo=$!
  trap "kill $tavlo 2>/dev/null || true" EXIT
  grab() { xwd -root | convert xwd:- "$2/$1"; echo "saved $2/$1"; }
  # Up, and past the first failed load.
  for _ in $(seq 60); do
    xdotool search --name "^Tavlo$" >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 6
  grab offline-message.png "$2"
  # A wrong join, typed into the field as a user does.
  xdotool mousemove 700 38 click 1
  sleep 0.3
  xdotool type --delay 30 "lunch"
  xdotool key Return
  sleep 1
  grab join-error.png "$2"
' _ "$build/src/tavlo" "$out"
