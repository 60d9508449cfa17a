#!/usr/bin/env bash
# Installs what is missing, builds Tavlo and starts it. Extra arguments go to
# Tavlo (for example a tavlo:// link or a diagnostic flag).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${TAVLO_BUILD_DIR:-$root/build}"

# Chromium's sandbox cannot run as root; normal users keep it.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Tavlo on a virtual X server (Xvfb)." >&2
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/src/tavlo" "$@"
fi
exec "$build/src/tavlo" "$@"
