#!/usr/bin/env bash
# Installs the Debian packages Quillbay needs to build, run and test, or
# only the packages named as arguments (scripts/fuzz.sh names its own).
# Idempotent: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build ccache clang-format
  nlohmann-json3-dev googletest libgtest-dev libncurses-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  xvfb xauth x11-utils webkit2gtk-driver dbus dbus-x11 imagemagick e2fsprogs
  appstream desktop-file-utils dpkg-dev file lintian
  zsh nodejs npm
  python3-venv cargo golang-go meson docker.io busybox-static
)
if (($#)); then
  packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node.js may come from outside Debian's packages; accept any node/npm on PATH.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ $p == nodejs || $p == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
