#!/usr/bin/env bash
# Builds Tavlo with warnings as errors and runs its tests on Debian testing
# (forky, Qt 6.11) in a root made with debootstrap; see
# scripts/test-debian-root.sh. Arguments go to ctest, as with test.sh;
# `--exec <command…>` runs the command in the root instead. The build goes to
# build-debian-testing/.
exec bash "$(dirname "${BASH_SOURCE[0]}")/test-debian-root.sh" forky "$@"
