#!/usr/bin/env bash
# Builds everything and runs the main job: the stand-in host driving the core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
BUILD_DIR=$build bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QT_FONT_DPI=${QT_FONT_DPI:-96}
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "$build/bin/YqHost" "$@"
