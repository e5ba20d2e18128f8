#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/install-deps.sh [--gui-tools]   (--gui-tools adds Xvfb and the screenshot tools)
# Also installs Chromium and Node.js with playwright-core (into tests/remote/e2e/node_modules, from its
# package-lock.json) for the phone page's browser test; LUMAGRID_NO_BROWSER=1 leaves them out.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang clang-format clang-tidy lld pkg-config qt6-base-dev qt6-base-dev-tools
      libgl-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-wqy-microhei iproute2 util-linux
      libclang-rt-14-dev libsqlite3-dev zlib1g-dev libopencv-dev
      qt6-httpserver-dev qt6-websockets-dev libqrencode-dev
      qt6-translations-l10n qt6-l10n-tools qt6-qpa-plugins
      dpkg-dev fakeroot lintian desktop-file-utils appstream man-db)
if [[ "${1:-}" == "--gui-tools" ]]; then
    pkgs+=(xvfb xauth xdotool imagemagick openbox)
fi
if [[ "${LUMAGRID_NO_BROWSER:-}" != 1 ]]; then
    pkgs+=(chromium)
    # A Node.js installed some other way (with its own npm) is used as it is.
    command -v npm >/dev/null || pkgs+=(nodejs npm)
fi
missing=()
for p in "${pkgs[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ "${LUMAGRID_NO_BROWSER:-}" != 1 && ! -d "$(dirname "$0")/../tests/remote/e2e/node_modules/playwright-core" ]]; then
    (cd "$(dirname "$0")/../tests/remote/e2e" && npm ci --no-audit --no-fund)
fi
