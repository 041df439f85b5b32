#!/usr/bin/env bash
# Builds the Debian package build-package/lanvorw6_<version>_amd64.deb: a Release build of the
# programs (no tests, no benchmarks) with Debian's hardening flags, installed under /usr,
# stripped, with its library dependencies computed from the binaries.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Debian's flags for hardening, less the debugging information that stripping throws away and
# the compiler's name in every object (.comment).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /') -fno-ident"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
rm -f build-package/lanvorw6_*.deb
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DLANVOR_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "${launcher[@]}" >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/lanvorw6_*_amd64.deb
