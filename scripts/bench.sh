#!/usr/bin/env bash
# Builds everything and runs every benchmark (not part of the tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release
for b in "$build"/bin/*_bench; do
  echo "== $(basename "$b")"
  xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "$b" "$@"
done
