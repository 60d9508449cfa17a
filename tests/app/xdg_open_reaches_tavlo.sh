#!/usr/bin/env bash
# Installs Tavlo into a temporary prefix, registers it for tavlo: links the
# freedesktop way, and checks that `xdg-open tavlo://…` reaches the running
# instance. Needs a display (xdg-open only uses scheme handlers with one).
set -euo pipefail
build_dir="$1"
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { echo "no display: skipped"; exit 77; }
command -v xdg-open >/dev/null || { echo "xdg-open missing: skipped"; exit 77; }

work="$(mktemp -d)"
trap 'kill "${tavlo_pid:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS="$prefix/share:/usr/share"
# The installed program is not on PATH (as after a first install into
# ~/.local, before the next login): the desktop entry names it by its path.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

desktop_id="$(basename "$(ls "$prefix"/share/applications/*.desktop)")"
grep -q '^MimeType=.*x-scheme-handler/tavlo;' "$prefix/share/applications/$desktop_id"
xdg-mime default "$desktop_id" x-scheme-handler/tavlo
[ "$(xdg-mime query default x-scheme-handler/tavlo)" = "$desktop_id" ]

grep -qx "Exec=$prefix/bin/tavlo %U" "$prefix/share/applications/$desktop_id" ||
  { echo "FAIL: Exec= does not name the installed program"; grep '^Exec=' "$prefix/share/applications/$desktop_id"; exit 1; }
"$prefix/bin/tavlo" >"$work/first.log" 2>&1 &
tavlo_pid=$!
for _ in $(seq 600); do [ -S "$XDG_RUNTIME_DIR"/*.socket ] 2>/dev/null && break; sleep 0.1; done

xdg-open "tavlo://join/abc-defg-hij"

settings="$XDG_CONFIG_HOME/tavlo/settings.json"
for _ in $(seq 300); do
  grep -q '"lastDestination": "https://meet.google.com/abc-defg-hij"' "$settings" 2>/dev/null && { echo "PASS"; exit 0; }
  sleep 0.1
done
echo "FAIL: the running Tavlo did not receive the link"; cat "$work/first.log"; cat "$settings" 2>/dev/null || true
exit 1
