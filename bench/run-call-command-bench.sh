#!/usr/bin/env bash
# Builds Tavlo and measures the time from a second launch's call command
# (`tavlo --toggle-microphone`) to the change in a local stand-in of a Meet
# call, with Tavlo's meeting view running (bench/callcontrols/). RUNS sets the
# rounds (default 20). Runs in a test session (private D-Bus, virtual display).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAVLO_BUILD_DIR="${TAVLO_BUILD_DIR:-$root/build}"
[ -z "${TAVLO_BENCH_SKIP_BUILD:-}" ] && bash "$root/scripts/build.sh" tavlo tavlo_bench_call_command
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.webenginecontext.debug=false;tavlo.*=false}"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
dbus-run-session -- bash "$root/scripts/test-session.sh" --run \
  "$TAVLO_BUILD_DIR/bench/callcontrols/tavlo_bench_call_command" --runs "${RUNS:-20}"
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
