#!/usr/bin/env bash
# scripts/run.sh in a headless mode: standard output must hold Tavlo's own
# lines only, whatever installing and building print, so that a script can
# read a mode's report from it. Uses the build folder the tests run from,
# with the settings it was configured with, so nothing is rebuilt.
set -euo pipefail
source_dir="$1"
build_dir="$2"
cache="$build_dir/CMakeCache.txt"
grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache" || { echo "not a Ninja build folder: skipped"; exit 77; }
cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TAVLO_BUILD_DIR="$build_dir"
export TAVLO_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" TAVLO_WERROR="$(cached TAVLO_WARNINGS_AS_ERRORS)"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"

status=0
bash "$source_dir/scripts/run.sh" --version >"$work/out" 2>"$work/err" || status=$?
expected="Tavlo $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cache")"
if [ "$status" -ne 0 ] || [ "$(cat "$work/out")" != "$expected" ]; then
  echo "FAIL: run.sh --version exited $status; standard output:"
  cat "$work/out"
  echo "--- standard error:"
  cat "$work/err"
  exit 1
fi
echo "PASS"
