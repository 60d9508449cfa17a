#!/usr/bin/env bash
# Installs what Tavlo needs to build, run and test on Debian (12 or 13): the
# packages of scripts/deps/debian.txt and of the release's own list,
# scripts/deps/debian-<release>.txt, when there is one. Packages that are
# already present are left alone.
set -euo pipefail
deps="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/deps"

release="$(. /etc/os-release && echo "${VERSION_ID:-}")"
lists=("$deps/debian.txt")
[ -n "$release" ] && [ -f "$deps/debian-$release.txt" ] && lists+=("$deps/debian-$release.txt")
mapfile -t packages < <(sed 's/#.*//' "${lists[@]}" | tr -s ' \t' '\n' | sed '/^$/d')

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
