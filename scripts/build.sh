#!/usr/bin/env bash
# Configures and builds Tavlo into build/ (or $TAVLO_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVLO_BUILD_DIR:-$root/build}"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TAVLO_BUILD_TYPE:-RelWithDebInfo}" \
  -DTAVLO_WARNINGS_AS_ERRORS="${TAVLO_WERROR:-$werror}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
