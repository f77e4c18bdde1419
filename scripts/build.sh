#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR) with all cores
# (or $JOBS jobs).
# Extra arguments go to CMake's configure step (e.g. -DYQ_SANITIZE=thread).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
