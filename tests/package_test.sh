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
#                        <cache directory of Debian roots> <bench application id>
set -euo pipefail
source_dir=$1 work=$2 app_id=$3 root_cache=$4 bench_app_id=$5
mkdir -p "$work"
work=$(realpath "$work")
output=$work/output
mkdir -p "$output"
source "$source_dir/tests/e2e/window_helpers.sh"
debian_root=$source_dir/tests/debian_root.sh
give_up() { fail "$@"; finish "$output"; }

host_packages() { dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort; }
host_packages >"$work/host-packages-before"

build_package() {  # <source directory> <build directory>
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBRIMO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$2" >/dev/null
  rm -f "$2"/*.deb
  (cd "$2" && cpack -G DEB >/dev/null)
}
build_package "$source_dir" "$work/build"
package=$(ls "$work"/build/brimo_*.deb)
package_name=$(basename "$package")

# Built again from a copy of the sources made now, in other directories,
# every file with another time, as in another clone of the same commit or
# another unpacking of the same release tarball: the package is the same,
# byte for byte. A release tarball has no git history, and the copy is the
# whole tree but what builds make.
again=$work/again
rm -rf "$again" && mkdir -p "$again/source"
if [ -e "$source_dir/.git" ]; then
  (cd "$source_dir" && git -c safe.directory='*' ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      [ ! -e "$file" ] || cp --parents -- "$file" "$again/source/"
    done && cp -r .git "$again/source/")
else
  tar -C "$source_dir" --exclude='./build*' --exclude=./out --exclude=./.cache -cf - . |
    tar -C "$again/source" -xf -
fi
build_package "$again/source" "$again/build"
cmp "$package" "$again/build/$package_name" ||
  fail "two builds of the same sources in two directories gave different packages"

contents=$(dpkg-deb -c "$package")
libdir=$(cmake -LA -N "$work/build" 2>/dev/null | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')
driver=/usr/$libdir/brimo/libzkbrimo.so
policy=/etc/brimo/ports
for file in usr/bin/brimo usr/bin/brimo-io usr/bin/brimo-bench "${driver#/}" \
    "usr/$libdir/brimo/simulated/libzkbrimo.so" "usr/share/applications/$app_id.desktop" \
    "usr/share/applications/$bench_app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
    "usr/share/icons/hicolor/16x16/apps/$app_id.png" "usr/share/icons/hicolor/32x32/apps/$app_id.png" \
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg" usr/share/man/man1/brimo.1.gz \
    usr/share/man/man1/brimo-io.1.gz usr/share/man/man1/brimo-bench.1.gz \
    usr/share/man/man5/brimo-ports.5.gz \
    usr/share/bash-completion/completions/brimo-io \
    usr/share/doc/brimo/copyright usr/share/doc/brimo/changelog.gz "${policy#/}"; do
  grep -q " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
[ "$(dpkg-deb -f "$package" Version)" = 1.0.0.5 ] || fail "the package's version is not 1.0.0.5"
dpkg-deb -f "$package" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt"
# Without the plugin the window cannot start on a Wayland desktop that has
# no X server.
dpkg-deb -f "$package" Recommends | grep -qw qt6-wayland || fail "the package does not recommend qt6-wayland"
# An administrator's port policy survives upgrades.
[ "$(dpkg-deb -I "$package" conffiles)" = "$policy" ] ||
  fail "the package's conffiles are '$(dpkg-deb -I "$package" conffiles)', not $policy"

# Every binary hardened. Debian 12's own C start files carry no note of
# control-flow protection, so none of the binaries linked here can; that
# they were built with it shows in their endbr64 instructions.
unpacked=$work/unpacked
rm -rf "$unpacked" && dpkg-deb -x "$package" "$unpacked"
binaries=0
while IFS= read -r -d '' binary; do
  [ "$(head -c 4 "$binary" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
  binaries=$((binaries + 1))
  hardening-check --nocfprotection "$binary" >"$work/hardening.txt" ||
    fail "hardening-check: ${binary#"$unpacked"} is not hardened: $(grep -v ': yes' "$work/hardening.txt")"
  [ "$(objdump -d "$binary" | grep -c endbr64)" -gt 0 ] ||
    fail "${binary#"$unpacked"} was built without control-flow protection (no endbr64)"
done < <(find "$unpacked" -type f -print0)
[ "$binaries" -eq 6 ] ||
  fail "the package holds $binaries binaries, not 6 (the program, brimo-io, the bench window, two drivers, the helper)"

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
[ "$(in_root /usr/bin/brimo-bench --version)" = "brimo-bench 1.00.0005" ] ||
  fail "the installed bench does not give its version without a display"
# brimo-io, installed beside it, binds the driver as the window does: here
# the simulated I/O space named in LD_LIBRARY_PATH, whose parallel port's
# status reads F7 after reset, with the loopback plug in.
[ "$(in_root /usr/bin/brimo-io --version)" = "brimo-io 1.00.0005" ] ||
  fail "the installed brimo-io does not give its version"
# Named, it is the package's own simulated driver, wherever the package
# puts it. Standard error holds the notice that the root has no
# XDG_RUNTIME_DIR, so the space is private.
for how in "LD_LIBRARY_PATH=/usr/$libdir/brimo/simulated" "BRIMO_DRIVER=simulated"; do
  read_status=$(in_root "$how" /usr/bin/brimo-io read 0x379 2>/dev/null || true)
  [ "$read_status" = "&HF7" ] ||
    fail "the installed brimo-io with $how read '$read_status' from the simulated parallel port's status"
done
read_status=$(in_root /usr/bin/brimo-io --driver simulated read 0x379 2>/dev/null || true)
[ "$read_status" = "&HF7" ] ||
  fail "the installed brimo-io --driver simulated read '$read_status' from the simulated parallel port's status"

# The installed program starts, binds the installed hardware driver through
# its RUNPATH on the first read, and ends with Exit. Whether this machine
# grants port access or not, the read is either made or refused by that
# driver, in its own words.
start_brimo "$debian_root" run "$root" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
  XDG_RUNTIME_DIR=/tmp/runtime sh -c 'mkdir -m 700 /tmp/runtime && exec /usr/bin/brimo'
# The root's first process is the program; seen from here it is the child of
# unshare. Its maps name files by paths that depend on where the kernel
# sees them from; device and inode say which file it is.
program_pid=$(pgrep -P "$brimo_pid")
driver_id=$(stat -c '%Hd %Ld %i' "$root$driver" | awk '{ printf "%02x:%02x %s", $1, $2, $3 }')
import -window "$window" "$output/installed-brimo.png"
expect_box alt+a '&H300'
xdotool key alt+r
if wait_for_message_box; then
  message=$(message_box_text)
  close_message_box
  echo "the installed program said: $message"
  [[ "$message" != *"could not be loaded"* ]] || fail "the installed driver was not found: $message"
fi
awk -v id="$driver_id" '$4 " " $5 == id { found = 1 } END { exit !found }' \
  "/proc/$program_pid/maps" || fail "the installed program did not bind $driver"
xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"

# The port policy is a conffile. Deleted, it comes back with the command
# that the helper's message gives; an administrator's own is kept across an
# upgrade (here to the same package with a higher version).
conffiles=$(in_root dpkg-query -W -f='${Conffiles}\n' brimo | awk '{ print $1 }' | grep .)
[ "$conffiles" = "$policy" ] || fail "dpkg lists the conffiles '$conffiles', not $policy"
shipped_policy=$(cat "$root$policy")
rm "$root$policy"
in_root sh -c "cd /root && dpkg -i --force-confmiss $package_name" >>"$output/apt.log" 2>&1 ||
  fail "dpkg -i --force-confmiss $package_name failed in the Debian root"
[ "$(cat "$root$policy" 2>/dev/null)" = "$shipped_policy" ] ||
  fail "dpkg -i --force-confmiss $package_name did not restore $policy"
upgrade=$work/upgrade
rm -rf "$upgrade" && dpkg-deb -R "$package" "$upgrade"
sed -i 's/^Version: .*/Version: 1.0.0.6/' "$upgrade/DEBIAN/control"
dpkg-deb -b "$upgrade" "$root/root/brimo_1.0.0.6.deb" >/dev/null
printf '# the parallel port only\n378-37A rw\n' >"$root$policy"
apt_in_root install -y -q --no-install-recommends /root/brimo_1.0.0.6.deb
[ "$(in_root dpkg-query -W -f='${Version}' brimo)" = 1.0.0.6 ] || fail "the upgrade was not installed"
[ "$(cat "$root$policy")" = "$(printf '# the parallel port only\n378-37A rw')" ] ||
  fail "the upgrade did not keep the administrator's $policy: $(cat "$root$policy")"
rm "$root/root/brimo_1.0.0.6.deb"

# Removed, the package leaves nothing but its conffile, which purging takes
# too.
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
apt_in_root install -y -q --no-install-recommends --allow-downgrades "/root/$package_name"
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
