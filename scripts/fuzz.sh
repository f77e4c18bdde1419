#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UBSan into build-fuzz (or $BUILD_DIR) and runs each for a given time.
#   bash scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets: json11_parse im_message im_command backend_answer redact browser_frame (default: all).
# Each run starts from the target's seed corpus (fuzz/corpus/<target>) and
# keeps what it finds in build-fuzz/fuzz-corpus/<target>; a crashing input is
# written to build-fuzz/fuzz-findings/<target>/ and fails the script. Copy an
# input worth keeping into the seed corpus: the normal test suite replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(json11_parse im_message im_command backend_answer redact browser_frame)

bash "$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DYQ_SANITIZE=fuzzer -DYQ_BUILD_TESTS=OFF \
  -DYQ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
status=0
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  findings=$build/fuzz-findings/$target
  mkdir -p "$corpus" "$findings"
  echo "== $target: ${seconds}s"
  if ! "$build/bin/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$root/fuzz/corpus/$target"; then
    echo "== $target: finding written to $findings" >&2
    status=1
  fi
done
exit $status
