#!/usr/bin/env bash
# Installs what is missing, builds Tavlo and its tests, and runs every test
# inside a private D-Bus session with an unlocked gnome-keyring and a virtual
# X server, then the GUI tests again under a Wayland compositor.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
export TAVLO_BUILD_DIR="${TAVLO_BUILD_DIR:-$root/build}"

# The tests' session bus starts every service the system offers on demand
# except the desktop portals: where xdg-desktop-portal is installed (the
# screen-sharing tests need it), Qt 6.8 and later ask its settings at every
# start, which would start it on that bus and take the portal's name from
# the fake portals the tests register. The screen-sharing tests start the
# portal themselves.
bus="$(mktemp -d "${TMPDIR:-/tmp}/tavlo-test-bus.XXXXXX")"
trap 'rm -rf "$bus"' EXIT
mkdir "$bus/services"
for service in /usr/share/dbus-1/services/*.service; do
  [ -e "$service" ] || continue
  case "${service##*/}" in
    org.freedesktop.portal.* | org.freedesktop.impl.portal.*) ;;
    *) ln -s "$service" "$bus/services/" ;;
  esac
done
sed "s|<standard_session_servicedirs */>|<servicedir>$bus/services</servicedir>|" \
  /usr/share/dbus-1/session.conf >"$bus/session.conf"
# Tests that run on a session bus of their own start it with this too.
export TAVLO_TEST_BUS_CONFIG="$bus/session.conf"
dbus-run-session --config-file="$bus/session.conf" -- bash "$root/scripts/test-session.sh" "$@"
