#!/usr/bin/env bash
# Redraws the screenshots in docs/ from the real windows on a virtual X
# server, inside the same private session the tests use.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAVLO_BUILD_DIR="${TAVLO_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" >&2
dbus-run-session -- bash "$root/scripts/test-session.sh" --run \
  "$TAVLO_BUILD_DIR/tests/ui/mainwindow_screenshot" "$root/docs/main-window.png"
exec dbus-run-session -- bash "$root/scripts/test-session.sh" --run \
  "$TAVLO_BUILD_DIR/tests/onboarding/onboarding_screenshots" "$root/docs/onboarding.png" "$root/docs/tray-popup.png"
