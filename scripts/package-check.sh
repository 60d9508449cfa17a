#!/usr/bin/env bash
# Runs as root inside a fresh minimal Debian root (scripts/test-packages.sh
# makes it) with Tavlo's package in the current folder: installs the package
# as the README says, starts the installed program, validates its desktop
# files, then purges the package and checks that nothing of it is left.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
deb="$(ls tavlo_*.deb)"
version="$(dpkg-deb --field "$deb" Version)"
failures=0
check() { # check <what> <command…>
  local what="$1"
  shift
  if "$@"; then
    echo "PASS: $what"
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

apt-get update -qq
# As a user does, recommended packages included.
apt-get install -y -qq "./$deb" >/tmp/install.log 2>&1 || {
  cat /tmp/install.log
  echo "FAIL: apt install ./$deb"
  exit 1
}
echo "PASS: apt install ./$deb ($version)"

check "tavlo --version says ${version%%-*}" test "$(tavlo --version)" = "Tavlo ${version%%-*}"
check "the manual page is installed" test -s /usr/share/man/man1/tavlo.1.gz
check "the manual page lists every option of --help" bash -c '
  for option in $(tavlo --help | grep -o -- "--[a-z-]*" | sort -u); do
    zcat /usr/share/man/man1/tavlo.1.gz | sed "s/\\\\-/-/g" | grep -q -- "$option" || { echo "missing: $option"; exit 1; }
  done'

# The test tools, after the package, so that they bring nothing it needs.
apt-get install -y -qq --no-install-recommends xvfb xauth dbus desktop-file-utils appstream >/tmp/tools.log 2>&1 || {
  cat /tmp/tools.log
  exit 1
}

entry=/usr/share/applications/app.tavlo.Tavlo.desktop
check "desktop-file-validate $entry" desktop-file-validate "$entry"
check "the desktop entry starts /usr/bin/tavlo" grep -qx 'Exec=/usr/bin/tavlo %U' "$entry"
check "xdg-mime: Tavlo handles tavlo: links" \
  test "$(xdg-mime query default x-scheme-handler/tavlo)" = app.tavlo.Tavlo.desktop
# Warnings fail too (appstreamcli fails only on errors by itself); no network
# here, so the screenshots' addresses are not fetched.
check "appstreamcli validate the metainfo: no errors or warnings" bash -c '
  out="$(appstreamcli validate --no-net "$0" 2>&1)" && status=0 || status=$?
  echo "$out"
  [ "$status" -eq 0 ] && ! grep -q "^[EW]:" <<<"$out"' /usr/share/metainfo/app.tavlo.Tavlo.metainfo.xml
for size in 16 24 32 48 64 128 256 512; do
  check "a ${size}px icon" test -s "/usr/share/icons/hicolor/${size}x${size}/apps/app.tavlo.Tavlo.png"
done
check "the scalable icon" test -s /usr/share/icons/hicolor/scalable/apps/app.tavlo.Tavlo.svg
check "the browser companion" test -s /usr/share/tavlo/companion/extension/manifest.json
# The companion's host, for every browser: each manifest names the installed
# program, in the folder that browser reads.
hosts=(/etc/chromium/native-messaging-hosts /etc/opt/chrome/native-messaging-hosts
  /etc/opt/brave.com/brave/native-messaging-hosts /etc/opt/edge/native-messaging-hosts
  /usr/lib/mozilla/native-messaging-hosts)
for dir in "${hosts[@]}"; do
  check "the browser host manifest in $dir names /usr/bin/tavlo" \
    grep -q '"path" *: *"/usr/bin/tavlo"' "$dir/app.tavlo.tavlo.json"
done
check "Chromium's host manifest is a configuration file of the package" \
  grep -qx /etc/chromium/native-messaging-hosts/app.tavlo.tavlo.json /var/lib/dpkg/info/tavlo.conffiles

# Headless starts on a virtual X server in a session bus, as a fresh user
# (root in this root: the web engine's sandbox cannot run in a chroot).
export HOME=/tmp/home QTWEBENGINE_DISABLE_SANDBOX=1
mkdir -p "$HOME"
headless() { # headless <log> <tavlo arguments…>
  local log="$1"
  shift
  timeout 120 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" tavlo "$@" >"$log" 2>"$log.err"
}
check "tavlo --self-test" headless /tmp/self-test.log --self-test
check "the self-test reached the web engine" grep -qx 'hasGetUserMedia=1' /tmp/self-test.log
check "the self-test loaded its media module" bash -c '! grep -q "cannot be listed" /tmp/self-test.log.err'
check "tavlo --snapshot of the installed companion page" \
  headless /tmp/snapshot.log --snapshot file:///usr/share/tavlo/companion/install.html --out /tmp/snapshot.png
check "the snapshot saved a picture" test -s /tmp/snapshot.png
if [ "$failures" -gt 0 ]; then
  for log in /tmp/self-test.log /tmp/snapshot.log; do
    echo "--- $log"
    cat "$log" "$log.err" 2>/dev/null | tail -n 20
  done
fi

# Removed and purged, nothing of it is left under /usr or /etc.
dpkg -L tavlo >/tmp/tavlo.files
apt-get purge -y -qq tavlo >/tmp/purge.log 2>&1 || {
  cat /tmp/purge.log
  exit 1
}
left() {
  local path found=0
  while read -r path; do
    [ -e "$path" ] || continue
    # A folder that another package also owns (/usr/share/icons/…) stays.
    [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    echo "left: $path"
    found=1
  done </tmp/tavlo.files
  # (The check root's own settings carry the name too.)
  find /usr /etc -iname '*tavlo*' ! -path /etc/tavlo-root ! -path /etc/dpkg/dpkg.cfg.d/tavlo-unsafe-io \
    ! -path /etc/apt/apt.conf.d/80tavlo-retries | sed 's/^/left: /' | grep . && found=1
  # The folders the install script made for browsers that are not installed.
  for path in /etc/opt/chrome /etc/opt/brave.com /etc/opt/edge; do
    [ -e "$path" ] && echo "left: $path" && found=1
  done
  grep -rl 'app\.tavlo' /usr/share/applications /usr/share/mime 2>/dev/null | sed 's/^/mentions Tavlo: /' | grep . &&
    found=1
  return "$found"
}
check "nothing of the package is left under /usr or /etc after apt purge" left

[ "$failures" -eq 0 ]
