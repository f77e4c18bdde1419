#!/usr/bin/env bash
# Builds everything with ThreadSanitizer into build-tsan (or $BUILD_DIR) and
# runs the whole suite under it. Extra arguments go to ctest (e.g. -R Cache
# to run only some tests).
exec bash "$(dirname "$0")/sanitize.sh" thread "$@"
