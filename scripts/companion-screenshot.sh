#!/usr/bin/env bash
# Redraws docs/companion-how-to-install.png from the real program on a
# virtual X server: a first launch (the walkthrough) with Firefox and
# Chromium installed, no store listing configured and the companion's install
# page in a data folder, so both rows offer "How to install".
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAVLO_BUILD_DIR="${TAVLO_BUILD_DIR:-$root/build}"
if [ "${1:-}" != "--inside" ]; then
  bash "$root/scripts/install-deps.sh"
  command -v import >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq imagemagick >&2
  bash "$root/scripts/build.sh" tavlo >&2
  exec dbus-run-session -- bash "$root/scripts/test-session.sh" --run bash "${BASH_SOURCE[0]}" --inside
fi
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/tavlo/companion" "$data/applications"
cp "$root/companion/install.html" "$data/tavlo/companion/"
printf '[Desktop Entry]\nType=Application\nName=Firefox\nExec=/bin/true %%u\n' >"$data/applications/firefox.desktop"
printf '[Desktop Entry]\nType=Application\nName=Chromium\nExec=/bin/true %%U\n' >"$data/applications/chromium.desktop"
XDG_DATA_DIRS="$data:/usr/share" "$TAVLO_BUILD_DIR/src/tavlo" >/dev/null 2>&1 &
tavlo=$!
sleep 8
# The walkthrough's two panels, at the window's default size.
import -window root -crop 520x330+380+345 +repage "$root/docs/companion-how-to-install.png"
kill "$tavlo"
