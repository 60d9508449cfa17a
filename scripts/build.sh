#!/usr/bin/env bash
# Configures and builds Tavlo into build/ (or $TAVLO_BUILD_DIR). Arguments name
# the targets to build (for example `tavlo`); without any, everything is built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVLO_BUILD_DIR:-$root/build}"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TAVLO_BUILD_TYPE:-RelWithDebInfo}" \
  -DTAVLO_WARNINGS_AS_ERRORS="${TAVLO_WERROR:-$werror}" >/dev/null

# Qt's moc step does not notice headers added to an existing build folder;
# when the set of headers changes, make it scan again.
headers_now="$(cd "$root" && find src tests bench -name '*.h' | sort | sha1sum)"
if [ "$(cat "$build/.tavlo-headers" 2>/dev/null)" != "$headers_now" ]; then
  find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
  echo "$headers_now" >"$build/.tavlo-headers"
fi
if [ $# -gt 0 ]; then
  cmake --build "$build" --parallel "${TAVLO_JOBS:-$(nproc)}" --target "$@"
else
  cmake --build "$build" --parallel "${TAVLO_JOBS:-$(nproc)}"
fi
