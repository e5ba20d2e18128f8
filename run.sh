#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lumagrid.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
if [[ -x build/dev/src/app/lumagrid ]]; then
    exec build/dev/src/app/lumagrid "$@"
fi
exec build/dev/src/cli/lumagrid-cli inspect examples/demo.lpx "$@"
