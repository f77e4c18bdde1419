#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# This is the one list of system packages; it is idempotent and quiet.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  libobs-dev
  qtbase5-dev
  libcurl4-openssl-dev libpoco-dev libssl-dev openssl ca-certificates
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libfreetype-dev libjansson-dev zlib1g-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libx11-dev
  obs-studio  # the engine's own plug-in modules (images, media, capture, audio, transitions)
  libegl-dev libgles-dev libegl1 libgles2 libegl-mesa0 libgl1-mesa-dri libgbm1
  libfontconfig-dev fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
