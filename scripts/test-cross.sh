#!/usr/bin/env bash
# usage: scripts/test-cross.sh [--ci] ARCH...   (aarch64, s390x, i686; all three when none)
#
# The same files on other machines: for each ARCH, cross-builds the core, the
# tests and tessaran-cli (no GUI) with Debian's cross compiler, runs the core
# tests and the command-line tool's end-to-end test under qemu-user (i686:
# on this x86-64 kernel itself), compares the files of a small table of
# encodings and decodings with those of the native build's tessaran-cli
# (${BUILD_DIR:-build}, which scripts/test.sh builds first), and resumes on
# ARCH a job the native tool stopped part-way, and natively one stopped on
# ARCH. Each step says how long it took.
#
# --ci keeps to what proves the files the same on ARCH, and builds only the
# programs that takes: on every ARCH the golden files, the file formats, the
# pictures of other programs, the table (small on s390x, whose emulator is the
# slowest) and the checkpoints across machines; on aarch64 and i686, whose
# kernels differ from the plain ones, also the kernels' and encoders'
# differential tables and the end-to-end test.
#
# The architecture's packages that the build needs are fetched with apt-get
# download, from the Debian release of the host (TESSARAN_DEBIAN_MIRROR,
# default http://deb.debian.org/debian, and its security archive), with an
# apt state of its own in the build tree, and unpacked with dpkg-deb -x into
# ${BUILD_DIR:-build}/cross/ARCH/sysroot: the host's packages, its apt
# sources and its apt state stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native_build=${BUILD_DIR:-build}
native_cli=$root/$native_build/cli/tessaran-cli
ci=0
if [ "${1:-}" = --ci ]; then
  ci=1
  shift
fi
[ $# -gt 0 ] || set -- aarch64 s390x i686
jobs=$(nproc)
# Tests left to the native run, which say nothing of a machine's arithmetic
# and are slow under emulation: the encoders' pause, stop and checkpoint
# protocol (EncoderProtocol, EncoderWorker, EncoderCheckpoints and the
# quadtree's QuadtreeProtocol), the command-line tool's random interruptions,
# its file-name and stream rules, its encodings in parts, quadtree runs (the
# quadtree's differential table stays) and its rate-distortion runs (whose
# chart needs PLplot, not in the sysroot), the odd-sized pictures (the
# reference encoders' half minute, many times over) and the rerun with the
# plain kernels forced. TESSARAN_CROSS_EXCLUDE='^$' runs every test.
cross_excluded=${TESSARAN_CROSS_EXCLUDE:-'EncoderProtocol|EncoderWorker|EncoderCheckpoints|QuadtreeProtocol|cli_random_kill|cli_rd|cli_streams_and_names|cli_files_kept|cli_quadtree|cli_parts|OddSizedPictures|^plain_kernels\.'}

# --ci: the test programs built, and the tests run, on every ARCH; more on
# those whose kernels or word size differ from the native build's.
ci_programs=(golden_files_test compressed_file_test quadtree_file_test checkpoint_test checkpoint_pair_test
             decode_test bmp_test tiff_test external_files_test block_model_test foreign_pictures_test)
# Test suites by name (a parameterised one after its instantiation's).
ci_suites='GoldenFiles|GoldenTsi|GoldenTsq|CompressedFile|QuadtreeFile|Checkpoint|CheckpointPair|Decoder|Bmp|Tiff'
ci_suites+='|ReadPicture|ConvertedFiles|ForeignPictures|PngOut|HostilePictures'
ci_suites+='|ApplyIsometry|BlockGrid|Downsample|Quantisation|RoundHalfAway|TransformArrays'
# The kernels against the plain ones, the encoders against the reference
# loops on small pictures, and the end-to-end test.
ci_exact_programs=(encode_equivalence_test encode_reference_test classify_test tessaran-cli)
ci_exact_suites='|EncoderEquivalence|Dot8|TurnSpectrum|Kernels|EncoderFit|McGenerator|ClassifyBlock'
ci_tests() { echo "^([A-Za-z]+/)?($1)\\.${2:+|^$2\$}"; }
# The reference encoders on pictures of 257 x 263 take minutes under emulation.
ci_excluded='OddSizedPictures'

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
mirror=${TESSARAN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# apt-get, three times at most, 20 seconds apart: a mirror may be busy.
fetch() {
  local attempt
  for attempt in 1 2 3; do
    if apt-get "$@"; then return 0; fi
    [ $attempt = 3 ] || sleep 20
  done
  return 1
}
unpack_sysroot() {
  local debian_arch=$1 dir=$2
  local apt=$dir/apt
  if [ "$(cat "$dir/sysroot/.complete" 2>/dev/null)" = "${sysroot_packages[*]}" ]; then return; fi
  # The host's release: the cross compilers' C library is of the same one.
  local release
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$release" ] || [ ! -r /usr/share/keyrings/debian-archive-keyring.gpg ]; then
    echo "test-cross.sh: the sysroots are made of Debian's packages: this host names no Debian release" \
      "(VERSION_CODENAME in /etc/os-release) or has no debian-archive-keyring" >&2
    return 1
  fi
  rm -rf "$dir/sysroot" "$apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs" "$apt/sources.list.d" "$dir/sysroot"
  : > "$apt/status"
  local key=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "deb [arch=$debian_arch signed-by=$key] $mirror $release main"
    echo "deb [arch=$debian_arch signed-by=$key] $mirror $release-updates main"
    echo "deb [arch=$debian_arch signed-by=$key] ${TESSARAN_DEBIAN_SECURITY:-${mirror%/debian}/debian-security} $release-security main"
  } > "$apt/sources.list"
  local options=(-o "APT::Architecture=$debian_arch" -o "APT::Architectures=$debian_arch"
                 -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status" -o "Dir::Cache=$apt/cache"
                 -o "APT::Sandbox::User=root" -o "Acquire::Retries=3")
  # An index that cannot be fetched is an error, not a warning.
  if ! fetch "${options[@]}" -qq --error-on=any update || ! ls "$apt/lists" | grep -q '_Packages'; then
    echo "test-cross.sh: cannot read the $debian_arch package lists of $mirror ($release): is there a network?" \
      "(TESSARAN_DEBIAN_MIRROR names another mirror)" >&2
    return 1
  fi
  local packages
  packages=$(apt-cache "${options[@]}" depends --recurse --no-recommends --no-suggests --no-conflicts \
               --no-breaks --no-replaces --no-enhances "${sysroot_packages[@]}" |
             grep '^[a-z0-9]' | grep -Ev "$toolchain_packages" | sort -u)
  if [ -z "$packages" ]; then
    echo "test-cross.sh: the $debian_arch package lists of $mirror ($release) hold none of ${sysroot_packages[*]}" >&2
    return 1
  fi
  # shellcheck disable=SC2086
  if ! (cd "$apt/debs" && fetch "${options[@]}" download -qq $packages); then
    echo "test-cross.sh: cannot download the $debian_arch packages from $mirror: is there a network?" >&2
    return 1
  fi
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

# The files of a table against the native build's: every file the table
# holds (a small table holds fewer) must be there and the same.
same_table() {
  local native=$1 other=$2 f same=0
  for f in "$other"/*; do
    if ! cmp -s "$f" "$native/${f##*/}"; then
      echo "test-cross.sh: ${f##*/} differs from the native build's ($native)" >&2
      same=1
    fi
  done
  [ -n "$(ls "$other")" ] && return $same
}

# A checkpoint written part-way by one tool and resumed by the other: the
# file of an uninterrupted native run, the encoding seconds aside. The writer
# takes the plain kernels and one thread, so that it is still searching when
# its first checkpoint with a row done is there, and is interrupted then.
checkpoint_across() {
  local writer=$1 resumer=$2 out=$3 code
  rm -rf "$out" && mkdir -p "$out" && cd "$out"
  timeout 300 "$native_cli" sample source.bmp >/dev/null
  timeout 300 "$native_cli" encode source.bmp whole.tsi --method classical --quiet >/dev/null
  TESSARAN_KERNEL=plain timeout 300 "$writer" encode source.bmp cut.tsi --method classical --threads 1 --quiet \
    --checkpoint job.tmp --checkpoint-every 1 >/dev/null 2>writer.txt &
  local pid=$!
  # Stopped once its checkpoint holds a row done, or after five minutes.
  for _ in $(seq 1 3000); do
    [ -s job.tmp ] && "$native_cli" info job.tmp --json 2>/dev/null | grep -q '"resumeRow":[1-9]' && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  kill -INT $pid 2>/dev/null || true
  code=0
  wait $pid || code=$?
  cd "$root"
  if [ $code != 130 ]; then
    echo "test-cross.sh: the job to stop part-way exited $code, not 130: $(head -c 300 "$out/writer.txt")" >&2
    return 1
  fi
  (cd "$out" && timeout 600 "$resumer" info job.tmp --json | grep -o '"resumeRow":[0-9]*' &&
     timeout 600 "$resumer" resume job.tmp resumed.tsi --quiet >/dev/null) || return 1
  cmp -s <(head -c 12 "$out/whole.tsi") <(head -c 12 "$out/resumed.tsi") &&
    cmp -s <(tail -c +17 "$out/whole.tsi") <(tail -c +17 "$out/resumed.tsi")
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
  # i686 programs run on this kernel itself, which must take 32-bit ones.
  if [ $arch = i686 ] && ! /usr/i686-linux-gnu/lib/ld-linux.so.2 --help >/dev/null 2>&1; then
    echo "test-cross.sh: this kernel runs no 32-bit x86 programs (no IA32 emulation): i686 cannot be tested" >&2
    failed+=("i686: no 32-bit programs on this kernel")
    continue
  fi
  programs=()
  tests=''
  table=${TESSARAN_CROSS_TABLE:-full}
  if [ $ci = 1 ]; then
    programs=("${ci_programs[@]}")
    if [ $arch = s390x ]; then
      table=small
      programs+=(tessaran-cli)
      tests=$(ci_tests "$ci_suites")
    else
      programs+=("${ci_exact_programs[@]}")
      tests=$(ci_tests "$ci_suites$ci_exact_suites" cli_end_to_end)
    fi
  fi

  step "$arch: sysroot"
  if ! unpack_sysroot $debian_arch "$dir"; then
    failed+=("$arch: no sysroot")
    continue
  fi
  done_step

  step "$arch: configure and build"
  cmake -S . -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$arch.cmake" -DTESSARAN_SYSROOT="$dir/sysroot" \
    -DTESSARAN_BUILD_GUI=OFF -DTESSARAN_BUILD_BENCH=OFF -DTESSARAN_BUILD_PYTHON=OFF -DTESSARAN_WERROR=ON \
    >/dev/null
  if [ ${#programs[@]} -gt 0 ]; then
    cmake --build "$dir/build" --parallel "$jobs" --target "${programs[@]}"
  else
    cmake --build "$dir/build" --parallel "$jobs"
  fi
  done_step

  step "$arch: tests under emulation"
  if [ -n "$tests" ]; then
    selection=(-R "$tests" -E "$ci_excluded")
  else
    selection=(-L 'core|cli' -E "$cross_excluded")
  fi
  if ! ctest --test-dir "$dir/build" --output-on-failure --timeout 600 -j "$jobs" "${selection[@]}"; then
    failed+=("$arch: tests")
  fi
  done_step

  step "$arch: the table's files against the native build's"
  TESSARAN_CROSS_TABLE=$table write_table "$dir/build/emulated/tessaran-cli" "$dir/table"
  if ! same_table "$root/$native_build/cross/native-table" "$dir/table"; then
    failed+=("$arch: files differ from the native build's")
  fi
  done_step

  step "$arch: a checkpoint stopped on one machine and resumed on the other"
  if ! checkpoint_across "$native_cli" "$dir/build/emulated/tessaran-cli" "$dir/checkpoint-from-native"; then
    failed+=("$arch: the native build's checkpoint resumed otherwise")
  fi
  if ! checkpoint_across "$dir/build/emulated/tessaran-cli" "$native_cli" "$dir/checkpoint-to-native"; then
    failed+=("$arch: its checkpoint resumed otherwise by the native build")
  fi
  done_step
done

if [ ${#failed[@]} -gt 0 ]; then
  printf 'test-cross.sh: FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "test-cross.sh: $* passed"
