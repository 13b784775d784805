# What the run and test scripts share. Sourced.

# Root's commands run directly for root, through sudo for anyone else.
SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)

# Installs the Debian packages named as arguments that are not installed yet.
install_missing_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# What building the program needs.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libx11-dev
  fonts-dejavu-core)

# What cross-compiling the Windows program needs.
WINDOWS_BUILD_PACKAGES=(cmake ninja-build g++-mingw-w64-i686 mingw-w64-i686-dev
  binutils-mingw-w64-i686)
