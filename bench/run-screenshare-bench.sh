#!/usr/bin/env bash
# Builds Tavlo and measures screen sharing on a headless Wayland desktop
# (bench/screenshare): 1920x1080 content that changes on every frame, shared
# for TAVLO_BENCH_SECONDS (default 30) seconds. Prints frames per second in
# the page's track, the delay from screen to page, and Tavlo's CPU per second
# of sharing (its own process and the web engine's together), with the
# machine's load. TAVLO_BENCH_FRAMERATE=N has the page ask for at most N
# frames a second. Runs in a private D-Bus session with a virtual X display for
# the measuring program, like the tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAVLO_BUILD_DIR="${TAVLO_BUILD_DIR:-$root/build}"
[ -n "${TAVLO_BENCH_SKIP_BUILD:-}" ] || bash "$root/scripts/build.sh" tavlo tavlo_bench_screenshare
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.webenginecontext.debug=false}"
exec dbus-run-session -- bash "$root/scripts/test-session.sh" --run \
  "$TAVLO_BUILD_DIR/bench/screenshare/tavlo_bench_screenshare"
