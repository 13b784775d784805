#!/usr/bin/env bash
# Builds the Debian package from a build configured for /usr, installs it on
# this machine with apt, starts the installed program and removes the package
# again. Needs root, or sudo without a password. Run inside with_xvfb.sh.
#
# usage: package_test.sh <source directory> <work directory> <application id>
set -euo pipefail
source_dir=$1 work=$2 app_id=$3
output=$work/output
mkdir -p "$output"
source "$source_dir/tests/e2e/window_helpers.sh"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo -n)

cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr \
  -DBRIMO_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" >/dev/null
rm -f "$work"/build/*.deb
(cd "$work/build" && cpack -G DEB >/dev/null)
package=$(ls "$work"/build/brimo_*.deb)

contents=$(dpkg-deb -c "$package")
libdir=$(cmake -LA -N "$work/build" 2>/dev/null | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')
for file in usr/bin/brimo "usr/$libdir/brimo/libzkbrimo.so" \
    "usr/$libdir/brimo/simulated/libzkbrimo.so" "usr/share/applications/$app_id.desktop" \
    "usr/share/metainfo/$app_id.metainfo.xml" "usr/share/icons/hicolor/16x16/apps/$app_id.png" \
    "usr/share/icons/hicolor/32x32/apps/$app_id.png" \
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"; do
  grep -q " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
[ "$(dpkg-deb -f "$package" Version)" = 1.0.0.5 ] || fail "the package's version is not 1.0.0.5"
dpkg-deb -f "$package" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt"

trap '"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 remove -y -qq brimo >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -qq "$package" >/dev/null

# The installed program starts, binds the installed hardware driver through
# its RUNPATH on the first read, and ends with Exit. Whether this machine
# grants port access or not, the read is either made or refused by that
# driver, in its own words.
start_brimo /usr/bin/brimo
import -window "$window" "$output/installed-brimo.png"
expect_box alt+a '&H300'
xdotool key alt+r
if wait_for_message_box; then
  message=$(message_box_text)
  close_message_box
  echo "the installed program said: $message"
  [[ "$message" != *"could not be loaded"* ]] || fail "the installed driver was not found: $message"
fi
grep -q " /usr/$libdir/brimo/libzkbrimo.so\$" "/proc/$brimo_pid/maps" ||
  fail "the installed program did not bind /usr/$libdir/brimo/libzkbrimo.so"
xdotool key alt+x
status=0; wait_for_exit || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"
finish "$output"
