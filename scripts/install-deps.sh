#!/usr/bin/env bash
# Installs, with apt-get, whatever of the build and test packages this machine lacks.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config python3
    qt6-base-dev qt6-svg-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n
    qt6-tools-dev qt6-l10n-tools
    libicu-dev
    xvfb xauth x11-utils strace iproute2
    fonts-liberation fonts-wqy-microhei
    clang
    dpkg-dev lintian appstream desktop-file-utils man-db
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
updated=""

# Installs those of the named packages that are not installed yet.
install_missing() {
    local missing=()
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if [ -z "$updated" ]; then
        $sudo apt-get update -qq
        updated=yes
    fi
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# The sanitizer and fuzzer runtime belongs to one clang release (14 on Debian 12, 19 on 13):
# name the one of the clang now installed.
clang_major="$(clang -dumpversion 2>/dev/null | cut -d. -f1)"
if [ -n "$clang_major" ]; then
    install_missing "libclang-rt-${clang_major}-dev"
fi
