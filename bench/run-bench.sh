#!/usr/bin/env bash
# Builds Tavlo and measures its interactive start (main window, meeting view,
# single instance, reminder monitoring) next to a bare QWebEngineView program
# loading the same local HTTPS page, then one reminder pass over large
# calendars. Prints each round, the medians with their ranges and the ratios.
# RUNS sets the measured rounds (default 5), IDLE the idle period in seconds
# (default 20); BEFORE=<path to another tavlo binary> measures that one too.
# Runs in a private D-Bus session with an unlocked throw-away keyring and a
# virtual display, like the tests, so the keychain answers as on a desktop.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAVLO_BUILD_DIR="${TAVLO_BUILD_DIR:-$root/build}"
if [ -z "${TAVLO_BENCH_SKIP_BUILD:-}" ]; then
  # Only what is measured; the tests are not needed here.
  bash "$root/scripts/build.sh" tavlo tavlo_bench_startup tavlo_bench_bare_webview tavlo_bench_reminder_pass tavlo_bench_idle_requests ||
    bash "$root/scripts/build.sh" tavlo tavlo_bench_startup tavlo_bench_bare_webview
fi
build="$TAVLO_BUILD_DIR"

export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.webenginecontext.debug=false}"
startup=("$build/bench/startup/tavlo_bench_startup" --tavlo "$build/src/tavlo"
  --bare "$build/bench/startup/tavlo_bench_bare_webview" --runs "${RUNS:-5}" --idle "${IDLE:-20}")
[ -n "${BEFORE:-}" ] && startup+=(--before "$BEFORE")

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
dbus-run-session -- bash "$root/scripts/test-session.sh" --run "${startup[@]}"
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"

pass="$build/bench/reminders/tavlo_bench_reminder_pass"
if [ -x "$pass" ]; then
  echo
  echo "reminder pass (Google Benchmark)"
  QT_LOGGING_RULES="tavlo.keychain.warning=false" "$pass" --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_report_aggregates_only=true
fi

requests="$build/bench/calendar/tavlo_bench_idle_requests"
if [ -x "$requests" ]; then
  echo
  echo "calendar requests of an idle signed-in hour"
  QT_LOGGING_RULES="tavlo.*.info=false" "$requests"
fi
