#!/usr/bin/env bash
# Installs, with apt-get, whatever of the build and test packages this machine lacks.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config python3
    qt6-base-dev qt6-svg-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n
    qt6-tools-dev qt6-l10n-tools
    xvfb xauth x11-utils strace iproute2
    fonts-liberation fonts-wqy-microhei
    clang libclang-rt-14-dev
    dpkg-dev lintian appstream desktop-file-utils man-db
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
