#!/usr/bin/env bash
# Builds everything with ThreadSanitizer into build-tsan (or $BUILD_DIR) and
# runs the concurrency tests (every test whose name contains "Concurrent")
# and the network and API tests under it. Extra arguments go to ctest (e.g.
# -R Cache to pick others).
exec bash "$(dirname "$0")/sanitize.sh" thread "$@"
