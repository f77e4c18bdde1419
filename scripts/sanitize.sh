#!/usr/bin/env bash
# Builds everything with one sanitizer into its own folder and runs tests
# under it; any report fails the test that caused it.
#   bash scripts/sanitize.sh address   [ctest args]  -> build-asan, whole suite
#   bash scripts/sanitize.sh undefined [ctest args]  -> build-ubsan, whole suite
#   bash scripts/sanitize.sh thread    [ctest args]  -> build-tsan, whole suite
# $BUILD_DIR overrides the folder, $JOBS the build's parallel jobs; extra
# arguments go to ctest (e.g. -R Cache).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
[ $# -gt 0 ] && shift
case $kind in
address) dir=build-asan ;;
thread) dir=build-tsan ;;
undefined) dir=build-ubsan ;;
*)
  echo "usage: $0 address|thread|undefined [ctest args]" >&2
  exit 2
  ;;
esac
build=${BUILD_DIR:-$root/$dir}

bash "$root/scripts/install-deps.sh"
BUILD_DIR=$build bash "$root/scripts/build.sh" -DYQ_SANITIZE="$kind" -DYQ_BUILD_BENCH=OFF

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/data" "$sandbox/cache" "$sandbox/runtime"
chmod 700 "$sandbox/runtime"
export HOME=$sandbox/home XDG_CONFIG_HOME=$sandbox/config XDG_DATA_HOME=$sandbox/data
export XDG_CACHE_HOME=$sandbox/cache XDG_RUNTIME_DIR=$sandbox/runtime
export QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96

# A report stops the program with a distinct exit code instead of only
# printing. Leak checks stay on; lsan.supp names the only allocations that
# are not ours (graphics drivers, codec libraries, engine modules unloaded
# before the check runs).
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
# intercept_tls_get_addr=0: GCC 12's runtime takes a dynamic TLS block that
# happens to start 16 bytes past a page boundary for a pre-2.19 glibc block
# and reads a range from the two words before it; the leak check then scans
# that made-up range and its tracer dies (signal 11) after the test passed.
# glibc 2.36 allocates those blocks with malloc, so the leak check reaches
# them from each thread's own TLS without the interception.
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 intercept_tls_get_addr=0 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"

cd "$build"
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" \
  ctest --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 900 "$@"
