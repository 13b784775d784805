# What the run and test scripts share. Sourced.

# Root's commands run directly for root, through sudo for anyone else.
SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)

# Installs the Debian packages named as arguments that are not installed yet.
# One line says what; apt's and dpkg's output, thousands of lines, goes to a
# log under the build tree, shown whole if the installation fails.
install_missing_packages() {
  local missing=() log=${PACKAGE_LOG:-build/packages.log}
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  mkdir -p "$(dirname "$log")"
  echo "Installing ${missing[*]} (output in $log)"
  if ! { "${SUDO[@]}" apt-get update &&
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y --no-install-recommends \
      "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "FAIL: installing ${missing[*]} failed; the output above is in $log" >&2
    return 1
  fi
}

# What building the program needs.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libx11-dev
  libxi-dev fonts-dejavu-core)

# What cross-compiling the Windows program needs.
WINDOWS_BUILD_PACKAGES=(cmake ninja-build g++-mingw-w64-i686 mingw-w64-i686-dev
  binutils-mingw-w64-i686)
