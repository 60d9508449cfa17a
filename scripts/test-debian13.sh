#!/usr/bin/env bash
# Builds Tavlo with warnings as errors and runs its tests on Debian 13 (Qt 6.8)
# in a Debian 13 root made with debootstrap; see scripts/test-debian-root.sh.
# Arguments go to ctest, as with test.sh; `--exec <command…>` runs the command
# in the root instead. The build goes to build-debian13/.
exec bash "$(dirname "${BASH_SOURCE[0]}")/test-debian-root.sh" trixie "$@"
