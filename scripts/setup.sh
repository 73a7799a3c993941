#!/usr/bin/env bash
# Installs the Debian packages the build needs (only the missing ones), then
# configures and builds Framewright into build/ (or the directory given).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libturbojpeg0-dev libtiff-dev libgif-dev libopenh264-dev imagemagick x264 x265 aom-tools lame twolame mediainfo python3-pil
  libde265-dev libdav1d-dev libxvidcore-dev libfaad-dev libmpg123-dev libsdl2-dev
  qt6-base-dev libgl-dev xvfb xauth sox libyuv-dev libzimg-dev pngquant clang-format-14 clang-tidy-14
  vpx-tools svt-av1 dav1d time)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

BUILD_DIR="${1:-build}"
shift || true
JOBS="${FW_JOBS:-$(nproc)}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
