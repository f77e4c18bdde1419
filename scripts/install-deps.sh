#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# This is the one list of system packages; it is idempotent and quiet.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  libobs-dev
  qtbase5-dev qtdeclarative5-dev  # Qt Core/Gui/Widgets; the QML engine runs the stand-in browser's page scripts
  qtbase5-private-dev  # Qt's queued-call event, read by the ThreadSanitizer hand-off marks
  libcurl4-openssl-dev libpoco-dev libssl-dev openssl ca-certificates
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libyuv-dev
  libfreetype-dev libjansson-dev zlib1g-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libx11-dev libxext-dev libxtst-dev  # libxtst: real pointer input in the widget tests
  obs-studio  # the engine's own plug-in modules (images, media, capture, audio, transitions)
  libegl-dev libgles-dev libegl1 libgles2 libegl-mesa0 libgl1-mesa-dri libgbm1
  libfontconfig-dev fonts-wqy-microhei
  clang libclang-rt-dev  # libFuzzer and the sanitizer runtimes for scripts/fuzz.sh
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node runs the third-party object-store fake of the upload tests. The machine
# image brings node and npm; Debian's npm conflicts with that node, so Debian's
# packages come in only where node is absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs npm)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The pinned npm packages of tools/s3-fake (s3rver), installed from the
# committed lock file; again only when the lock changed since the last run.
fake=$(cd "$(dirname "$0")/../tools/s3-fake" && pwd)
if ! cmp -s "$fake/package-lock.json" "$fake/node_modules/.package-lock.json.installed" 2>/dev/null; then
  (cd "$fake" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$fake/package-lock.json" "$fake/node_modules/.package-lock.json.installed"
fi
