#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=${BUILD_DIR:-build}
if [ -x "$build/shell/tessaran" ]; then
  exec "$build/shell/tessaran" "$@"
elif [ -x "$build/cli/tessaran-cli" ]; then
  exec "$build/cli/tessaran-cli" "$@"
else
  # Until the tools exist: a demonstration of the decoding step.
  exec "$build/bench/decode_bench"
fi
