#!/usr/bin/env bash
# The test suite again under AddressSanitizer with UndefinedBehaviorSanitizer,
# and the threaded tests (encoder protocol, worker) under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# The Python module is left out: a sanitized extension cannot load into the
# system's Python, which carries no sanitizer runtime.
BUILD_DIR=build-asan BUILD_TYPE=RelWithDebInfo scripts/build.sh -DTESSARAN_SANITIZE=address,undefined \
  -DTESSARAN_BUILD_BENCH=OFF -DTESSARAN_BUILD_PYTHON=OFF -DTESSARAN_WERROR=ON
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --timeout 1200 -j "$jobs" -LE 'gui|e2e'
# Qt keeps some of its own objects (styles, platform plugin data) until the
# process ends, which the leak checker reports; the windows' tests and the
# program's end-to-end test run with every other check on. The end-to-end
# test's long job is smaller here, since this build searches many times slower.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 TESSARAN_E2E_LONG_SIDE=640 \
  ctest --test-dir build-asan --output-on-failure --timeout 1200 -j "$jobs" -L 'gui|e2e'

BUILD_DIR=build-tsan BUILD_TYPE=RelWithDebInfo scripts/build.sh -DTESSARAN_SANITIZE=thread \
  -DTESSARAN_BUILD_BENCH=OFF -DTESSARAN_BUILD_PYTHON=OFF -DTESSARAN_WERROR=ON
threaded='(Protocol|Thread|Worker|Pause|Stop)'
# The checkpoint round trips encode the same picture dozens of times, which
# takes minutes under this sanitizer; they test results, not threads, and run
# in the plain and the address-sanitizer builds. So do the grouped pause
# tables' runs on one thread, which have no other thread to race with, and
# on fifteen, which the runs on three and seven cover at a fraction of the
# time on a small machine.
not_threaded='EncoderCheckpoints|QuadtreeCheckpoints|GroupedProtocol.*/.*_(1thread|15threads)$'
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure --timeout 1200 -j "$jobs" -R "$threaded" -E "$not_threaded" -LE gui
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan-qt.supp \
  ctest --test-dir build-tsan --output-on-failure --timeout 1200 -j "$jobs" -R "$threaded" -L gui
