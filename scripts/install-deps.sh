#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# `install-deps.sh packaging` adds the tools scripts/package.sh builds and
# checks the Debian package with; `install-deps.sh cross` the cross compilers
# and qemu-user that scripts/test-cross.sh builds and runs the other
# machines' programs with.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-image-formats-plugins libgl-dev xvfb xauth x11-utils clang libclang-rt-dev
          imagemagick clang-format zlib1g-dev)
# The picture library reads and writes the pictures of other programs through these.
packages+=(libpng-dev libjpeg62-turbo-dev libtiff-dev libwebp-dev libgif-dev)
# The Python package: pybind11 and Debian's python3 with numpy, pytest and
# Dask's distributed (tessaran.distributed and its cluster test), and
# matplotlib for the plots of the example notebook (docs/python-tour.ipynb).
packages+=(python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-distributed python3-matplotlib)
# The codecs 'tessaran-cli rd' compares with, its chart (PLplot's cairo
# driver writes PNG without a display), and scikit-image, which the SSIM
# test checks against.
packages+=(libavif-dev libplplot-dev plplot-driver-cairo python3-skimage)
# help2man writes tessaran-cli's manual page at build time.
packages+=(help2man)
# The application's end-to-end test runs under a window manager with a
# notification area and closes the program through the window manager.
packages+=(openbox trayer wmctrl)
if [ "${1:-}" = packaging ]; then
  packages+=(appstream desktop-file-utils dpkg-dev file lintian man-db)
fi
if [ "${1:-}" = cross ]; then
  packages+=(g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu qemu-user debian-archive-keyring)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
