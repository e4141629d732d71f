#!/usr/bin/env bash
# usage: scripts/test-cross.sh ARCH...   (aarch64, s390x, i686; all three when none)
#
# The same files on other machines: for each ARCH, cross-builds the core, the
# tests and tessaran-cli (no GUI) with Debian's cross compiler, runs the core
# tests and the command-line tool's end-to-end test under qemu-user (i686:
# on this x86-64 kernel itself), and compares the files of a small table of
# encodings and decodings with those of the native build's tessaran-cli
# (${BUILD_DIR:-build}, which scripts/test.sh builds first). Each step says
# how long it took.
#
# The architecture's packages that the build needs are fetched with apt-get
# download (from a package list of that architecture kept in the build tree)
# and unpacked with dpkg-deb -x into ${BUILD_DIR:-build}/cross/ARCH/sysroot:
# the host's packages and its apt state stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native_build=${BUILD_DIR:-build}
native_cli=$root/$native_build/cli/tessaran-cli
[ $# -gt 0 ] || set -- aarch64 s390x i686
jobs=$(nproc)
# Tests left to the native run, which say nothing of a machine's arithmetic
# and are slow under emulation: the encoders' pause, stop and checkpoint
# protocol (EncoderProtocol, EncoderWorker, EncoderCheckpoints and the
# quadtree's QuadtreeProtocol), the command-
# line tool's random interruptions, its file-name and stream rules, its
# encodings in parts,
# quadtree runs (the quadtree's differential table stays) and its
# rate-distortion runs (whose chart needs PLplot, not in the sysroot), the
# odd-sized pictures (the reference encoders' half minute, many times over)
# and the rerun with the plain kernels forced. TESSARAN_CROSS_EXCLUDE='^$'
# runs every test.
cross_excluded=${TESSARAN_CROSS_EXCLUDE:-'EncoderProtocol|EncoderWorker|EncoderCheckpoints|QuadtreeProtocol|cli_random_kill|cli_rd|cli_streams_and_names|cli_files_kept|cli_quadtree|cli_parts|OddSizedPictures|^plain_kernels\.'}

scripts/install-deps.sh cross

step_start=0
step() { step_start=$(date +%s); echo "== $*"; }
done_step() { echo "   ($(($(date +%s) - step_start)) s)"; }

# The architecture's Debian packages: arch name, packages, then unpacked.
# GoogleTest and zlib, and the image libraries of the pictures of other
# programs, with what they need in turn on that architecture, less what
# Debian's cross compiler brings (the C and C++ libraries).
sysroot_packages=(libgtest-dev libgmock-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libwebp-dev
                  libgif-dev)
toolchain_packages='^(libc6|libc6-dev|libc-dev-bin|linux-libc-dev|libcrypt1|libcrypt-dev|libnsl2|libnsl-dev|libtirpc3|libtirpc-dev|libtirpc-common|libgcc-s1|libstdc\+\+6|gcc-[0-9]+-base|libgssapi-krb5-2|libkrb5-3|libk5crypto3|libkrb5support0|libcom-err2|libkeyutils1|libssl3|rpcsvc-proto|debconf|perl-base|dpkg|tar)$'
unpack_sysroot() {
  local debian_arch=$1 dir=$2
  local apt=$dir/apt
  if [ "$(cat "$dir/sysroot/.complete" 2>/dev/null)" = "${sysroot_packages[*]}" ]; then return; fi
  rm -rf "$dir/sysroot" "$apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs" "$dir/sysroot"
  : > "$apt/status"
  local options=(-o "APT::Architecture=$debian_arch" -o "APT::Architectures=$debian_arch"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status" -o "Dir::Cache=$apt/cache"
                 -o "APT::Sandbox::User=root")
  apt-get "${options[@]}" update -qq
  local packages
  packages=$(apt-cache "${options[@]}" depends --recurse --no-recommends --no-suggests --no-conflicts \
               --no-breaks --no-replaces --no-enhances "${sysroot_packages[@]}" |
             grep '^[a-z0-9]' | grep -Ev "$toolchain_packages" | sort -u)
  # shellcheck disable=SC2086
  (cd "$apt/debs" && apt-get "${options[@]}" download -qq $packages)
  for deb in "$apt/debs"/*.deb; do dpkg-deb -x "$deb" "$dir/sysroot"; done
  echo "${sysroot_packages[*]}" > "$dir/sysroot/.complete"
}

# The table compared with the native build: the sample picture in two sizes
# (the second with blocks cut at both edges), each method with two pairs of
# bit widths, one job on 1 and on 3 threads, and decodes of the results.
# Writes the files into the folder given.
write_table() {
  # No step may hang the run: each has five minutes.
  local cli=(timeout 300 "$1") out=$2
  rm -rf "$out" && mkdir -p "$out" && cd "$out"
  "${cli[@]}" sample square.bmp >/dev/null
  "${cli[@]}" sample wide.bmp --width 328 --height 260 >/dev/null
  local job jobs=("square fast 5 7" "square mc 6 8" "wide fast 5 7" "wide mc 6 8")
  # TESSARAN_CROSS_TABLE=small keeps to these (for the slowest emulators).
  [ "${TESSARAN_CROSS_TABLE:-full}" = small ] ||
    jobs+=("square classical 5 7" "square fast 6 8" "square mc 5 7" "wide classical 6 8")
  for job in "${jobs[@]}"; do
    set -- $job
    "${cli[@]}" encode $1.bmp $1-$2-$3$4.tsi --method $2 --contrast $3 --brightness $4 --seed 7 --range 20 \
      --quiet >/dev/null
  done
  if [ "${TESSARAN_CROSS_TABLE:-full}" != small ]; then
    "${cli[@]}" encode square.bmp square-fast-57-t1.tsi --method fast --threads 1 --quiet >/dev/null
    "${cli[@]}" encode square.bmp square-fast-57-t3.tsi --method fast --threads 3 --quiet >/dev/null
  fi
  for f in *.tsi; do
    # The encoding seconds (bytes 12-15) differ from run to run.
    { head -c 12 "$f"; tail -c +17 "$f"; } > "${f%.tsi}.strip"
  done
  "${cli[@]}" decode square-fast-57.tsi square-decoded.bmp >/dev/null
  "${cli[@]}" decode wide-mc-68.tsi wide-decoded-double.bmp --size double --iterations 7 >/dev/null
  "${cli[@]}" decode square-mc-68.tsi square-traced.bmp --trace --reference square.bmp > square-trace.txt
  "${cli[@]}" info wide-fast-57.tsi --blocks > wide-blocks.txt
  rm -f *.tsi
  cd "$root"
}

[ -x "$native_cli" ] || { echo "test-cross.sh: no native $native_cli: run scripts/build.sh first" >&2; exit 1; }
step "native table"
write_table "$native_cli" "$root/$native_build/cross/native-table"
done_step

failed=()
for arch in "$@"; do
  case $arch in
    aarch64) debian_arch=arm64 ;;
    s390x) debian_arch=s390x ;;
    i686) debian_arch=i386 ;;
    *) echo "test-cross.sh: unknown architecture '$arch' (aarch64, s390x or i686)" >&2; exit 2 ;;
  esac
  dir=$root/$native_build/cross/$arch

  step "$arch: sysroot"
  unpack_sysroot $debian_arch "$dir"
  done_step

  step "$arch: configure and build"
  cmake -S . -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$arch.cmake" -DTESSARAN_SYSROOT="$dir/sysroot" \
    -DTESSARAN_BUILD_GUI=OFF -DTESSARAN_BUILD_BENCH=OFF -DTESSARAN_WERROR=ON \
    >/dev/null
  cmake --build "$dir/build" --parallel "$jobs"
  done_step

  step "$arch: core tests and the command-line tool's end-to-end test under qemu"
  if ! ctest --test-dir "$dir/build" --output-on-failure --timeout 600 -j "$jobs" \
       -L 'core|cli' -E "$cross_excluded"; then
    failed+=("$arch: tests")
  fi
  done_step

  step "$arch: the table's files against the native build's"
  write_table "$dir/build/emulated/tessaran-cli" "$dir/table"
  if ! diff -r "$root/$native_build/cross/native-table" "$dir/table"; then
    failed+=("$arch: files differ from the native build's")
  fi
  done_step
done

if [ ${#failed[@]} -gt 0 ]; then
  printf 'test-cross.sh: FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "test-cross.sh: $* passed"
