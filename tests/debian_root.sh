#!/usr/bin/env bash
# Throwaway Debian 12 roots for tests that install packages, create users or
# set capabilities, so that none of it happens on the machine that runs them.
#
# A pristine root is made once and kept in a cache directory under the build
# tree: a minbase debootstrap of bookworm from the mirror this machine's apt
# uses, plus the packages a test names, installed with apt inside it. Each
# test run copies it to a scratch root of its own and works there, with no
# network: the package lists are dropped once the packages are in.
#
# usage:
#   debian_root.sh prepare <cache directory> <name> [package...]
#       Makes <cache directory>/<name> a pristine root holding the packages,
#       unless it is there already with exactly these packages.
#   debian_root.sh copy <cache directory> <name> <scratch root>
#       Replaces the scratch root with a fresh copy of the pristine one.
#   debian_root.sh run [--bind <directory>]... <root> [VARIABLE=value...] <command> [argument...]
#       Runs the command as root inside the root with only the variables given
#       (and PATH, HOME, LANG), in mount and PID namespaces of its own: proc,
#       dev and tmp are mounted for it there, and each directory to bind is
#       seen at its own path; all of it vanishes with its last process.
#       An X server of this machine that listens on its abstract socket (as
#       Xvfb does) is reached with the same DISPLAY. Exits with its status.
#
# Needs root (debootstrap, chroot, mounts) and, to prepare, the Debian mirror.
# Fails with a message, never skips, when it cannot have them.
set -euo pipefail

suite=bookworm
die() { echo "FAIL: $*" >&2; exit 1; }

require_root() {
  [ "$(id -u)" -eq 0 ] ||
    die "a throwaway Debian root needs root (debootstrap, chroot and mounts); run the tests as root"
}

# The roots' mounts live in mount namespaces of their own. unshare cannot
# make one where / is not a mount point (a chroot, some containers): it
# fails to make the mounts it copies private.
require_mount_namespace() {
  local said
  said=$(unshare --mount true 2>&1) && return 0
  if [[ "$said" == *"propagation"* ]]; then
    die "unshare cannot make a mount namespace here ($said): / is not a mount point, as in a" \
      "chroot or some containers. Run the tests on a machine, in a virtual machine or in a" \
      "container whose / is a mount point; for a chroot, bind-mount its directory onto itself" \
      "(mount --bind DIR DIR) before entering it"
  fi
  die "unshare cannot make a mount namespace here ($said): the throwaway Debian roots need" \
    "root with the capability cap_sys_admin, which an unprivileged container does not give"
}

# The mirror this machine's apt takes bookworm from, in either sources format.
debian_mirror() {
  local mirror
  mirror=$(awk -v suite="$suite" '
    BEGIN { RS = ""; FS = "\n" }
    {
      types = ""; uris = ""; suites = ""; enabled = "yes"
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^#/) continue
        split($i, field, ":[ \t]*")
        value = substr($i, length(field[1]) + 2); sub(/^[ \t]+/, "", value)
        if (field[1] == "Types") types = value
        else if (field[1] == "URIs") uris = value
        else if (field[1] == "Suites") suites = value
        else if (field[1] == "Enabled") enabled = value
      }
      if (enabled != "no" && (" " types " ") ~ / deb / && (" " suites " ") ~ (" " suite " ")) {
        split(uris, uri, " "); print uri[1]; exit
      }
    }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -z "$mirror" ]; then
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -n "s/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+$suite[[:space:]].*/\2/p" |
      head -n 1)
  fi
  [ -n "$mirror" ] || die "this machine's apt sources name no mirror for Debian $suite"
  echo "$mirror"
}

run_in_root() {
  require_root
  require_mount_namespace
  local root binds=()
  while [ "${1:-}" = --bind ]; do
    binds+=("$(realpath "$2")")
    shift 2
  done
  root=$(realpath "$1"); shift
  [ -x "$root/usr/bin/env" ] || die "$root is no Debian root"
  # unshare makes the new mount namespace's mounts private, so nothing
  # mounted here is seen outside; --kill-child ends the root's processes
  # with the caller.
  exec unshare --mount --pid --fork --kill-child -- bash -c '
    set -e
    root=$1 binds=$2; shift 2
    mount -t proc proc "$root/proc"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"
    mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
    for device in null zero full random urandom tty; do
      touch "$root/dev/$device"
      mount --bind "/dev/$device" "$root/dev/$device"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    ln -s pts/ptmx "$root/dev/ptmx"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    # After tmp, which would hide a directory bound below /tmp.
    while IFS= read -r directory; do
      [ -n "$directory" ] || continue
      mkdir -p "$root$directory"
      mount --bind "$directory" "$root$directory"
    done <<<"$binds"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      LANG=C.UTF-8 "$@"
  ' debian-root "$root" "$(printf '%s\n' "${binds[@]}")" "$@"
}

# The minbase root every pristine root starts from.
prepare_base() {
  local cache=$1 base=$1/base stamp=$1/base.stamp wanted mirror
  wanted="debootstrap --variant=minbase $suite"
  [ -d "$base" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$wanted" ] && return 0
  mirror=$(debian_mirror)
  command -v debootstrap >/dev/null || die "debootstrap is missing (Debian package debootstrap)"
  require_mount_namespace
  echo "making a Debian $suite minbase root from $mirror"
  rm -rf "$base" "$base.new" "$stamp"
  # In a mount namespace of its own, so that the proc and sys that debootstrap
  # mounts inside the new root cannot outlive it, even when it fails.
  unshare --mount -- debootstrap --variant=minbase "$suite" "$base.new" "$mirror" \
    >"$cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debootstrap.log" >&2
    die "debootstrap of Debian $suite from $mirror failed (log: $cache/debootstrap.log)"
  }
  # Services that packages would start in the root stay stopped: the root
  # has no init, and its processes live only as long as one command.
  printf '#!/bin/sh\nexit 101\n' >"$base.new/usr/sbin/policy-rc.d"
  chmod 755 "$base.new/usr/sbin/policy-rc.d"
  mv "$base.new" "$base"
  echo "$wanted" >"$stamp"
}

prepare() {
  require_root
  local cache=$1 name=$2; shift 2
  local pristine=$cache/$name stamp=$cache/$name.stamp wanted
  mkdir -p "$cache"
  cache=$(realpath "$cache")
  wanted=$(printf '%s\n' "$@" | sort -u | paste -sd ' ')
  # Tests running at the same time wait for each other's preparation.
  exec 9>"$cache/.lock"
  flock 9
  if [ -d "$pristine" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$wanted" ]; then
    echo "reusing the Debian root $pristine"
    return 0
  fi
  prepare_base "$cache"
  echo "installing into a Debian root: ${wanted:-(nothing)}"
  rm -rf "$pristine" "$pristine.new" "$stamp"
  cp -a "$cache/base" "$pristine.new"
  if [ "$#" -gt 0 ]; then
    (run_in_root "$pristine.new" DEBIAN_FRONTEND=noninteractive sh -c '
      apt-get update -qq &&
      apt-get install -y -qq --no-install-recommends "$@" >/dev/null &&
      apt-get clean' sh "$@") >"$cache/$name.log" 2>&1 || {
      tail -n 20 "$cache/$name.log" >&2
      die "installing $wanted into the Debian root failed (log: $cache/$name.log)"
    }
  fi
  rm -rf "$pristine.new"/var/lib/apt/lists/*
  mv "$pristine.new" "$pristine"
  echo "$wanted" >"$stamp"
}

copy() {
  require_root
  local cache=$1 name=$2 scratch=$3
  [ -f "$cache/$name.stamp" ] || die "no Debian root $cache/$name: prepare it first"
  # Not while another test makes the pristine root anew.
  exec 9>"$cache/.lock"
  flock -s 9
  rm -rf "$scratch"
  mkdir -p "$(dirname "$scratch")"
  cp -a "$cache/$name" "$scratch"
}

command=${1:-}
[ "$#" -gt 0 ] && shift
case "$command" in
  prepare) [ "$#" -ge 2 ] || die "usage: debian_root.sh prepare <cache directory> <name> [package...]"
    prepare "$@" ;;
  copy) [ "$#" -eq 3 ] || die "usage: debian_root.sh copy <cache directory> <name> <scratch root>"
    copy "$@" ;;
  run) [ "$#" -ge 2 ] ||
      die "usage: debian_root.sh run [--bind <directory>]... <root> [VARIABLE=value...] <command> [argument...]"
    run_in_root "$@" ;;
  *) die "usage: debian_root.sh prepare|copy|run ..." ;;
esac
