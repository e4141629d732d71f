#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application on a sample
# picture the project draws, or on the file given.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=${BUILD_DIR:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to show the window on; on a machine without one, try" >&2
  echo "  xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

if [ $# -eq 0 ]; then
  sample="$PWD/$build/sample.bmp"
  "$build/cli/tessaran-cli" sample "$sample"
  set -- "$sample"
fi
exec "$build/app/tessaran" "$@"
