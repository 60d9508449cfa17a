#!/usr/bin/env bash
# cmake --install puts the companion under share/tavlo/companion: the folder
# that browsers load unpacked, the two packed archives and the install page.
# The archives hold the same files as the folder, with the manifest at their
# root; the Firefox one differs only in its manifest.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
dir="$work/prefix/share/tavlo/companion"

for file in install.html tavlo-companion-chromium.zip tavlo-companion-firefox.xpi extension/manifest.json \
  extension/background.js extension/opened.html extension/popup.html extension/icons/icon-128.png; do
  [ -f "$dir/$file" ] || { echo "FAIL: $file is not installed"; exit 1; }
done

mkdir "$work/chromium" "$work/firefox"
(cd "$work/chromium" && cmake -E tar xf "$dir/tavlo-companion-chromium.zip")
(cd "$work/firefox" && cmake -E tar xf "$dir/tavlo-companion-firefox.xpi")
diff -r "$dir/extension" "$work/chromium" || { echo "FAIL: the Chromium archive differs from the folder"; exit 1; }
diff -r -x manifest.json "$dir/extension" "$work/firefox" || { echo "FAIL: the Firefox archive differs from the folder"; exit 1; }
grep -q '"service_worker"' "$dir/extension/manifest.json" || { echo "FAIL: no service worker for Chromium"; exit 1; }
if grep -q '"service_worker"' "$work/firefox/manifest.json"; then
  echo "FAIL: the Firefox manifest still names a service worker"
  exit 1
fi
grep -q '"scripts"' "$work/firefox/manifest.json" || { echo "FAIL: the Firefox manifest has no background scripts"; exit 1; }
echo "PASS: companion installed in $dir"
