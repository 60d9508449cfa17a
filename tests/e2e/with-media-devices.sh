#!/usr/bin/env bash
# Runs a command with a camera (/dev/video0) and a microphone
# (/dev/snd/pcmC0D0c) that open for reading and writing, for a machine that
# has neither. Meant to run as root in a mount namespace of its own
# (unshare --mount --propagation private): /dev is replaced, for this
# process and its children only, by a copy of the real one plus the two
# nodes, which are the null device under those names.
set -euo pipefail
new="$(mktemp -d /tmp/tavlo-dev.XXXXXX)"
mount -t tmpfs -o mode=755 tavlo-dev "$new"
for entry in /dev/*; do
  name="${entry#/dev/}"
  if [ -L "$entry" ]; then
    cp -P "$entry" "$new/$name"
  elif [ -d "$entry" ]; then
    mkdir "$new/$name"
    mount --rbind "$entry" "$new/$name"
  else
    touch "$new/$name"
    mount --bind "$entry" "$new/$name"
  fi
done
mkdir -p "$new/snd"
mknod -m 666 "$new/snd/pcmC0D0c" c 1 3
mknod -m 666 "$new/video0" c 1 3
mount --move "$new" /dev
rmdir "$new"
exec "$@"
