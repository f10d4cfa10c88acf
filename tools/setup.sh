#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kestro need; with
# --bench also what only the benchmarks run (ffmpeg, the GIF render's anchor).
# Idempotent and quiet: it asks apt only for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev
  # Qt's image plugins, the GIF reader (qgif) among them: the render viewer plays GIFs through it.
  libqt6gui6
  qtkeychain-qt6-dev
  libgif-dev libimagequant-dev libturbojpeg0-dev
  libbenchmark-dev
  libqt6sql6-sqlite
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  clang libclang-rt-14-dev
  libgl-dev
  fonts-dejavu-core
  xvfb xauth
  xdotool x11-apps xclip python3
)
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(ffmpeg)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
