#!/usr/bin/env bash
# Installs what Tavlo needs to build, run and test on Debian 12. Packages that
# are already present are left alone.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ pkg-config clang-format
  # Qt 6 and the libraries Tavlo links
  qt6-base-dev qt6-webengine-dev qt6-multimedia-dev qt6-httpserver-dev qt6-websockets-dev
  qt6-qpa-plugins libgl-dev qtkeychain-qt6-dev libsodium-dev
  # desktop entries: finding and launching browsers and settings pages (GIO)
  libglib2.0-dev
  # SVG icons (the application icon, symbolic theme icons) and a fallback
  # icon theme for desktops that set none
  libqt6svg6 adwaita-icon-theme
  # the X11 client library, asked whether a compositing manager runs
  libxcb1-dev
  # QtKeychain reaches the Secret Service through libsecret, which it loads at
  # run time without depending on it
  libsecret-1-0
  # camera discovery (the video4linux device provider of Qt Multimedia's GStreamer backend)
  gstreamer1.0-plugins-good
  # Secret Service, D-Bus and a display for tests
  gnome-keyring libsecret-tools dbus dbus-bin dbus-x11 xvfb xauth
  # a compositing manager for the pictures of the reminder windows
  xcompmgr
  # Qt's Wayland platform plugin, so a Wayland session gets native windows
  qt6-wayland
  # a Wayland compositor for the tests' second pass, and the client library's
  # headers, with which tests ask it what it offers
  weston
  libwayland-dev
  # desktop integration and fonts for rendered pages
  desktop-file-utils xdg-utils fonts-dejavu-core
  # the micro-benchmarks in bench/ (never run by the tests)
  libbenchmark-dev
  # self-signed certificates for the web engine tests' local HTTPS sites
  openssl
  # the browser companion's tests run in the system's headless Chromium
  chromium
)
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
