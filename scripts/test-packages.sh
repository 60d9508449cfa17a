#!/usr/bin/env bash
# Builds Tavlo's Debian package for Debian 12 (on this machine) and Debian 13
# (in the root of scripts/test-debian13.sh), each checked by lintian, and
# installs each with apt into a fresh minimal root of its release, where
# scripts/package-check.sh starts the installed program, validates its desktop
# files, purges the package and checks that nothing of it is left.
#
# The minimal roots are made with debootstrap once and kept under
# ${XDG_CACHE_HOME:-~/.cache}/tavlo/, with the packages apt fetched into them;
# each check runs on a throw-away overlay of its root, so every check starts
# from the same clean system. TAVLO_PACKAGE_RELEASES picks the releases
# ("12 13" by default). Needs root for debootstrap, chroot and mounts.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mirror="${TAVLO_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tavlo"

if [ "$(id -u)" -ne 0 ]; then
  echo "test-packages.sh: needs root (debootstrap, chroot and mounts); run it with sudo" >&2
  exit 1
fi

# --- inside a private mount and PID namespace: one check ---------------------

if [ "${TAVLO_PACKAGE_STAGE:-}" = "check" ]; then
  base="$1" work="$2" deb="$3"
  mounted=()
  trap 'for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done' EXIT
  mount_at() { # mount_at <target> <mount arguments…>
    mkdir -p "$1"
    mount "${@:2}" "$1"
    mounted+=("$1")
  }
  r="$work/root"
  mkdir -p "$work/upper" "$work/work"
  mount_at "$r" -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/work"
  mount_at "$r/proc" -t proc proc
  mount_at "$r/sys" --bind /sys
  mount_at "$r/dev" --bind /dev
  mount_at "$r/dev/pts" --bind /dev/pts
  mount_at "$r/dev/shm" -t tmpfs -o mode=1777 tmpfs
  mount_at "$r/tmp" -t tmpfs -o mode=1777 tmpfs
  # Packages apt fetched for an earlier check are fetched no more.
  mount_at "$r/var/cache/apt/archives" --bind "$base.debs"
  mkdir -p "$r/tmp/package"
  cp "$deb" "$root/scripts/package-check.sh" "$r/tmp/package/"
  cp /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null || true
  passed=()
  for var in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
    [ -n "${!var:-}" ] && passed+=("$var=${!var}")
  done
  chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "${passed[@]}" \
    bash -c 'cd /tmp/package && exec bash package-check.sh'
  exit $?
fi

# --- outside ------------------------------------------------------------------

releases="${TAVLO_PACKAGE_RELEASES:-12 13}"
mkdir -p "$cache"
# One run at a time: the minimal roots are made and removed under this lock.
exec 8>"$cache/packages.lock"
flock 8
command -v debootstrap >/dev/null || {
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
}

minimal_root() { # minimal_root <suite>: prints the path of the suite's minimal root, made when missing
  local suite="$1" base new made=false attempt started
  base="$cache/package-check-$suite-minbase-1"
  if [ ! -f "$base/etc/tavlo-root" ]; then
    echo "Making the minimal $suite root $base" >&2
    started=$SECONDS
    new="$base.new"
    mkdir -p "$base.debs"
    for attempt in 1 2 3; do
      rm -rf --one-file-system "$new"
      if unshare --mount --propagation private -- debootstrap --variant=minbase --cache-dir="$base.debs" \
        "$suite" "$new" "$mirror" >"$cache/package-check-$suite-debootstrap.log" 2>&1; then
        made=true
        break
      fi
      echo "test-packages.sh: debootstrap failed (attempt $attempt)" >&2
      sleep 10
    done
    if ! $made; then
      tail -n 30 "$cache/package-check-$suite-debootstrap.log" >&2
      rm -rf --one-file-system "$new"
      return 1
    fi
    # No services start while packages install; a mirror that stumbles once
    # does not fail the check; dpkg skips syncs a throw-away system needs not.
    printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
    chmod 755 "$new/usr/sbin/policy-rc.d"
    echo 'Acquire::Retries "5";' >"$new/etc/apt/apt.conf.d/80tavlo-retries"
    echo force-unsafe-io >"$new/etc/dpkg/dpkg.cfg.d/tavlo-unsafe-io"
    date -u +%FT%TZ >"$new/etc/tavlo-root"
    mv "$new" "$base"
    echo "Made the minimal $suite root in $((SECONDS - started)) s" >&2
  fi
  # Packages no check has fetched for two months are of no further use.
  find "$base.debs" -name '*.deb' -mtime +60 -delete
  echo "$base"
}

status=0
for release in $releases; do
  case "$release" in
    12) suite=bookworm ;;
    13) suite=trixie ;;
    *) echo "test-packages.sh: no Debian $release here" >&2; exit 2 ;;
  esac
  started=$SECONDS
  echo "=== Debian $release: building the package"
  if [ "$release" = 12 ] && [ "$(. /etc/os-release && echo "$VERSION_ID")" = 12 ]; then
    deb="$(bash "$root/scripts/package.sh" | tail -n 1)"
  elif [ "$release" = 13 ]; then
    deb="$(bash "$root/scripts/test-debian13.sh" --exec bash scripts/package.sh | tail -n 1)"
  else
    echo "test-packages.sh: Debian $release packages are built on Debian $release" >&2
    exit 2
  fi
  echo "built $deb in $((SECONDS - started)) s"

  base="$(minimal_root "$suite")"
  work="$(mktemp -d "$cache/package-check-$suite-run.XXXXXX")"
  echo "=== Debian $release: installing, starting and removing $(basename "$deb") in a fresh root"
  if TAVLO_PACKAGE_STAGE=check unshare --mount --propagation private --pid --fork --kill-child -- \
    bash "${BASH_SOURCE[0]}" "$base" "$work" "$deb"; then
    echo "Debian $release: the package passed in $((SECONDS - started)) s"
  else
    echo "Debian $release: the package FAILED" >&2
    status=1
  fi
  rm -rf --one-file-system "$work"
done
exit "$status"
