#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each one, from the corpus the project
# makes, for SECONDS seconds or ten million inputs (default 1800).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-1800}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_read_picture fuzz_read_compressed fuzz_read_checkpoint fuzz_read_quadtree fuzz_open_file fuzz_read_foreign)

build=build-fuzz
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARAN_BUILD_FUZZ=ON \
  -DTESSARAN_SANITIZE=address,undefined -DTESSARAN_BUILD_TESTS=OFF -DTESSARAN_BUILD_BENCH=OFF \
  -DTESSARAN_BUILD_GUI=OFF
cmake --build "$build" --target fuzz_make_corpus "${targets[@]}"

work=$build/fuzz-work
"$build/fuzz/fuzz_make_corpus" "$work/seeds"
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  cp -n "$work/seeds/$t/"* "$work/$t/" 2>/dev/null || true
  echo "== $t"
  # The picture library runs with the program's pixel bound and a memory
  # budget of 1 GiB (set in the target), so its limit is above that.
  limit=64
  [ "$t" = fuzz_read_foreign ] && limit=2048
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$build/fuzz/$t" -runs=10000000 -max_total_time="$seconds" \
    -malloc_limit_mb=$limit -rss_limit_mb=$((limit + 1024)) -timeout=10 -print_final_stats=1 -artifact_prefix="$work/$t-" "$work/$t" 2>&1 |
    grep -E '^(Done|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' || true
done
