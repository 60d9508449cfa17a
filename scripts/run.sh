#!/usr/bin/env bash
# Installs what is missing, builds Tavlo and starts it. Extra arguments go to
# Tavlo (for example a tavlo:// link or a diagnostic flag).
#
# Only the application is built (not the tests and benchmarks), and whatever
# installing and building print goes to standard error: standard output is
# Tavlo's own, so the headless modes' report lines can be read from it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh" >&2
bash "$root/scripts/build.sh" tavlo >&2
build="${TAVLO_BUILD_DIR:-$root/build}"

# Chromium's sandbox cannot run as root; normal users keep it.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Tavlo on a virtual X server (Xvfb)." >&2
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/src/tavlo" "$@"
fi
exec "$build/src/tavlo" "$@"
