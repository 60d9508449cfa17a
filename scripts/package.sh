#!/usr/bin/env bash
# Builds the Debian package of Tavlo for the Debian release this runs on:
# installs what is missing, builds a release build for /usr without tests or
# benchmarks into build-package/debian-<release>/ (or $TAVLO_PACKAGE_BUILD_DIR),
# runs cpack there, checks the package with lintian (which must find no
# errors) and prints the package's path on standard output. Everything else
# goes to standard error.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
release="$(. /etc/os-release && echo "${ID:-linux}-${VERSION_ID:-${VERSION_CODENAME:-unknown}}")"
build="${TAVLO_PACKAGE_BUILD_DIR:-$root/build-package/$release}"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

bash "$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTAVLO_NATIVE_MESSAGING_HOSTS=package \
  -DTAVLO_BUILD_TESTS=OFF -DTAVLO_BUILD_BENCHMARKS=OFF -DTAVLO_WARNINGS_AS_ERRORS="${TAVLO_WERROR:-$werror}" >&2
cmake --build "$build" --parallel "$(nproc)" >&2
rm -f "$build"/tavlo_*.deb
(cd "$build" && cpack -G DEB) >&2
deb="$(ls "$build"/tavlo_*.deb)"
lintian --fail-on error "$deb" >&2
echo "$deb"
