#!/usr/bin/env bash
# Checks the package scripts/package.sh built: its files, its dependencies, lintian (errors fail,
# warnings are shown), the desktop entry and the AppStream metainfo, the manual pages as man
# renders them, and the programs unpacked from it.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(LanvorW6 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build-package/lanvorw6_${version}_amd64.deb
failures=0
fail() {
    echo "check-package: $*" >&2
    failures=$((failures + 1))
}
[ -f "$deb" ] || { echo "check-package: no $deb; run scripts/package.sh" >&2; exit 1; }
echo "Checking $deb"

expected=(
    usr/bin/lanvorw6 usr/bin/lanvorw6ctl usr/bin/lanvorw6-sim
    usr/libexec/lanvorw6/lanvorw6-picture
    usr/share/applications/org.orven.lanvorw6.desktop
    usr/share/metainfo/org.orven.lanvorw6.metainfo.xml
    usr/share/man/man1/lanvorw6.1.gz usr/share/man/man1/lanvorw6ctl.1.gz
    usr/share/man/man1/lanvorw6-sim.1.gz
    usr/share/bash-completion/completions/lanvorw6ctl
    usr/share/doc/lanvorw6/copyright usr/share/doc/lanvorw6/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/org.orven.lanvorw6.png")
done
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./||')
for file in "${expected[@]}"; do
    grep -qx "$file" <<<"$contents" || fail "the package lacks /$file"
done
grep -Eqx 'usr/lib/([^/]+/)?lanvorw6/lanvorw6-tone\.so' <<<"$contents" ||
    fail "the package lacks the tone module lanvorw6-tone.so"
grep -Eqx 'usr/lib/([^/]+/)?lanvorw6/lanvorw6-svg\.so' <<<"$contents" ||
    fail "the package lacks the SVG module lanvorw6-svg.so"

depends=$(dpkg-deb --field "$deb" Depends)
for wanted in 'libqt6widgets6 ' 'libqt6network6 ' 'libqt6svg6 ' 'libqt6multimedia6 ' 'libc6 ' \
    'fonts-wqy-microhei | fonts-noto-cjk' 'fonts-liberation'; do
    [[ $depends == *"$wanted"* ]] || fail "Depends lacks '$wanted': $depends"
done

# Errors fail; warnings and the rest are shown for whoever reads the log.
lintian_options=(--fail-on error --display-level '>=warning')
[ "$(id -u)" -eq 0 ] && lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$deb" || fail "lintian reports errors"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"

desktop-file-validate "$scratch/usr/share/applications/org.orven.lanvorw6.desktop" ||
    fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net "$scratch/usr/share/metainfo/org.orven.lanvorw6.metainfo.xml" ||
    fail "appstreamcli refuses the metainfo"

for program in lanvorw6 lanvorw6ctl lanvorw6-sim; do
    page=$scratch/usr/share/man/man1/$program.1.gz
    # What lintian runs: groff's warnings on standard error.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "man cannot render $page"
    [ -z "$warnings" ] || fail "man warns about $program.1: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -Eq "^ *$program +- " ||
        fail "$program.1 renders without its NAME line"

    # Help and the version need no display.
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        "$scratch/usr/bin/$program" --version 2>&1) || fail "$program --version fails"
    [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
done

# The sender finds the picture helper where the package puts it.
lines=$(LANVORW6_SETTINGS=/nonexistent/settings.json "$scratch/usr/bin/lanvorw6ctl" \
    --dry-run icon app/pictures/programicon-32.png) || fail "the unpacked lanvorw6ctl cannot convert a picture"
[ "$(grep -c '^RE1-00J1M[0-7]' <<<"$lines")" -eq 8 ] ||
    fail "the unpacked lanvorw6ctl sent no icon segments: $lines"

# bash finds the completion function under the program's name.
bash -c 'source "$1" && complete -p lanvorw6ctl' sh \
    "$scratch/usr/share/bash-completion/completions/lanvorw6ctl" >/dev/null ||
    fail "the bash completion registers nothing for lanvorw6ctl"

if [ "$failures" -ne 0 ]; then
    echo "check-package: $failures check(s) failed" >&2
    exit 1
fi
echo "Package checks passed"
