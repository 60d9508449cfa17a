#!/usr/bin/env bash
# Installs what Tavlo needs to build, run and test on Debian (12, 13 or
# testing): the packages of scripts/deps/debian.txt and of the release's own
# list, scripts/deps/debian-<release>.txt, when there is one (testing takes
# the newest release's list). Packages that are already present are left
# alone.
set -euo pipefail
deps="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/deps"

release="$(. /etc/os-release && echo "${VERSION_ID:-}")"
lists=("$deps/debian.txt")
if [ -n "$release" ]; then
  [ -f "$deps/debian-$release.txt" ] && lists+=("$deps/debian-$release.txt")
else
  # Testing and unstable have no version number, only a code name: they are
  # the newest release with a list of its own, and what they split off since.
  newest="$(find "$deps" -name 'debian-[0-9]*.txt' | sort -V | tail -n 1)"
  [ -n "$newest" ] && lists+=("$newest")
fi
mapfile -t packages < <(sed 's/#.*//' "${lists[@]}" | tr -s ' \t' '\n' | sed '/^$/d')
# The companion's test tooling runs on Node and comes from the npm registry.
# A Node that is already installed from elsewhere brings its own npm (and
# conflicts with Debian's npm package), so Debian's are only asked for when
# the commands are missing.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)
# Another package manager may hold the lock (unattended upgrades after boot,
# a software centre, a second build): wait for it instead of failing at once.
apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
# Everything said here goes to standard error: run.sh keeps standard output
# for Tavlo's own report lines.
echo "Installing: ${missing[*]}" >&2
"${SUDO[@]}" "${apt_get[@]}" update -qq >&2
"${SUDO[@]}" "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2
