#!/usr/bin/env bash
# Installs what is missing, builds, and starts the utility together with the reader-display
# simulator (unless something already listens on 127.0.0.1:5001), so Connect works at once.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

# Without a display (a server, a container), run on a virtual one.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export DISPLAY=:${LANVORW6_XVFB_DISPLAY:-97}
    if ! xdpyinfo >/dev/null 2>&1; then
        Xvfb "$DISPLAY" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
        pids+=($!)
        for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    fi
    echo "No display found: running on the virtual display $DISPLAY."
fi

if (exec 3<>/dev/tcp/127.0.0.1/5001) 2>/dev/null; then
    echo "Something already listens on 127.0.0.1:5001; using it as the controller."
else
    # To the right of the utility's window, which opens at (233, 127) about 415 pixels wide, so
    # both fit on a 1280-pixel-wide screen.
    build/bin/lanvorw6-sim -qwindowgeometry 590x600+680+127 &
    pids+=($!)
    for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/5001) 2>/dev/null && break; sleep 0.1; done
    echo "Simulator listening on 127.0.0.1:5001."
fi

# A settings file of the user's own unless the per-machine store is writable or one is named.
if [ -z "${LANVORW6_SETTINGS:-}" ] && [ ! -w /etc/xdg/ORVEN ] && [ ! -w /etc/xdg ]; then
    export LANVORW6_SETTINGS="${XDG_CONFIG_HOME:-$HOME/.config}/ORVEN/LanvorW6Utility.json"
fi

build/bin/lanvorw6 "$@"
