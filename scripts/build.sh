#!/usr/bin/env bash
# Configures and builds the project into build/ (or $BUILD_DIR). cmake's
# configure output stays visible: what it found and what it stopped on.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build" --parallel "$(nproc)"
