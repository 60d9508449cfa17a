#!/usr/bin/env bash
# Installs the browser companion's test tooling exactly as its lock file pins
# it. npm ci starts from nothing every time, so it is skipped while the
# installed tree still comes from the same lock file.
set -euo pipefail
cd "$1"
stamp=node_modules/.tavlo-lock.sha256
lock="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [ "$(cat "$stamp" 2>/dev/null)" = "$lock" ]; then
  echo "node_modules already matches package-lock.json"
  exit 0
fi
# No install scripts: nothing the tests use needs one, and no browser is fetched.
npm ci --ignore-scripts --no-audit --no-fund --prefer-offline
echo "$lock" >"$stamp"
