#!/usr/bin/env bash
# Runs the companion's Firefox test in the companion folder ($1). Skipped (77)
# where Debian's firefox-esr is not installed.
set -euo pipefail
firefox="${TAVLO_FIREFOX:-/usr/bin/firefox-esr}"
if [ ! -x "$firefox" ]; then
  echo "SKIP: $firefox is not installed (Debian's firefox-esr; scripts/install-deps.sh installs it)"
  exit 77
fi
cd "$1"
exec npm run --silent test:firefox
