#!/usr/bin/env bash
# Builds the Debian package from a Release build configured for /usr and
# checks its contents and lintian's verdict. Then, in a throwaway Debian root
# (debian_root.sh), never on this machine: installs it with apt, starts the
# installed program, removes and purges it. This machine's own package state
# must be the same afterwards. Needs root for the Debian root. Run inside
# with_xvfb.sh: the program in the root reaches its X server through the
# server's abstract socket.
#
# usage: package_test.sh <source directory> <work directory> <application id>
#                        <cache directory of Debian roots>
set -euo pipefail
source_dir=$1 work=$2 app_id=$3 root_cache=$4
mkdir -p "$work"
work=$(realpath "$work")
output=$work/output
mkdir -p "$output"
source "$source_dir/tests/e2e/window_helpers.sh"
debian_root=$source_dir/tests/debian_root.sh
give_up() { fail "$@"; finish "$output"; }

host_packages() { dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort; }
host_packages >"$work/host-packages-before"

cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr -DBRIMO_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" >/dev/null
rm -f "$work"/build/*.deb
(cd "$work/build" && cpack -G DEB >/dev/null)
package=$(ls "$work"/build/brimo_*.deb)
package_name=$(basename "$package")

contents=$(dpkg-deb -c "$package")
libdir=$(cmake -LA -N "$work/build" 2>/dev/null | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')
driver=/usr/$libdir/brimo/libzkbrimo.so
for file in usr/bin/brimo usr/bin/brimo-io "${driver#/}" "usr/$libdir/brimo/simulated/libzkbrimo.so" \
    "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
    "usr/share/icons/hicolor/16x16/apps/$app_id.png" "usr/share/icons/hicolor/32x32/apps/$app_id.png" \
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg" usr/share/man/man1/brimo.1.gz \
    usr/share/man/man1/brimo-io.1.gz usr/share/bash-completion/completions/brimo-io \
    usr/share/doc/brimo/copyright usr/share/doc/brimo/changelog.gz; do
  grep -q " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
[ "$(dpkg-deb -f "$package" Version)" = 1.0.0.5 ] || fail "the package's version is not 1.0.0.5"
dpkg-deb -f "$package" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt"

# lintian unpacks what it checks, so it runs unprivileged, on a copy of the
# package in a directory of its own: the build tree may lie where only root
# can enter. Its informational notes are shown; an error or a warning fails.
unprivileged=()
[ "$(id -u)" -ne 0 ] || unprivileged=(setpriv --reuid=nobody --regid=nogroup --clear-groups
  env HOME=/nonexistent)
lintian_work=$(mktemp -d)
trap 'rm -rf "$lintian_work"' EXIT
chmod 755 "$lintian_work"
cp "$package" "$lintian_work/"
echo "lintian $(lintian --version | sed 's/^Lintian v//') on $package_name:"
lintian_status=0
(cd "$lintian_work" && "${unprivileged[@]}" lintian --display-info --fail-on error,warning \
  "$package_name") || lintian_status=$?
[ "$lintian_status" -eq 0 ] || give_up "lintian found errors or warnings in the package"
echo "lintian: no error, no warning"

# A pristine Debian root holding the package's dependencies (the first of
# each set of alternatives), then a scratch copy of it for this run.
dependencies=$(dpkg-deb -f "$package" Depends | tr ',' '\n' |
  sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep .)
start=$SECONDS
# shellcheck disable=SC2086  # one package name per word
"$debian_root" prepare "$root_cache" brimo-dependencies $dependencies ||
  give_up "could not prepare the Debian root for the package test"
echo "Debian root ready in $((SECONDS - start)) s"
root=$work/root
"$debian_root" copy "$root_cache" brimo-dependencies "$root"
in_root() { "$debian_root" run "$root" "$@"; }
package_status() { in_root dpkg-query -W -f='${Status}' brimo 2>/dev/null || true; }
# apt-get in the root, which has the package's dependencies and no network.
apt_in_root() {
  in_root DEBIAN_FRONTEND=noninteractive apt-get "$@" >>"$output/apt.log" 2>&1 ||
    give_up "apt-get $* failed in the Debian root: $(tail -n 5 "$output/apt.log")"
}

cp "$package" "$root/root/"
rm -f "$output/apt.log"
apt_in_root install -y -q --no-install-recommends "/root/$package_name"
[ "$(package_status)" = "install ok installed" ] || give_up "after apt-get install: $(package_status)"
in_root dpkg -L brimo >"$work/package-files"

# The port helper: a system group brimo, root:brimo with mode 0750 (or what
# an administrator's dpkg-statoverride says), and the capability.
helper=/usr/$libdir/brimo/brimo-port-helper
expect_helper() {  # <owner and mode> <after what>
  local gid owner_and_mode capabilities
  gid=$(in_root getent group brimo | cut -d: -f3 || true)
  { [ -n "$gid" ] && [ "$gid" -lt 1000 ]; } || fail "after $2: no system group brimo ($gid)"
  owner_and_mode=$(in_root stat -c '%U:%G %a' "$helper")
  [ "$owner_and_mode" = "$1" ] || fail "after $2: the port helper is $owner_and_mode, not $1"
  capabilities=$(in_root getcap "$helper")
  [[ "$capabilities" == *cap_sys_rawio=ep* ]] ||
    fail "after $2: the port helper holds '$capabilities', not cap_sys_rawio=ep"
}
expect_helper "root:brimo 750" "apt-get install"

# Where the file system cannot hold capabilities (here: setcap fails as it
# then does), configuring goes on and says what to do.
setcap_path=$(in_root sh -c 'command -v setcap')
in_root sh -c "mv $setcap_path $setcap_path.real &&
  printf '#!/bin/sh\necho \"Failed to set capabilities on file\" >&2\nexit 1\n' >$setcap_path &&
  chmod 755 $setcap_path"
status=0
said=$(in_root /var/lib/dpkg/info/brimo.postinst configure 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "configuring failed (status $status) where setcap cannot work"
[[ "$said" == *"could not be given the capability"*"setcap cap_sys_rawio=ep $helper"* ]] ||
  fail "configuring where setcap cannot work said: $said"
in_root mv "$setcap_path.real" "$setcap_path"
"$source_dir/tests/runpath_test.sh" "$root/usr/bin/brimo" "$root/usr/$libdir/brimo" >/dev/null ||
  fail "an installed file of the package makes the loader search a relative directory"
[ "$(in_root /usr/bin/brimo --version)" = "brimo 1.00.0005" ] ||
  fail "the installed program does not give its version without a display"
# brimo-io, installed beside it, binds the driver as the window does: here
# the simulated I/O space named in LD_LIBRARY_PATH, whose parallel port's
# status reads DF.
[ "$(in_root /usr/bin/brimo-io --version)" = "brimo-io 1.00.0005" ] ||
  fail "the installed brimo-io does not give its version"
read_status=$(in_root LD_LIBRARY_PATH="/usr/$libdir/brimo/simulated" /usr/bin/brimo-io read 0x379 2>&1 ||
  true)
[ "$read_status" = "&HDF" ] ||
  fail "the installed brimo-io read '$read_status' from the simulated parallel port's status"

# The installed program starts, binds the installed hardware driver through
# its RUNPATH on the first read, and ends with Exit. Whether this machine
# grants port access or not, the read is either made or refused by that
# driver, in its own words.
start_brimo "$debian_root" run "$root" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
  XDG_RUNTIME_DIR=/tmp/runtime sh -c 'mkdir -m 700 /tmp/runtime && exec /usr/bin/brimo'
# The root's first process is the program; seen from here it is the child of
# unshare, and its maps name the files of the root by their paths here.
program_pid=$(pgrep -P "$brimo_pid")
import -window "$window" "$output/installed-brimo.png"
expect_box alt+a '&H300'
xdotool key alt+r
if wait_for_message_box; then
  message=$(message_box_text)
  close_message_box
  echo "the installed program said: $message"
  [[ "$message" != *"could not be loaded"* ]] || fail "the installed driver was not found: $message"
fi
grep -q " $root$driver\$" "/proc/$program_pid/maps" ||
  fail "the installed program did not bind $driver"
xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"

# Removed, the package leaves nothing but its conffiles, which purging takes
# too. This package puts nothing under /etc, so it has none, and dpkg
# forgets it on removal already; so it is installed once more to be purged.
conffiles=$(in_root dpkg-query -W -f='${Conffiles}\n' brimo | awk '{ print $1 }')
expect_files_gone() {  # <after what> <files kept>
  while read -r file; do
    if grep -qxF "$file" <<<"$2"; then
      [ -f "$root$file" ] || fail "after $1: the conffile $file is gone"
    elif [ -e "$root$file" ] && [ ! -d "$root$file" ]; then
      fail "after $1: $file is still there"
    fi
  done <"$work/package-files"
  for directory in "/usr/$libdir/brimo" /usr/share/doc/brimo; do
    [ ! -e "$root$directory" ] || fail "after $1: $directory is still there"
  done
}
apt_in_root remove -y -q brimo
expect_files_gone "apt-get remove" "$conffiles"
expected_status=$([ -n "$conffiles" ] && echo "deinstall ok config-files" || true)
[ "$(package_status)" = "$expected_status" ] ||
  fail "after apt-get remove, dpkg gives the package's status as '$(package_status)', not '$expected_status'"

in_root dpkg-statoverride --add root root 0700 "$helper"
apt_in_root install -y -q --no-install-recommends "/root/$package_name"
expect_helper "root:root 700" "apt-get install under a dpkg-statoverride"
apt_in_root purge -y -q brimo
expect_files_gone "apt-get purge" ""
if in_root dpkg -s brimo >/dev/null 2>&1; then fail "after purge, dpkg -s still knows brimo"; fi
if in_root dpkg -L brimo >/dev/null 2>&1; then fail "after purge, dpkg -L still lists brimo"; fi
left=$(find "$root" -xdev -name '*brimo*' ! -path "$root/root/$package_name" ! -path "$root/var/log/*")
[ -z "$left" ] || fail "after purge, these are left: $left"

# This machine's own packages are as they were.
host_packages >"$work/host-packages-after"
diff "$work/host-packages-before" "$work/host-packages-after" >&2 ||
  fail "this machine's package state changed during the test"
[ "$failures" -gt 0 ] || rm -rf "$root"
finish "$output"
