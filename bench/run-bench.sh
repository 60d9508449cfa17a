#!/usr/bin/env bash
# Builds Tavlo and measures its interactive start (main window, meeting view,
# single instance, reminder monitoring) next to a bare QWebEngineView program
# loading the same local HTTPS page, then one reminder pass over large
# calendars. Prints each round, the medians with their ranges and the ratios.
# RUNS sets the measured rounds (default 5), IDLE the idle period in seconds
# (default 60), SESSIONS which sessions ("bus,no-bus", the default: with a
# D-Bus session bus and without a bus address); BEFORE=<path to another tavlo
# binary> measures that one too, OLD_BASELINE=1 the bare view on Qt's
# off-the-record default profile as well, IN_CALL=1 the call monitor's work.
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
  --bare "$build/bench/startup/tavlo_bench_bare_webview" --runs "${RUNS:-5}" --idle "${IDLE:-60}"
  --sessions "${SESSIONS:-bus,no-bus}")
[ -n "${BEFORE:-}" ] && startup+=(--before "$BEFORE")
[ -n "${OLD_BASELINE:-}" ] && startup+=(--old-baseline)
[ -n "${IN_CALL:-}" ] && startup+=(--in-call)

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
dbus-run-session -- bash "$root/scripts/test-session.sh" --run "${startup[@]}"
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"

pass="$build/bench/reminders/tavlo_bench_reminder_pass"
if [ -x "$pass" ]; then
  echo
  echo "reminder pass (Google Benchmark)"
  QT_LOGGING_RULES="tavlo.keychain.warning=false" "$pass" --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_report_aggregates_only=true
fi

# A meeting link clicked in Chromium until the running Tavlo has loaded it,
# through the companion and the native messaging host.
if command -v node >/dev/null && [ -d "$root/companion/node_modules/puppeteer-core" ]; then
  echo
  echo "hand-over from the browser (click to load, Tavlo running)"
  dbus-run-session -- bash "$root/scripts/test-session.sh" --run \
    node "$root/bench/handover/handover-bench.mjs" "$build/src/tavlo" "${HANDOVER_RUNS:-10}"
else
  echo "hand-over benchmark skipped: run 'npm ci --ignore-scripts' in companion/ first"
fi

requests="$build/bench/calendar/tavlo_bench_idle_requests"
if [ -x "$requests" ]; then
  echo
  echo "calendar requests of an idle signed-in hour"
  QT_LOGGING_RULES="tavlo.*.info=false" "$requests"
fi
