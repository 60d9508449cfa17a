#!/usr/bin/env bash
# Builds Tavlo with warnings as errors and runs its tests on another Debian
# release from any Debian or Ubuntu machine: in a root of that release made
# with debootstrap, where scripts/install-deps.sh installs the packages of
# scripts/deps/ and scripts/test.sh runs.
#   test-debian-root.sh <release> [ctest arguments…]
# where <release> is trixie (Debian 13, Qt 6.8) or forky (Debian testing,
# Qt 6.11); scripts/test-debian13.sh and scripts/test-debian-testing.sh name
# one each. Arguments go to ctest, as with test.sh.
# `test-debian-root.sh <release> --exec <command…>` runs the command there
# instead, from the top of the sources, with the same mounts
# (scripts/test-packages.sh builds the Debian 13 package that way).
#
# Each release has its own root, lock, package cache and logs under
# ${XDG_CACHE_HOME:-~/.cache}/tavlo/ (debian13-* for trixie, debian-testing-*
# for forky), so the two can run side by side. A root is named after the
# package lists, so the next run only builds and tests; a changed list makes a
# new root. The build goes to build-debian13/ or build-debian-testing/ (or
# $TAVLO_DEBIAN13_BUILD_DIR, $TAVLO_DEBIAN_TESTING_BUILD_DIR).
# Needs root for chroot and mounts; every mount lives in a private mount
# namespace and every process in a private PID namespace, so nothing is left
# behind however the run ends.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
suite="${1:-}"
shift || true
mirror="${TAVLO_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tavlo"
case "$suite" in
  trixie)
    # These names are those of the first Debian 13 roots: roots already made
    # stay in use.
    name=debian13 title="Debian 13"
    build="${TAVLO_DEBIAN13_BUILD_DIR:-$root/build-debian13}"
    made_how="$suite minbase 1"
    ;;
  forky)
    name=debian-testing title="Debian testing (forky)"
    build="${TAVLO_DEBIAN_TESTING_BUILD_DIR:-$root/build-debian-testing}"
    made_how="$suite minbase 1 sid-script-when-missing"
    ;;
  *)
    echo "test-debian-root.sh: the first argument names the release: trixie or forky" >&2
    exit 2
    ;;
esac
me="test-debian-root.sh ($suite)"

if [ "$(id -u)" -ne 0 ]; then
  echo "$me: needs root (debootstrap, chroot and mounts); run it with sudo" >&2
  exit 1
fi

# --- inside the private namespaces -------------------------------------------

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  mounted=()
}
mount_at() { # mount_at <target> <mount arguments…>
  local target="$1"
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}
mount_system() { # the kernel file systems a Debian system expects
  local r="$1"
  mount_at "$r/proc" -t proc proc
  mount_at "$r/sys" --bind /sys
  mount_at "$r/dev" --bind /dev
  mount_at "$r/dev/pts" --bind /dev/pts
  mount_at "$r/dev/shm" -t tmpfs -o mode=1777 tmpfs
}

mount_project() { # the sources (and the build folder) at the same paths as outside
  local r="$1"
  mount_at "$r$root" --bind "$root"
  case "$build/" in "$root"/*) ;; *) mkdir -p "$build" && mount_at "$r$build" --bind "$build" ;; esac
}
in_root() { # in_root <root> <command…>: runs as root with a clean environment
  local r="$1"
  shift
  chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" "$@"
}

if [ "${TAVLO_DEBIAN_ROOT_STAGE:-}" = "make-root" ]; then
  r="$1"
  trap unmount_all EXIT
  mount_system "$r"
  mount_project "$r"
  # Keep downloaded packages between roots so a changed list downloads only
  # what is new.
  mount_at "$r/var/cache/apt/archives" --bind "$cache/$name-debs"
  # No services start while packages install, and dpkg skips the syncs that
  # only matter for a system that must survive a power cut.
  printf '#!/bin/sh\nexit 101\n' >"$r/usr/sbin/policy-rc.d"
  chmod 755 "$r/usr/sbin/policy-rc.d"
  echo force-unsafe-io >"$r/etc/dpkg/dpkg.cfg.d/tavlo-unsafe-io"
  # A mirror that stumbles once does not fail the run.
  echo 'Acquire::Retries "5";' >"$r/etc/apt/apt.conf.d/80tavlo-retries"
  # A mirror whose copy of a moving release has gone stale serves an index
  # past its Valid-Until date, and apt refuses it. Signatures are still
  # checked; only then, and saying so, is the date let pass.
  if ! in_root "$r" apt-get update -qq >"$r/tmp/tavlo-apt-update.log" 2>&1; then
    if grep -qi 'expired\|no longer valid' "$r/tmp/tavlo-apt-update.log"; then
      echo "$me: the mirror's index for $suite has expired; taking it all the same (signatures are still checked)"
      echo 'Acquire::Check-Valid-Until "false";' >"$r/etc/apt/apt.conf.d/80tavlo-stale-mirror"
    else
      cat "$r/tmp/tavlo-apt-update.log"
      exit 1
    fi
  fi
  rm -f "$r/tmp/tavlo-apt-update.log"
  # The same script, list and choices as on this machine.
  in_root "$r" DEBIAN_FRONTEND=noninteractive bash "$root/scripts/install-deps.sh"
  rm -f "$r/usr/sbin/policy-rc.d"
  exit 0
fi

if [ "${TAVLO_DEBIAN_ROOT_STAGE:-}" = "test" ]; then
  r="$1"
  shift
  trap unmount_all EXIT
  mount_system "$r"
  # A fresh /tmp, but the host's X sockets, so the test session's Xvfb picks a
  # display number no other X server on this machine uses (X servers also
  # listen on abstract sockets, which a chroot does not separate).
  mount_at "$r/tmp" -t tmpfs -o mode=1777 tmpfs
  mkdir -p /tmp/.X11-unix
  chmod 1777 /tmp/.X11-unix
  mount_at "$r/tmp/.X11-unix" --bind /tmp/.X11-unix
  mount_project "$r"
  # Tests that reach a registry (the companion's npm install) trust what this
  # machine trusts, an inspecting proxy's authority included, and go through
  # its proxy: the certificate bundles the usual variables name are copied
  # into the root's /tmp, the proxy variables passed on.
  passed=()
  mkdir -p "$r/tmp/tavlo-trust"
  for var in SSL_CERT_FILE NODE_EXTRA_CA_CERTS CURL_CA_BUNDLE REQUESTS_CA_BUNDLE GIT_SSL_CAINFO; do
    file="${!var:-}"
    if [ -n "$file" ] && [ -f "$file" ]; then
      cp "$file" "$r/tmp/tavlo-trust/$var.pem"
      passed+=("$var=/tmp/tavlo-trust/$var.pem")
    fi
  done
  # TAVLO_TEST_PLATFORMS picks the runs, as with test.sh.
  for var in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY TAVLO_TEST_PLATFORMS TAVLO_JOBS; do
    [ -n "${!var:-}" ] && passed+=("$var=${!var}")
  done
  set +e
  in_root "$r" "${passed[@]}" CI=true TAVLO_WERROR=ON TAVLO_BUILD_DIR="$build" \
    TAVLO_BUILD_TYPE="${TAVLO_BUILD_TYPE:-RelWithDebInfo}" QTWEBENGINE_DISABLE_SANDBOX=1 \
    bash -c 'echo "Debian $(cat /etc/debian_version), Qt $(qtpaths6 --qt-query QT_VERSION)"; exec bash "$0/scripts/test.sh" "$@"' \
    "$root" "$@"
  status=$?
  set -e
  exit "$status"
fi

if [ "${TAVLO_DEBIAN_ROOT_STAGE:-}" = "exec" ]; then
  r="$1"
  shift
  trap unmount_all EXIT
  mount_system "$r"
  mount_at "$r/tmp" -t tmpfs -o mode=1777 tmpfs
  mount_project "$r"
  set +e
  in_root "$r" CI=true TAVLO_WERROR=ON bash -c 'cd "$0" && exec "$@"' "$root" "$@"
  status=$?
  set -e
  exit "$status"
fi

# --- outside: find or make the root, then run in it -------------------------

in_namespaces() { # in_namespaces <stage> <arguments…>
  local stage="$1"
  shift
  TAVLO_DEBIAN_ROOT_STAGE="$stage" unshare --mount --propagation private --pid --kill-child -- \
    bash "${BASH_SOURCE[0]}" "$suite" "$@"
}

mkdir -p "$cache/$name-debs"
# One run of each release at a time: roots are made and removed under this
# lock.
exec 9>"$cache/$name.lock"
flock 9

# The root's name changes with the package lists, with the script that
# installs them and with how the root is made.
key="$( (echo "$made_how" && cat "$root/scripts/install-deps.sh" &&
  for list in "$root"/scripts/deps/*.txt; do
    echo "${list##*/}" && sed 's/#.*//' "$list" | tr -s ' \t' '\n' | sed '/^$/d' | sort -u
  done) | sha256sum | cut -c1-16)"
rootfs="$cache/$name-root-$key"

if [ ! -f "$rootfs/etc/tavlo-root" ]; then
  if ! command -v debootstrap >/dev/null; then
    # Roots of both releases may be made at once: one apt at a time here.
    exec 8>"$cache/host-apt.lock"
    flock 8
    command -v debootstrap >/dev/null || {
      apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends debootstrap
    }
    exec 8>&-
  fi
  echo "Making the $title root $rootfs"
  started=$SECONDS
  # A debootstrap older than the release has no script for it: testing is
  # made as unstable is.
  script=()
  [ -e "/usr/share/debootstrap/scripts/$suite" ] || script=(/usr/share/debootstrap/scripts/sid)
  new="$rootfs.new"
  made=false
  for attempt in 1 2 3; do
    rm -rf --one-file-system "$new"
    if unshare --mount --propagation private -- debootstrap --variant=minbase \
      --cache-dir="$cache/$name-debs" "$suite" "$new" "$mirror" "${script[@]}" >"$cache/$name-debootstrap.log" 2>&1; then
      made=true
      break
    fi
    echo "$me: debootstrap failed (attempt $attempt)" >&2
    sleep 10
  done
  if ! $made; then
    tail -n 30 "$cache/$name-debootstrap.log" >&2
    rm -rf --one-file-system "$new"
    echo "$me: debootstrap failed (log: $cache/$name-debootstrap.log)" >&2
    exit 1
  fi
  if ! in_namespaces make-root "$new" >"$cache/$name-packages.log" 2>&1; then
    tail -n 30 "$cache/$name-packages.log" >&2
    rm -rf --one-file-system "$new"
    echo "$me: installing the packages failed (log: $cache/$name-packages.log)" >&2
    exit 1
  fi
  [ -e "$new/etc/apt/apt.conf.d/80tavlo-stale-mirror" ] &&
    echo "$me: the mirror's index for $suite had expired; it was taken all the same (signatures are still checked)"
  date -u +%FT%TZ >"$new/etc/tavlo-root"
  mv "$new" "$rootfs"
  # Roots left half made are of no use, nor are roots for other package
  # lists that no run has used for three days (branches with other lists may
  # still be tested meanwhile); neither are packages no root has fetched for
  # two months.
  for old in "$cache/$name"-root-*; do
    [ "$old" = "$rootfs" ] && continue
    case "$old" in
      *.new) rm -rf --one-file-system "$old" ;;
      *) [ -n "$(find "$old/etc/tavlo-root" -mtime -3 2>/dev/null)" ] || rm -rf --one-file-system "$old" ;;
    esac
  done
  find "$cache/$name-debs" -name '*.deb' -mtime +60 -delete
  echo "Made the $title root in $((SECONDS - started)) s"
fi
# Marks the root as in use, for the clean-up above.
touch "$rootfs/etc/tavlo-root"

if [ "${1:-}" = "--exec" ]; then
  shift
  in_namespaces exec "$rootfs" "$@"
else
  in_namespaces test "$rootfs" "$@"
fi
