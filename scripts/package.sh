#!/usr/bin/env bash
# Builds the Debian package of Lumagrid (CPack, dependencies from dpkg-shlibdeps) and prints the .deb's
# path as its last line.
# Usage: scripts/package.sh [--preset NAME] [--no-build]
#   --preset NAME  the build to package (default "package": Release without tests and benchmarks;
#                  CI packages its dev build)
#   --no-build     package the build as it stands (it must exist)
# Install it with: sudo apt install ./build/package/lumagrid_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
preset=package
build=1
while (($#)); do
    case $1 in
        --preset) preset=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        *) echo "package.sh: unknown argument \"$1\"" >&2; exit 2 ;;
    esac
done
dir=build/$preset
if ((build)); then
    scripts/install-deps.sh >&2
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" >&2
else
    [[ -f $dir/CMakeCache.txt ]] || { echo "package.sh: no build in $dir" >&2; exit 2; }
    # Configuring again is cheap and brings the package's settings up to date.
    cmake --preset "$preset" >/dev/null
fi
rm -f "$dir"/lumagrid_*.deb
(cd "$dir" && cpack -G DEB >&2)
deb=$(ls "$dir"/lumagrid_*.deb)
echo "$PWD/$deb"
