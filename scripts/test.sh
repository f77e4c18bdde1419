#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test under a
# virtual X server, with a private HOME and XDG folders. Exits non-zero on any
# failure. Extra arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
BUILD_DIR=$build bash "$root/scripts/build.sh" "$@"

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/data" "$sandbox/cache" "$sandbox/runtime"
chmod 700 "$sandbox/runtime"

export HOME=$sandbox/home XDG_CONFIG_HOME=$sandbox/config XDG_DATA_HOME=$sandbox/data
export XDG_CACHE_HOME=$sandbox/cache XDG_RUNTIME_DIR=$sandbox/runtime
export QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96
cd "$build"
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" \
  ctest --output-on-failure -j"$(nproc)" --timeout 600
