#!/usr/bin/env bash
# Installs what is missing, builds Tavlo and its tests, and runs every test
# inside a private D-Bus session with an unlocked gnome-keyring and a virtual
# X server, then the GUI tests again under a Wayland compositor.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
export TAVLO_BUILD_DIR="${TAVLO_BUILD_DIR:-$root/build}"
exec dbus-run-session -- bash "$root/scripts/test-session.sh" "$@"
