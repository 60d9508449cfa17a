#!/usr/bin/env bash
# Builds Tavlo and measures its start-up (process start to the first finished
# load of a page on 127.0.0.1) and the memory of its whole process tree, next
# to a bare QWebEngineView program loading the same page. Prints each run, the
# medians and the two ratios. RUNS sets the number of measured runs (default 7).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"
build="${TAVLO_BUILD_DIR:-$root/build}"

# Chromium's sandbox cannot run as root; normal users keep it. Both programs
# get the same engine flags.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.webenginecontext.debug=false}"

bench=("$build/bench/startup/tavlo_bench_startup" --tavlo "$build/src/tavlo"
  --bare "$build/bench/startup/tavlo_bench_bare_webview" --runs "${RUNS:-7}")

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "${bench[@]}"
fi
exec "${bench[@]}"
