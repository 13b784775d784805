#!/usr/bin/env bash
# Installs what is missing, builds Brimo with warnings as errors and runs
# every test. Tests with windows start X servers of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" googletest libgtest-dev xvfb xdotool xclip \
  openbox x11-utils \
  imagemagick locales desktop-file-utils appstream qemu-system-x86 busybox-static libcap2-bin \
  file dpkg-dev clang libclang-rt-14-dev debootstrap debian-archive-keyring lintian man-db procps \
  devscripts git

# The kernel the port hardware tests boot in QEMU: Debian's cloud kernel,
# unpacked from its package, not installed.
kernel=.cache/vmlinuz-cloud-amd64
if [ ! -s "$kernel" ]; then
  image=$(apt-cache depends linux-image-cloud-amd64 2>/dev/null |
    sed -n 's/.*Depends: \(linux-image-[^ ]*-cloud-amd64\)$/\1/p' | head -n 1)
  if [ -z "$image" ]; then
    "${SUDO[@]}" apt-get update -qq
    image=$(apt-cache depends linux-image-cloud-amd64 |
      sed -n 's/.*Depends: \(linux-image-[^ ]*-cloud-amd64\)$/\1/p' | head -n 1)
  fi
  download=$(mktemp -d)
  (cd "$download" && apt-get download "$image" 2>/dev/null)
  dpkg-deb -x "$download"/*.deb "$download/root"
  mkdir -p .cache
  cp "$download"/root/boot/vmlinuz-* "$kernel"
  rm -rf "$download"
fi

# Both suites run, whatever the first gave; then a summary of both decides.
linux=0 windows=0
{ cmake -S . -B build -G Ninja -DBRIMO_BUILD_TESTS=ON -DBRIMO_WARNINGS_AS_ERRORS=ON >/dev/null &&
  cmake --build build && ctest --test-dir build --output-on-failure -j "$(nproc)"; } || linux=$?
bash scripts/test-windows.sh || windows=$?
verdict() { [ "$1" -eq 0 ] && echo "passed" || echo "FAILED (status $1)"; }
echo "Linux suite: $(verdict "$linux"); Windows suite: $(verdict "$windows")"
[ "$linux" -eq 0 ] && [ "$windows" -eq 0 ]
