#!/usr/bin/env bash
# Installs a build into a staging folder as `cmake --install --prefix` does for a user, then checks what a
# desktop sees: the programs run from there, the desktop entries and the AppStream file validate, the
# MIME type names its signature, the icons are there in every size, and the manual pages render.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$staging" >/dev/null

for program in lumagrid lumagrid-monitor lumagrid-cli; do
    [[ -x $staging/bin/$program ]] || fail "$program is not installed in bin"
    # No display: --version must answer before any window exists.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$staging/bin/$program" --version) ||
        fail "$program --version exited $?"
    [[ $out == "$program "[0-9]* ]] || fail "$program --version printed \"$out\""
done

# The camera check is a program of its own in the private programs' folder, started by lumagrid-cli.
[[ -x $staging/libexec/lumagrid/lumagrid-camcheck ]] || fail "lumagrid-camcheck is not installed in libexec/lumagrid"
! ldd "$staging/bin/lumagrid-cli" | grep -q libopencv || fail "lumagrid-cli loads the camera libraries at every start"
out=$("$staging/bin/lumagrid-cli" camcheck --help) || fail "lumagrid-cli camcheck --help exited $?"
[[ $out == "usage: lumagrid-cli camcheck "* ]] || fail "lumagrid-cli camcheck --help printed \"${out%%$'\n'*}\""

apps=$staging/share/applications
for entry in org.lumagrid.Lumagrid.desktop org.lumagrid.Lumagrid.Monitor.desktop; do
    [[ -f $apps/$entry ]] || fail "$entry is not installed"
    desktop-file-validate "$apps/$entry" || fail "$entry does not validate"
    grep -q '^MimeType=application/x-lumagrid-wiring;$' "$apps/$entry" || fail "$entry opens no wiring file"
done
appstreamcli validate --no-net --pedantic "$staging/share/metainfo/org.lumagrid.Lumagrid.metainfo.xml" >/dev/null ||
    fail "the AppStream file does not validate"

mime=$staging/share/mime/packages/org.lumagrid.Lumagrid.xml
grep -q 'type="application/x-lumagrid-wiring"' "$mime" || fail "no MIME type"
grep -q '<glob pattern="\*.lpx"/>' "$mime" || fail "the MIME type has no *.lpx glob"
grep -q '<match type="string" value="TBQWLAYOUT" offset="0"/>' "$mime" || fail "the MIME type has no signature"
# The signature is what the wiring files really begin with.
[[ $(head -c 10 "$staging/share/lumagrid/examples/demo.lpx") == TBQWLAYOUT ]] || fail "example missing"

for size in 16 22 24 32 48 64 128 256; do
    icon=$staging/share/icons/hicolor/${size}x${size}/apps/org.lumagrid.Lumagrid.png
    [[ -f $icon ]] || fail "no ${size}px icon"
done
[[ -f $staging/share/icons/hicolor/scalable/apps/org.lumagrid.Lumagrid.svg ]] || fail "no scalable icon"

for page in lumagrid lumagrid-monitor lumagrid-cli; do
    file=$staging/share/man/man1/$page.1.gz
    [[ -f $file ]] || fail "no manual page $page(1)"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$page(1) renders with warnings: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null)
    grep -q '^NAME' <<<"$text" || fail "$page(1) renders without NAME"
    grep -q -- "$page" <<<"$text" || fail "$page(1) does not name $page"
done
[[ -f $staging/share/doc/lumagrid/copyright ]] || fail "no copyright file"
echo "installed and checked in $staging"
