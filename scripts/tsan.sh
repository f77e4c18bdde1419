#!/usr/bin/env bash
# Builds everything with ThreadSanitizer into build-tsan (or $BUILD_DIR) and
# runs the concurrency tests (every test whose name contains "Concurrent")
# under it. Extra arguments go to ctest (e.g. -R Cache to pick others).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-tsan}

bash "$root/scripts/install-deps.sh"
BUILD_DIR=$build bash "$root/scripts/build.sh" -DYQ_SANITIZE=thread -DYQ_BUILD_BENCH=OFF

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/runtime"
chmod 700 "$sandbox/runtime"
export HOME=$sandbox/home XDG_CONFIG_HOME=$sandbox/config XDG_RUNTIME_DIR=$sandbox/runtime
export QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96
# A report fails the test instead of only printing.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"
cd "$build"
if [ $# -eq 0 ]; then
  set -- -R Concurrent
fi
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" \
  ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
